// The keyboard, mouse, joystick and gamepad builtins in games played in
// process, fed by real SDL events pushed between steps: key and button
// messages, a virtual joystick and a virtual game controller.
#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Files/Support/DS_Tables.h"
#include "support/GameRunFixture.h"
#include "support/GameScript.h"

namespace {

using namespace gamerun;
using namespace gamescript;

using Call = std::pair<std::string, std::vector<std::string>>;

// Step code that logs the results of the calls as one entry. The calls
// run last first, so they must not depend on each other.
std::string LogCalls(const std::vector<Call>& calls) {
    std::string code;
    for (size_t k = calls.size(); k > 0; --k) {
        const Call& c = calls[k - 1];
        for (size_t a = c.second.size(); a > 0; --a) code += Push(c.second[a - 1]);
        code += "    call.i " + c.first + " " + std::to_string(c.second.size()) + "\n";
    }
    return code + "    call.i t_log " + std::to_string(calls.size()) + "\n    popz.v\n";
}

// A watcher whose step runs the code given, and whose create event runs
// the create code given.
std::string Game(const std::string& stepCode, const std::string& createCode = "") {
    return "[header]\nversion = 15\nwindow = 64 48\n[asm]\n.code watch_step\n" + stepCode +
           "    exit.i\n.code watch_create\n" + createCode + "    exit.i\n" +
           "[object obj_watch]\nevent step 0 = watch_step\nevent create 0 = watch_create\n"
           "[room room_one]\ninstance = obj_watch 0 0\n";
}

void PushKey(Uint32 type, SDL_Keycode key) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
}

void PushButton(Uint32 type, Uint8 button) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.x = 5;
    e.button.y = 5;
    SDL_PushEvent(&e);
}

void PushWheel(int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    SDL_PushEvent(&e);
}

class InputBuiltinsGame : public GameRunTest {
protected:
    void SetUp() override {
        GameRunTest::SetUp();
        if (IsSkipped()) return;
        Printer() = "t_log";
    }
    void TearDown() override {
        GameRunTest::TearDown();
        Printer() = "show_debug_message";
        DsTables_FreeAll();
    }
};

TEST_F(InputBuiltinsGame, KeyAndButtonMessagesBetweenStepsSetTheStepFlags) {
    // Logged per step: keyboard_check of vk_nokey, vk_anykey and A; A
    // pressed and released; keyboard_check(300); mouse_check_button of
    // mb_none and mb_any; left pressed and released; the wheel up and down.
    std::vector<Call> calls = {
        {"keyboard_check", {"0"}},          {"keyboard_check", {"1"}},
        {"keyboard_check", {"65"}},         {"keyboard_check_pressed", {"65"}},
        {"keyboard_check_released", {"65"}}, {"keyboard_check", {"300"}},
        {"mouse_check_button", {"0"}},      {"mouse_check_button", {"-1"}},
        {"mouse_check_button_pressed", {"1"}}, {"mouse_check_button_released", {"1"}},
        {"mouse_wheel_up", {}},             {"mouse_wheel_down", {}},
    };
    ASSERT_TRUE(Start(Game(LogCalls(calls))));
    struct Case {
        const char* between;
        std::function<void()> push;
        const char* flags;  // the twelve answers of the next step
    } cases[] = {
        {"nothing", [] {}, "100000100000;"},
        {"A down", [] { PushKey(SDL_KEYDOWN, SDLK_a); }, "011100100000;"},
        {"A still held", [] {}, "011000100000;"},
        {"A up", [] { PushKey(SDL_KEYUP, SDLK_a); }, "100010100000;"},
        {"A down and up", [] { PushKey(SDL_KEYDOWN, SDLK_a); PushKey(SDL_KEYUP, SDLK_a); }, "100110100000;"},
        {"left button down", [] { PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT); }, "100000011000;"},
        {"left button up", [] { PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT); }, "100000100100;"},
        {"wheel up", [] { PushWheel(1); }, "100000100010;"},
        {"wheel down", [] { PushWheel(-1); }, "100000100001;"},
    };
    Frames(1);
    Take();
    for (const Case& c : cases) {
        c.push();
        ProcessMessages();
        Frames(1);
        EXPECT_EQ(Take(), c.flags) << c.between;
    }
}

TEST_F(InputBuiltinsGame, InputBeforeTheFirstStepReachesTheFirstStep) {
    // A key and a button that go down once the room has started but before
    // its first step. The create event set the current key, which the step
    // record alone holds: with no key arriving it would reach the first step.
    std::vector<Call> calls = {{"keyboard_check_pressed", {"65"}}, {"keyboard_check", {"65"}},
                               {"mouse_check_button_pressed", {"1"}}};
    ASSERT_TRUE(Start(Game(LogCalls(calls) + ShowVar("builtin.keyboard_key"), Set("builtin.keyboard_key", "66"))));
    PushKey(SDL_KEYDOWN, SDLK_a);
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
    ProcessMessages();
    Frames(2);
    EXPECT_EQ(Take(), "111;65;010;65;");
}

TEST_F(InputBuiltinsGame, AKeyPressedByTheGameArrivesInALaterStep) {
    // Each step logs whether space was pressed, then presses it once.
    std::string step = LogCalls({{"keyboard_check_pressed", {"32"}}}) +
                       "    push.v global.done\n    push.e 0\n    set.i.v eq\n    bf skip\n" +
                       Do("keyboard_key_press", {"32"}) + Set("global.done", "1") + "skip:\n";
    ASSERT_TRUE(Start(Game(step, Set("global.done", "0"))));
    Frames(3);
    EXPECT_EQ(Take(), "0;1;0;");
}

TEST_F(InputBuiltinsGame, MappedAndClearedKeys) {
    // keyboard_set_map(66, 65): B acts as A; keyboard_clear(65) forgets A
    // is down for the rest of the step.
    std::string step = Show("keyboard_check", {"65"}) + Do("keyboard_clear", {"65"}) +
                       Show("keyboard_check", {"65"}) + Show("keyboard_get_map", {"66"});
    ASSERT_TRUE(Start(Game(Do("keyboard_set_map", {"66", "65"}) + step)));
    Frames(1);
    Take();
    PushKey(SDL_KEYDOWN, SDLK_b);
    ProcessMessages();
    Frames(1);
    EXPECT_EQ(Take(), "1;0;65;");
}

// A virtual device SDL lists like a plugged one; the test keeps a handle
// to drive it and unplugs it at the end.
struct VirtualDevice {
    int index = -1;
    SDL_Joystick* handle = nullptr;
    VirtualDevice(SDL_JoystickType type, int axes, int buttons, int hats) {
        index = SDL_JoystickAttachVirtual(type, axes, buttons, hats);
        if (index >= 0) handle = SDL_JoystickOpen(index);
    }
    void Unplug() {
        if (handle) SDL_JoystickClose(handle);
        handle = nullptr;
        if (index >= 0) SDL_JoystickDetachVirtual(index);
        index = -1;
    }
    ~VirtualDevice() { Unplug(); }
};

TEST_F(InputBuiltinsGame, AJoystickRaisesHeldEventsAndAnswersItsBuiltins) {
    std::string events = "[asm]\n.code on_left\n" + Do("t_log", {"\"L\""}) + "    exit.i\n.code on_b1\n" +
                         Do("t_log", {"\"B1\""}) + "    exit.i\n.code on_b3\n" + Do("t_log", {"\"B3\""}) +
                         "    exit.i\n";
    std::vector<Call> calls = {{"joystick_exists", {"1"}},       {"joystick_exists", {"2"}},
                               {"joystick_direction", {"1"}},    {"joystick_pov", {"1"}},
                               {"joystick_check_button", {"1", "3"}}, {"joystick_xpos", {"1"}},
                               {"joystick_axes", {"1"}},         {"joystick_buttons", {"1"}},
                               {"joystick_has_pov", {"1"}}};
    std::string game = Game(LogCalls(calls)) + events;
    game.replace(game.find("event create 0"), 0, "event mouse 16 = on_left\nevent mouse 21 = on_b1\nevent mouse 23 = on_b3\n");
    ASSERT_TRUE(Start(game));
    VirtualDevice stick(SDL_JOYSTICK_TYPE_ARCADE_STICK, 2, 8, 1);
    ASSERT_NE(stick.handle, nullptr) << SDL_GetError();
    ProcessMessages();
    // Pushed left with buttons 1 and 3 held and the hat to the right.
    SDL_JoystickSetVirtualAxis(stick.handle, 0, -32768);
    SDL_JoystickSetVirtualButton(stick.handle, 0, 1);
    SDL_JoystickSetVirtualButton(stick.handle, 2, 1);
    SDL_JoystickSetVirtualHat(stick.handle, 0, SDL_HAT_RIGHT);
    Frames(2);
    EXPECT_EQ(Take(), "L;B1;B3;10100901-1281;L;B1;B3;10100901-1281;") << "held events in every step";
    SDL_JoystickSetVirtualAxis(stick.handle, 0, 0);
    SDL_JoystickSetVirtualButton(stick.handle, 0, 0);
    SDL_JoystickSetVirtualButton(stick.handle, 2, 0);
    SDL_JoystickSetVirtualHat(stick.handle, 0, SDL_HAT_CENTERED);
    Frames(1);
    EXPECT_EQ(Take(), "10101-100.00281;");
    stick.Unplug();
    ProcessMessages();
    Frames(1);
    EXPECT_EQ(Take(), "00101-100000;") << "an unplugged joystick reads neutral";
}

TEST_F(InputBuiltinsGame, AGameControllerComesIsReadAndGoes) {
    std::string asyncCode = "[asm]\n.code on_pad\n" +
                            Invoke("ds_map_find_value", {"builtin.async_load", "\"pad_index\""}) +
                            Invoke("ds_map_find_value", {"builtin.async_load", "\"event_type\""}) +
                            "    call.i t_log 2\n    popz.v\n    exit.i\n";
    // gp_face1 held and pressed, gp_shoulderlb held, the left stick's
    // vertical axis, the button count.
    std::vector<Call> calls = {{"gamepad_is_connected", {"0"}},
                               {"gamepad_button_check", {"0", "32769"}},
                               {"gamepad_button_check_pressed", {"0", "32769"}},
                               {"gamepad_button_check", {"0", "32775"}},
                               {"gamepad_axis_value", {"0", "32786"}},
                               {"gamepad_button_count", {"0"}}};
    std::string game = Game(LogCalls(calls)) + asyncCode;
    game.replace(game.find("event create 0"), 0, "event other 75 = on_pad\n");
    ASSERT_TRUE(Start(game));
    Frames(1);
    EXPECT_EQ(Take(), "000000;");
    VirtualDevice pad(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_NE(pad.handle, nullptr) << SDL_GetError();
    ASSERT_TRUE(SDL_IsGameController(pad.index));
    ProcessMessages();  // the device-change message
    Frames(1);
    EXPECT_EQ(Take(), "1000016;gamepad discovered0;");
    SDL_JoystickSetVirtualButton(pad.handle, SDL_CONTROLLER_BUTTON_A, 1);
    // The left trigger at half way (128 of 255) and the stick pushed down.
    SDL_JoystickSetVirtualAxis(pad.handle, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 16448);
    SDL_JoystickSetVirtualAxis(pad.handle, SDL_CONTROLLER_AXIS_LEFTY, 32767);
    Frames(2);
    EXPECT_EQ(Take(), "11111.0016;11011.0016;");
    pad.Unplug();
    ProcessMessages();
    Frames(2);
    EXPECT_EQ(Take(), "000000;gamepad lost0;000000;") << "lost, and its values zeroed";
}

}  // namespace
