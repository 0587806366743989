// The window takes each room's size, in games played in process in an
// offscreen window: after a room start, a room restart, a game restart and
// a game load the window's client area, the picture it shows and the game's
// drawing size are the room's (or its visible ports'), the whole room is
// in it, the GUI layer starts at its corner and the mouse reads the room
// point under the pointer. Full screen keeps the display and gives the
// window back at the windowed size. A restarted game shows, frame for
// frame, what it showed when it started. A size the game asks for is taken
// by the window, the back buffer and the drawing size together at the
// display change, is the window's when full screen ends if full screen came
// first, and outlasts a room change or a restart, asked once or in every
// step; each frame of the countdown to the change is shown once. A place
// window_set_rectangle gave is where the window takes the size, after a
// room change or full screen. A step that restarts the game on the frame
// of a display change leaves the last picture shown; each frame of a
// full-screen switch is shown at the size it was drawn at. A step that
// draws nothing after a reset or a room's new size cleared the back buffer,
// in its own frame or an earlier one, is not shown: no frame is black. Of
// window_center and a rectangle, the one asked for last holds.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Files/Graphics/GraphicsFrame.h"
#include "Files/Graphics/ImageDecode.h"
#include "Files/Graphics_API/GraphicsDevice.h"
#include "Files/Graphics_API/RenderStateCache.h"
#include "Files/IO/SaveArea.h"
#include "Files/Run/MainWindow.h"
#include "Files/Run/RunState.h"
#include "Host/GLES/GfxDevice.h"
#include "Host/Window/Window.h"
#include "support/FileContents.h"
#include "support/GameRunFixture.h"
#include "support/GameScript.h"
#include "support/WindowPicture.h"

namespace roomwindow {

using namespace gamerun;
using namespace gamescript;
using namespace windowpicture;

// Pixels as 0xRRGGBB.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlack = 0x000000;

// The screenshot the game saved last (screen_save), decoded.
Picture Screenshot(const std::string& name) {
    Picture p;
    std::string bytes = ReadWholeFile(std::string(GetSavePrePend()) + name);
    uint32_t* pixels = Image_Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &p.width,
                                    &p.height);
    if (!pixels) return Picture{};
    p.pixels.assign(pixels, pixels + size_t(p.width) * size_t(p.height));
    MEM_FREE(pixels);
    return p;
}

// A key pressed and let go, handed to the window at once: the next step sees it.
void PushKey(SDL_Keycode key) {
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
        SDL_Event e{};
        e.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = key;
        SDL_PushEvent(&e);
    }
    ProcessMessages();
}

std::string Plus(const std::string& variable, const std::string& n) {
    return Push(n) + Push(variable) + "    add.v.v\n";
}

// One room of the game: its size, views, colour (0xRRGGBB as shown), where
// its marker (an 8 x 8 red square) stands and where the game puts the mouse
// (window pixels) as it starts.
struct RoomDesc {
    const char* name;
    int32_t width, height;
    const char* view;  // empty: views off
    uint32_t colour;
    int32_t markX, markY, mouseX, mouseY;
};

// The header asks for a 64 x 48 window; the first room is bigger, then
// the package's size, a smaller one, and one whose one port is smaller than
// the package's window and shows a 64 x 48 view of a bigger room.
const RoomDesc kRooms[] = {
    {"r_big", 128, 96, "", 0x0000FF, 120, 88, 100, 80},
    {"r_same", 64, 48, "", 0x00FFFF, 56, 40, 50, 40},
    {"r_small", 32, 24, "", 0xFFFF00, 24, 16, 20, 10},
    {"r_port", 128, 96, "1 0 0 64 48 0 0 32 24 32 32 -1 -1 -1", 0xFF00FF, 56, 40, 16, 12},
};
// Rooms to change to from the first: a larger one and one of its size.
const RoomDesc kLarger = {"r_larger", 160, 120, "", 0x00FFFF, 151, 111, 10, 10};
const RoomDesc kSameSize = {"r_same_size", 128, 96, "", 0xFFFF00, 120, 88, 10, 10};

// The script colour (blue in the high byte) of a shown colour.
std::string ScriptColour(uint32_t rgb) {
    return std::to_string(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | (rgb >> 16));
}

// The controller (persistent, in the first room) answers keys: N the next
// room, R room_restart, G game_restart, X game_end, S game_save, L
// game_load, W window_set_size(50, 40), T window_set_rectangle(20, 30, 150,
// 100), C window_center, F and E full screen on and off, D
// display_reset(0, 0), A stops the
// window_set_size(50, 40) of every step that create code setting
// global.again to 1 starts, Q logs the room,
// window_get_width and _height, mouse_x and _y, window_mouse_get_x and _y
// and the GUI layer's width and height. Each room start puts the mouse
// where the room says; the GUI layer draws a green 4 x 4 square at its
// (0, 0) and saves the screen as shot.png.
std::string Game(const std::string& header, const std::string& create, const std::vector<RoomDesc>& rooms) {
    std::string g = "[header]\nversion = 15\n" + header + "[asm]\n.code ctl_create\n" + Set("global.again", "0") +
                    create + "    exit.i\n.code ctl_step\n    push.v global.again\n    push.e 1\n    set.i.v eq\n"
                    "    bf ctl_step_done\n" + Do("window_set_size", {"50", "40"}) + "ctl_step_done:\n    exit.i\n" +
                    ".code ctl_stop\n" + Set("global.again", "0") + "    exit.i\n" +
                    ".code ctl_start\n" + Do("window_mouse_set", {"global.mx", "global.my"}) +
                    "    exit.i\n.code ctl_query\n" + ShowVar("builtin.room") + Show("window_get_width") +
                    Show("window_get_height") + ShowVar("builtin.mouse_x") + ShowVar("builtin.mouse_y") +
                    Show("window_mouse_get_x") + Show("window_mouse_get_y") + Show("display_get_gui_width") +
                    Show("display_get_gui_height") + "    exit.i\n" +
                    ".code ctl_next\n" + Do("room_goto_next") + "    exit.i\n" +
                    ".code ctl_restart\n" + Do("room_restart") + "    exit.i\n" +
                    ".code ctl_game_restart\n" + Do("game_restart") + "    exit.i\n" +
                    ".code ctl_game_end\n" + Do("game_end") + "    exit.i\n" +
                    ".code ctl_display_reset\n" + Do("display_reset", {"0", "0"}) + "    exit.i\n" +
                    ".code ctl_save\n" + Do("game_save", {"\"s.sav\""}) + "    exit.i\n" +
                    ".code ctl_load\n" + Do("game_load", {"\"s.sav\""}) + "    exit.i\n" +
                    ".code ctl_size\n" + Do("window_set_size", {"50", "40"}) + "    exit.i\n" +
                    ".code ctl_rectangle\n" + Do("window_set_rectangle", {"20", "30", "150", "100"}) +
                    "    exit.i\n" +
                    ".code ctl_center\n" + Do("window_center") + "    exit.i\n" +
                    ".code ctl_full\n" + Do("window_set_fullscreen", {"1"}) + "    exit.i\n" +
                    ".code ctl_windowed\n" + Do("window_set_fullscreen", {"0"}) + "    exit.i\n" +
                    ".code ctl_gui\n" + Do("draw_set_colour", {"65280"}) +
                    Do("draw_rectangle", {"0", "0", "3", "3", "0"}) + "    exit.i\n" +
                    ".code ctl_gui_end\n" + Do("screen_save", {"\"shot.png\""}) + "    exit.i\n" +
                    ".code mark_draw\n" + Do("draw_set_colour", {"255"}) + Push("0") + Plus("builtin.y", "7") +
                    Plus("builtin.x", "7") + Push("builtin.y") + Push("builtin.x") +
                    "    call.i draw_rectangle 5\n    popz.v\n    exit.i\n";
    for (const RoomDesc& r : rooms)
        g += ".code " + std::string(r.name) + "_code\n" + Set("global.mx", std::to_string(r.mouseX)) +
             Set("global.my", std::to_string(r.mouseY)) + "    exit.i\n";
    g += "[object obj_ctl]\npersistent = true\nevent create 0 = ctl_create\nevent other 4 = ctl_start\n"
         "event keypress 81 = ctl_query\nevent keypress 78 = ctl_next\nevent keypress 82 = ctl_restart\n"
         "event keypress 71 = ctl_game_restart\nevent keypress 83 = ctl_save\nevent keypress 76 = ctl_load\n"
         "event keypress 87 = ctl_size\nevent keypress 84 = ctl_rectangle\nevent keypress 67 = ctl_center\n"
         "event keypress 70 = ctl_full\n"
         "event keypress 69 = ctl_windowed\nevent keypress 88 = ctl_game_end\n"
         "event keypress 68 = ctl_display_reset\nevent keypress 65 = ctl_stop\nevent step 0 = ctl_step\n"
         "event draw 64 = ctl_gui\nevent draw 75 = ctl_gui_end\n"
         "[object obj_mark]\nevent draw 0 = mark_draw\n";
    bool first = true;
    for (const RoomDesc& r : rooms) {
        g += "[room " + std::string(r.name) + "]\nsize = " + std::to_string(r.width) + " " +
             std::to_string(r.height) + "\ncolour = " + ScriptColour(r.colour) + "\nshow_colour = true\ncode = " +
             r.name + "_code\n";
        if (r.view[0]) g += "flags = 1\nview = " + std::string(r.view) + "\n";
        if (first) g += "instance = obj_ctl 0 0\n";
        g += "instance = obj_mark " + std::to_string(r.markX) + " " + std::to_string(r.markY) + "\n";
        first = false;
    }
    return g;
}

class RoomWindowGame : public LoggedGameTest {
protected:
    // Presses the key, lets the game act on it and draw a frame of what
    // followed, then asks what it sees (Q).
    std::string After(SDL_Keycode key, int frames = 2) {
        if (key != 0) PushKey(key);
        Frames(frames);
        Take();
        PushKey(SDLK_q);
        Frames(1);
        return Take();
    }
    // The game with the first room alone.
    bool StartFirstRoom() { return Start(Game("window = 64 48\n", "", {kRooms[0]})); }
    // The display the offscreen window is on (its size centres windows).
    static SDL_DisplayMode Display() {
        SDL_DisplayMode mode{};
        EXPECT_EQ(SDL_GetCurrentDisplayMode(0, &mode), 0);
        return mode;
    }
};

// What Q logs: "room;width;height;mouse_x;mouse_y;window mouse x;y;GUI
// width;height;" for a room shown in a window of w x h with the pointer at
// window (wx, wy) over room (mx, my).
std::string Seen(int32_t room, int32_t w, int32_t h, int32_t mx, int32_t my, int32_t wx, int32_t wy) {
    auto n = [](int32_t v) { return std::to_string(v) + ";"; };
    return n(room) + n(w) + n(h) + n(mx) + n(my) + n(wx) + n(wy) + n(w) + n(h);
}

// The whole room in w x h: the GUI square at the corner, the room's colour
// in the middle and along the edges, its marker at the far corner.
void ExpectWholeRoom(const Picture& p, const RoomDesc& r, int32_t w, int32_t h, const std::string& what) {
    ASSERT_EQ(p.width, w) << what;
    ASSERT_EQ(p.height, h) << what;
    EXPECT_EQ(p.At(1, 1), kGreen) << what << ": the GUI layer's (0, 0) is the window's corner";
    EXPECT_EQ(p.At(w / 2, h / 2), r.colour) << what;
    EXPECT_EQ(p.At(w - 3, h - 3), kRed) << what << ": the room's far corner is in the window";
    EXPECT_EQ(p.At(w - 1, 1), r.colour) << what;
    EXPECT_EQ(p.At(1, h - 1), r.colour) << what;
}

TEST_F(RoomWindowGame, TheWindowTakesEachRoomsSizeAndShowsTheWholeRoom) {
    std::vector<RoomDesc> rooms(std::begin(kRooms), std::end(kRooms));
    for (bool surface : {true, false}) {
        SCOPED_TRACE(surface ? "application surface on" : "application surface off");
        ASSERT_TRUE(Start(Game("window = 64 48\n", surface ? "" : Do("application_surface_enable", {"0"}), rooms)));
        if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
        // The room, the window's size, and the pointer over room (mx, my)
        // at window (wx, wy).
        auto check = [&](const std::string& what, const std::string& seen, int32_t index, int32_t w, int32_t h,
                         int32_t mx, int32_t my, int32_t wx, int32_t wy) {
            EXPECT_EQ(seen, Seen(index, w, h, mx, my, wx, wy)) << what;
            int32_t cw = 0, ch = 0;
            Window_GetClientSize(&cw, &ch);
            EXPECT_EQ(cw, w) << what;
            EXPECT_EQ(ch, h) << what;
            EXPECT_EQ(g_DeviceWidth, w) << what;
            EXPECT_EQ(g_DeviceHeight, h) << what;
            ExpectWholeRoom(Screenshot("shot.png"), kRooms[index], w, h, what + " (screenshot)");
            ExpectWholeRoom(Drawable(), kRooms[index], w, h, what + " (window)");
        };
        // A first room bigger than the package's window.
        check("first room", After(0), 0, 128, 96, 100, 80, 100, 80);
        check("the package's size", After(SDLK_n), 1, 64, 48, 50, 40, 50, 40);
        check("smaller", After(SDLK_n), 2, 32, 24, 20, 10, 20, 10);
        // The port's extent sizes the window; the pointer at its middle is
        // over the middle of the view.
        check("one small port", After(SDLK_n), 3, 32, 24, 32, 24, 16, 12);
        // A size the game asked for lasts until the room starts again.
        PushKey(SDLK_w);
        Frames(14);
        ASSERT_EQ(g_DeviceWidth, 50);
        check("room_restart", After(SDLK_r), 3, 32, 24, 32, 24, 16, 12);
        check("game_restart", After(SDLK_g), 0, 128, 96, 100, 80, 100, 80);
        PushKey(SDLK_s);
        Frames(1);
        check("after the save", After(SDLK_n), 1, 64, 48, 50, 40, 50, 40);
        // The pointer stays where it was in the window: over the loaded
        // room's point there.
        check("game_load", After(SDLK_l), 0, 128, 96, 50, 40, 50, 40);
        Finish();
    }
}

TEST_F(RoomWindowGame, FullScreenKeepsTheDisplayAndTheWindowComesBackAtTheRoomsSize) {
    // A 64 x 32 package with keep-aspect on: its 2:1 picture letterboxed
    // on the 4:3 display, bars above and below. It goes to full screen
    // when asked, or is made to start there.
    std::vector<RoomDesc> rooms = {{"r_wide", 64, 32, "", 0x0000FF, 56, 24, 10, 10},
                                   {"r_big", 128, 64, "", 0x00FFFF, 120, 56, 10, 10}};
    for (bool startFull : {false, true}) {
        SCOPED_TRACE(startFull ? "started in full screen" : "full screen asked for");
        const std::string flags = startFull ? "17" : "16";
        ASSERT_TRUE(Start(Game("window = 64 32\noption_flags = " + flags + "\n", "", rooms)));
        if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
        SDL_DisplayMode mode;
        ASSERT_EQ(SDL_GetCurrentDisplayMode(0, &mode), 0);
        const int32_t displayW = mode.w, displayH = mode.h;
        ASSERT_EQ(displayW * 3, displayH * 4) << "the offscreen display is 4:3";
        auto letterboxed = [&](const std::string& what, uint32_t colour) {
            Picture p = Drawable();
            ASSERT_EQ(p.width, displayW) << what;
            ASSERT_EQ(p.height, displayH) << what;
            const int32_t bar = (displayH - displayW / 2) / 2;
            EXPECT_EQ(p.At(displayW / 2, bar / 2), kBlack) << what << ": the bar above";
            EXPECT_EQ(p.At(displayW / 2, displayH - bar / 2), kBlack) << what << ": the bar below";
            EXPECT_EQ(p.At(displayW / 2, displayH / 2), colour) << what;
            EXPECT_EQ(p.At(1, bar + 1), kGreen) << what << ": the GUI layer starts at the picture's corner";
            EXPECT_EQ(p.At(displayW - 8, displayH - bar - 8), kRed) << what << ": the room's far corner";
            EXPECT_EQ(g_DeviceWidth, displayW) << what;
            int32_t sw = 0, sh = 0;
            GR_GetBackbufferSize(sw, sh);
            EXPECT_EQ(sw, displayW) << what << ": the game draws on the whole display";
        };
        After(startFull ? 0 : SDLK_f);
        ASSERT_TRUE(g_FullScreen);
        letterboxed("the first room", rooms[0].colour);
        // The next room asks for 128 x 64: the screen stays, the room fills it.
        std::string seen = After(SDLK_n);
        EXPECT_EQ(seen.substr(0, seen.find(';', 2) + 1), "1;" + std::to_string(displayW) + ";");
        letterboxed("a room change in full screen", rooms[1].colour);
        EXPECT_TRUE(Window_IsFullscreen());
        // Back to a window: the size the room asked for, centred.
        seen = After(SDLK_e);
        EXPECT_FALSE(g_FullScreen);
        EXPECT_EQ(seen.substr(0, seen.find(';', 7) + 1), "1;128;64;");
        int32_t x = 0, y = 0;
        Window_GetClientPosition(&x, &y);
        EXPECT_EQ(x, (displayW - 128) / 2);
        EXPECT_EQ(y, (displayH - 64) / 2);
        EXPECT_EQ(g_DeviceWidth, 128);
        Picture p = Drawable();
        EXPECT_EQ(p.width, 128);
        EXPECT_EQ(p.height, 64);
        EXPECT_EQ(p.At(124, 60), kRed);
        Finish();
    }
}

TEST_F(RoomWindowGame, LeavingFullScreenGivesBackTheWindowedSizeCentred) {
    std::vector<RoomDesc> rooms = {{"r_one", 64, 48, "", 0x0000FF, 56, 40, 10, 10}};
    ASSERT_TRUE(Start(Game("window = 64 48\n", "", rooms)));
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    After(SDLK_f);
    ASSERT_TRUE(g_FullScreen);
    EXPECT_NE(g_DeviceWidth, 64);
    // Well after the change: the window keeps the size it came back with.
    PushKey(SDLK_e);
    Frames(35);
    Take();
    EXPECT_EQ(After(0, 0), Seen(0, 64, 48, 10, 10, 10, 10));
    int32_t x = 0, y = 0, w = 0, h = 0;
    Window_GetClientPosition(&x, &y);
    SDL_DisplayMode mode;
    ASSERT_EQ(SDL_GetCurrentDisplayMode(0, &mode), 0);
    EXPECT_EQ(x, (mode.w - 64) / 2);
    EXPECT_EQ(y, (mode.h - 48) / 2);
    Window_GetClientSize(&w, &h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    EXPECT_EQ(g_DeviceWidth, 64);
    EXPECT_EQ(g_DeviceHeight, 48);
    ExpectWholeRoom(Drawable(), rooms[0], 64, 48, "back in a window");
}

// Where two pictures differ: empty when they are the same, else how many
// pixels differ, the first of them and the colours each picture holds.
std::string Difference(const Picture& a, const Picture& b) {
    if (a.width != b.width || a.height != b.height)
        return std::to_string(a.width) + "x" + std::to_string(a.height) + " against " + std::to_string(b.width) +
               "x" + std::to_string(b.height);
    size_t count = 0, first = 0;
    for (size_t k = 0; k < a.pixels.size(); ++k)
        if (a.pixels[k] != b.pixels[k] && count++ == 0) first = k;
    if (count == 0) return "";
    const std::set<uint32_t> colours(a.pixels.begin(), a.pixels.end()), others(b.pixels.begin(), b.pixels.end());
    return std::to_string(count) + " pixels differ, the first at (" + std::to_string(first % size_t(a.width)) +
           ", " + std::to_string(first / size_t(a.width)) + "); " + std::to_string(colours.size()) +
           " colours against " + std::to_string(others.size());
}

// The queued render and sampler states and the per-stage texture flags,
// a line each.
std::string RenderStates() {
    std::string states;
    auto line = [&](const std::string& name, uint32_t value) { states += name + " " + std::to_string(value) + "\n"; };
    for (int id = 0; id < kRenderStateCount; ++id) line("state " + std::to_string(id), g_RenderStateCache.GetState(id));
    for (int stage = 0; stage < kSamplerStages; ++stage) {
        const std::string at = "stage " + std::to_string(stage) + " ";
        for (int kind = 0; kind < kSamplerKinds; ++kind)
            line(at + "sampler " + std::to_string(kind), g_RenderStateCache.GetSamplerState(stage, kind));
        line(at + "interpolate", g_GraphicsState.interpolate[stage]);
        line(at + "repeat", g_GraphicsState.repeat[stage]);
    }
    return states;
}

// A restarted game draws as it did when it started, frame for frame: its
// render states are the start-up's again. Interpolation is off, so the
// 64 x 48 application surface fills the 128 x 96 window pixel for pixel in
// three colours, with no blended edge.
TEST_F(RoomWindowGame, ARestartedGameShowsWhatItShowedWhenItStarted) {
    const std::vector<RoomDesc> rooms = {kRooms[0]};
    ASSERT_TRUE(Start(Game("window = 64 48\n", "", rooms)));
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    constexpr int kFrames = 3;
    std::vector<Picture> pictures;
    std::vector<std::string> states;
    for (int f = 0; f < kFrames; ++f) {
        Frames(1);
        pictures.push_back(Drawable());
        states.push_back(RenderStates());
    }
    ExpectWholeRoom(pictures[0], rooms[0], 128, 96, "started");
    EXPECT_EQ(std::set<uint32_t>(pictures[0].pixels.begin(), pictures[0].pixels.end()).size(), 3u);
    PushKey(SDLK_g);
    Frames(1);  // its last frame is not shown
    for (int f = 0; f < kFrames; ++f) {
        Frames(1);
        const std::string what = "frame " + std::to_string(f + 1) + " after the restart";
        EXPECT_EQ(Difference(Drawable(), pictures[size_t(f)]), "") << what;
        EXPECT_EQ(RenderStates(), states[size_t(f)]) << what;
    }
}

// The window's client area at (x, y), its size, the back buffer and the
// drawing size all w x h, and the whole room in the picture in the room's
// three colours: no pixel is blended from a stretch.
void ExpectWindowShowingTheRoom(const std::string& what, const RoomDesc& room, int32_t w, int32_t h, int32_t x,
                                int32_t y) {
    int32_t cw = 0, ch = 0, cx = 0, cy = 0, sw = 0, sh = 0;
    Window_GetClientSize(&cw, &ch);
    Window_GetClientPosition(&cx, &cy);
    GR_GetBackbufferSize(sw, sh);
    EXPECT_EQ(std::vector<int32_t>({cw, ch, cx, cy, g_DeviceWidth, g_DeviceHeight, sw, sh}),
              std::vector<int32_t>({w, h, x, y, w, h, w, h}))
        << what << ": the window's size and place, the back buffer's size and the drawing size";
    const Picture p = Drawable();
    ExpectWholeRoom(p, room, w, h, what);
    EXPECT_EQ(std::set<uint32_t>(p.pixels.begin(), p.pixels.end()), std::set<uint32_t>({room.colour, kRed, kGreen}))
        << what;
}

// The two ways the controller asks for a window size.
struct SizeRequest {
    SDL_Keycode key;
    const char* what;
    int32_t width, height;
    bool placed;  // at (20, 30)
};
const SizeRequest kSizeRequests[] = {
    {SDLK_w, "window_set_size(50, 40)", 50, 40, false},
    {SDLK_t, "window_set_rectangle(20, 30, 150, 100)", 150, 100, true},
};

// window_set_size and window_set_rectangle: through the ten frames of the
// display change's countdown the window keeps its size and place and shows
// each frame as it was drawn; at the change the window, the back buffer
// and the drawing size take the new size together, the window centred on
// the display unless window_set_rectangle placed it.
TEST_F(RoomWindowGame, ASizeTheGameAsksForIsTakenWholeAtTheDisplayChange) {
    for (const SizeRequest& c : kSizeRequests) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(StartFirstRoom());
        if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
        const SDL_DisplayMode mode = Display();
        Frames(2);
        const int32_t placedX = c.placed ? 20 : (mode.w - 128) / 2, placedY = c.placed ? 30 : (mode.h - 96) / 2;
        PushKey(c.key);
        for (int f = 1; f <= 10; ++f) {
            Frames(1);
            ExpectWindowShowingTheRoom("frame " + std::to_string(f) + " of the countdown", kRooms[0], 128, 96, placedX,
                                       placedY);
        }
        const int32_t x = c.placed ? 20 : (mode.w - c.width) / 2, y = c.placed ? 30 : (mode.h - c.height) / 2;
        for (const char* what : {"the display change", "the frame after"}) {
            Frames(1);
            ExpectWindowShowingTheRoom(what, kRooms[0], c.width, c.height, x, y);
        }
        Finish();
    }
}

// The player's own resize: at the display change the back buffer and the
// drawing size take the window's new size, and the window stays where the
// player left it.
TEST_F(RoomWindowGame, APlayersResizeIsTakenWhereThePlayerLeftTheWindow) {
    const std::vector<RoomDesc> rooms = {kRooms[0]};
    ASSERT_TRUE(Start(Game("window = 64 48\n", "", rooms)));
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    Frames(2);
    Window_SetClientPosition(20, 30);
    Window_SetClientSize(150, 100);
    ProcessMessages();
    ASSERT_EQ(g_DisplayChangeCountdown, 10) << "the window's size message asks for a display change";
    Frames(11);
    ExpectWindowShowingTheRoom("after the display change", rooms[0], 150, 100, 20, 30);
}

// A size asked for before full screen is still waiting for its display
// change when full screen begins: it is the window's when full screen
// ends, centred (full screen took the place window_set_rectangle gave).
TEST_F(RoomWindowGame, ASizeAskedForBeforeFullScreenIsTheWindowsWhenFullScreenEnds) {
    for (const SizeRequest& c : kSizeRequests) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(StartFirstRoom());
        if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
        const SDL_DisplayMode mode = Display();
        Frames(1);
        PushKey(c.key);  // step 2
        Frames(2);
        PushKey(SDLK_f);  // step 4, inside the countdown
        Frames(2);
        ASSERT_TRUE(g_FullScreen);
        ASSERT_EQ(g_DeviceWidth, mode.w) << "full screen has the display's size";
        Frames(2);
        PushKey(SDLK_e);  // step 8
        Frames(3);
        ASSERT_FALSE(g_FullScreen);
        ExpectWindowShowingTheRoom("back in a window", kRooms[0], c.width, c.height, (mode.w - c.width) / 2,
                                   (mode.h - c.height) / 2);
        Finish();
    }
}

// The game's device passed through, with a record of every present: the
// step it came in, the room then current, the size of the back buffer the
// frame was drawn in and what the window showed.
class PresentWatch final : public gfx::IGfxDevice {
public:
    struct Shown {
        int step;
        int32_t room;
        int32_t drawnWidth, drawnHeight;
        Picture picture;
    };
    int step = 0;
    std::vector<Shown> shown;

    PresentWatch() : m_inner(g_D3DDevice) { g_D3DDevice = this; }
    ~PresentWatch() override { g_D3DDevice = m_inner; }

    bool Present() override {
        const bool ok = m_inner->Present();
        shown.push_back({step, g_CurrentRoomIndex, m_inner->BackbufferWidth(), m_inner->BackbufferHeight(), Drawable()});
        return ok;
    }

    int32_t BackbufferWidth() const override { return m_inner->BackbufferWidth(); }
    int32_t BackbufferHeight() const override { return m_inner->BackbufferHeight(); }
    bool ResizeBackbuffer(int32_t w, int32_t h) override { return m_inner->ResizeBackbuffer(w, h); }
    int32_t MaxTextureSize() const override { return m_inner->MaxTextureSize(); }
    int32_t MultisampleLevels() const override { return m_inner->MultisampleLevels(); }
    bool SetMultisample(int32_t samples) override { return m_inner->SetMultisample(samples); }
    int32_t DisplayWidth() const override { return m_inner->DisplayWidth(); }
    int32_t DisplayHeight() const override { return m_inner->DisplayHeight(); }
    int32_t DisplayRefreshRate() const override { return m_inner->DisplayRefreshRate(); }
    const char* RendererName() const override { return m_inner->RendererName(); }
    const char* VendorName() const override { return m_inner->VendorName(); }
    const char* DriverVersionText() const override { return m_inner->DriverVersionText(); }
    gfx::TextureHandle CreateTexture(int32_t w, int32_t h, bool target) override {
        return m_inner->CreateTexture(w, h, target);
    }
    void ReleaseTexture(gfx::TextureHandle t) override { m_inner->ReleaseTexture(t); }
    bool UploadTexture(gfx::TextureHandle t, int32_t x, int32_t y, int32_t w, int32_t h, const uint32_t* pixels,
                       int32_t pitch) override {
        return m_inner->UploadTexture(t, x, y, w, h, pixels, pitch);
    }
    bool ReadPixels(gfx::TextureHandle t, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t* out) override {
        return m_inner->ReadPixels(t, x, y, w, h, out);
    }
    bool CopyRect(gfx::TextureHandle dest, int32_t dx, int32_t dy, gfx::TextureHandle src, int32_t sx, int32_t sy,
                  int32_t w, int32_t h) override {
        return m_inner->CopyRect(dest, dx, dy, src, sx, sy, w, h);
    }
    void BindTexture(int32_t stage, gfx::TextureHandle t) override { m_inner->BindTexture(stage, t); }
    bool SetRenderTarget(gfx::TextureHandle t) override { return m_inner->SetRenderTarget(t); }
    void SetViewport(int32_t x, int32_t y, int32_t w, int32_t h) override { m_inner->SetViewport(x, y, w, h); }
    void SetState(gfx::DeviceState state, uint32_t value) override { m_inner->SetState(state, value); }
    void SetSamplerState(int32_t stage, gfx::SamplerKind kind, uint32_t value) override {
        m_inner->SetSamplerState(stage, kind, value);
    }
    void SetTextureStageMode(bool modulate) override { m_inner->SetTextureStageMode(modulate); }
    void SetLight(int32_t index, const gfx::LightDesc& light) override { m_inner->SetLight(index, light); }
    void EnableLight(int32_t index, bool on) override { m_inner->EnableLight(index, on); }
    gfx::ProgramHandle CompileProgram(const char* vertex, const char* fragment, const char* const* names,
                                      const int32_t* locations, int32_t count, char* error,
                                      int32_t errorSize) override {
        return m_inner->CompileProgram(vertex, fragment, names, locations, count, error, errorSize);
    }
    int32_t LastCompileFailedStage() const override { return m_inner->LastCompileFailedStage(); }
    void ReleaseProgram(gfx::ProgramHandle p) override { m_inner->ReleaseProgram(p); }
    int32_t ProgramUniforms(gfx::ProgramHandle p, gfx::UniformInfo* out, int32_t max) override {
        return m_inner->ProgramUniforms(p, out, max);
    }
    void UseProgram(gfx::ProgramHandle p) override { m_inner->UseProgram(p); }
    void SetUniformFloats(int32_t location, int32_t components, int32_t count, const float* values) override {
        m_inner->SetUniformFloats(location, components, count, values);
    }
    void SetUniformInts(int32_t location, int32_t components, int32_t count, const int32_t* values) override {
        m_inner->SetUniformInts(location, components, count, values);
    }
    void SetTransform(gfx::TransformKind kind, const float* matrix16) override {
        m_inner->SetTransform(kind, matrix16);
    }
    void Clear(uint32_t flags, uint32_t argb, float depth, uint32_t stencil) override {
        m_inner->Clear(flags, argb, depth, stencil);
    }
    void DrawPrimitives(int32_t kind, int32_t count, const void* vertices, int32_t vertexCount, uint32_t fvf) override {
        m_inner->DrawPrimitives(kind, count, vertices, vertexCount, fvf);
    }
    gfx::LayoutHandle CreateLayout(const gfx::VertexElement* elements, int32_t count, int32_t stride) override {
        return m_inner->CreateLayout(elements, count, stride);
    }
    void ReleaseLayout(gfx::LayoutHandle layout) override { m_inner->ReleaseLayout(layout); }
    gfx::BufferHandle CreateVertexBuffer(int64_t bytes, bool dynamic) override {
        return m_inner->CreateVertexBuffer(bytes, dynamic);
    }
    bool UploadVertexBuffer(gfx::BufferHandle b, const void* data, int64_t bytes) override {
        return m_inner->UploadVertexBuffer(b, data, bytes);
    }
    void ReleaseVertexBuffer(gfx::BufferHandle b) override { m_inner->ReleaseVertexBuffer(b); }
    void DrawBuffer(int32_t kind, int32_t count, gfx::BufferHandle b, int64_t offset, uint32_t fvf,
                    gfx::LayoutHandle layout) override {
        m_inner->DrawBuffer(kind, count, b, offset, fvf, layout);
    }
    void SetVSync(bool on) override { m_inner->SetVSync(on); }

private:
    gfx::IGfxDevice* m_inner;
};

// window_set_size(50, 40) at step 2 of a 16-step game in a 128 x 96 room
// counts down to its display change at step 12. Each step is drawn and
// shown once: one present a step, none for the step that changes the room
// (its frame is not shown), each present showing the whole room then
// current at the window's size then, never a black or an earlier frame. A
// room change or a restart inside the countdown leaves the asked size
// waiting: the window takes it at the change, whatever size the room had.
TEST_F(RoomWindowGame, EachFrameOfADisplayChangeCountdownIsShownOnce) {
    struct Case {
        const char* what;
        SDL_Keycode atStep5;  // 0: nothing
        std::vector<RoomDesc> rooms;
        bool roomChange;
    } cases[] = {
        {"no room change", 0, {kRooms[0]}, false},
        {"room_goto_next to a 160 x 120 room", SDLK_n, {kRooms[0], kLarger}, true},
        {"room_goto_next to a 128 x 96 room", SDLK_n, {kRooms[0], kSameSize}, true},
        {"game_restart", SDLK_g, {kRooms[0]}, false},
    };
    constexpr int kSteps = 16, kChangeStep = 12;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Start(Game("window = 64 48\n", "", c.rooms)));
        if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
        std::vector<int> steps;
        {
            PresentWatch watch;
            for (int step = 1; step <= kSteps; ++step) {
                if (step == 2) PushKey(SDLK_w);
                if (step == 5 && c.atStep5) PushKey(c.atStep5);
                watch.step = step;
                ASSERT_EQ(Frames(1), 1);
            }
            for (const PresentWatch::Shown& s : watch.shown) {
                steps.push_back(s.step);
                const int32_t room = c.roomChange && s.step > 5 ? 1 : 0;
                const RoomDesc& r = c.rooms[size_t(room)];
                const std::string what = "the present of step " + std::to_string(s.step);
                EXPECT_EQ(s.room, room) << what;
                const bool changed = s.step >= kChangeStep;
                ExpectWholeRoom(s.picture, r, changed ? 50 : r.width, changed ? 40 : r.height, what);
            }
        }
        std::vector<int> expected;
        for (int step = 1; step <= kSteps; ++step)
            if (!(c.roomChange && step == 5)) expected.push_back(step);
        EXPECT_EQ(steps, expected) << "the steps presented";
        int32_t w = 0, h = 0;
        Window_GetClientSize(&w, &h);
        EXPECT_EQ(std::vector<int32_t>({w, h, g_DeviceWidth, g_DeviceHeight}), std::vector<int32_t>({50, 40, 50, 40}))
            << "the size asked for is the window's and the back buffer's";
        Finish();
    }
}

// A key the test presses before a step of the game.
struct KeyAt {
    int step;
    SDL_Keycode key;
};

class RoomWindowPlay : public RoomWindowGame {
protected:
    // Plays steps 1 to n, pressing each key before its step and telling
    // the watch, if any, the step; after(step) runs after each.
    void Play(int n, const std::vector<KeyAt>& keys, const std::function<void(int)>& after = nullptr,
              PresentWatch* watch = nullptr) {
        for (int step = 1; step <= n && g_RunningFlag; ++step) {
            for (const KeyAt& k : keys)
                if (k.step == step) PushKey(k.key);
            if (watch) watch->step = step;
            ASSERT_EQ(Frames(1), 1) << "step " << step;
            if (after) after(step);
        }
    }
};

// window_set_size(50, 40) in every step of a 128 x 96 room, from the
// first: asked again while it waits for its display change, the size lets
// the countdown run out, and the window takes it ten frames after it was
// first asked for, whatever comes between, and whether the game goes on
// asking or stops. Each case gives the window's width from a step on (0:
// the display's, in full screen).
TEST_F(RoomWindowPlay, ASizeAskedForInEveryStepIsTakenTenFramesAfterTheFirstAsk) {
    struct Case {
        const char* what;
        std::vector<KeyAt> keys;
        std::vector<RoomDesc> rooms;
        std::vector<std::pair<int, int32_t>> widthFrom;
        int steps = 20;
    } cases[] = {
        {"asked in all 80 steps", {}, {kRooms[0]}, {{1, 128}, {11, 50}}, 80},
        {"asked in steps 1 to 4", {{5, SDLK_a}}, {kRooms[0]}, {{1, 128}, {11, 50}}},
        {"room_goto_next to a 160 x 120 room at step 5", {{5, SDLK_n}}, {kRooms[0], kLarger},
         {{1, 128}, {5, 160}, {11, 50}}},
        {"game_restart at step 5", {{5, SDLK_g}}, {kRooms[0]}, {{1, 128}, {11, 50}}},
        {"display_reset at step 5", {{5, SDLK_d}}, {kRooms[0]}, {{1, 128}, {6, 50}}},
        {"full screen on at step 5, off at step 8", {{5, SDLK_f}, {8, SDLK_e}}, {kRooms[0]},
         {{1, 128}, {6, 0}, {9, 50}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Start(Game("window = 64 48\n", Set("global.again", "1"), c.rooms)));
        if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
        const int32_t displayW = Display().w;
        std::vector<int32_t> widths, expected;
        Play(c.steps, c.keys, [&](int step) {
            int32_t w = 0, h = 0;
            Window_GetClientSize(&w, &h);
            widths.push_back(w);
            int32_t e = 0;
            for (const auto& [from, width] : c.widthFrom)
                if (step >= from) e = width ? width : displayW;
            expected.push_back(e);
        });
        EXPECT_EQ(widths, expected) << "the window's width after each step";
        Take();
        const std::string seen = After(0, 0);
        EXPECT_EQ(seen.substr(seen.find(';') + 1, 6), "50;40;") << "what the game reads: " << seen;
        Finish();
    }
}

// A picture's colours all one colour: nothing drawn, or all black.
bool Blank(const Picture& p) {
    return p.pixels.empty() || std::set<uint32_t>(p.pixels.begin(), p.pixels.end()).size() == 1;
}

// game_restart (or game_end) in the step whose frame applies a display
// change: the reset has cleared the back buffer and the step draws nothing
// on it, so the frame is not shown and the window keeps the picture of the
// step before. Every frame shown is the whole room at the size the window
// then has; the restarted game is shown from its first step.
TEST_F(RoomWindowPlay, ARestartOnTheFrameOfADisplayChangeKeepsTheLastPicture) {
    struct Case {
        const char* what;
        std::vector<KeyAt> keys;
        bool fullScreenAfter;
    } cases[] = {
        {"window_set_size at step 3, game_restart at step 13", {{3, SDLK_w}, {13, SDLK_g}}, false},
        {"window_set_rectangle at step 3, game_restart at step 13", {{3, SDLK_t}, {13, SDLK_g}}, false},
        {"display_reset at step 12, game_restart at step 13", {{12, SDLK_d}, {13, SDLK_g}}, false},
        {"full screen on at step 12, game_restart at step 13", {{12, SDLK_f}, {13, SDLK_g}}, true},
        {"window_set_size at step 3, game_end at step 13", {{3, SDLK_w}, {13, SDLK_x}}, false},
    };
    constexpr int kSteps = 16;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(StartFirstRoom());
        if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
        const SDL_DisplayMode mode = Display();
        const bool ends = c.keys.back().key == SDLK_x;
        std::vector<int> steps;
        Picture afterStep12, afterStep13;
        {
            PresentWatch watch;
            Play(kSteps, c.keys, [&](int step) {
                if (step == 12) afterStep12 = Drawable();
                if (step == 13) afterStep13 = Drawable();
            }, &watch);
            for (const PresentWatch::Shown& s : watch.shown) {
                steps.push_back(s.step);
                const std::string what = "the present of step " + std::to_string(s.step);
                EXPECT_FALSE(Blank(s.picture)) << what;
                const bool full = c.fullScreenAfter && s.step > 13;
                ExpectWholeRoom(s.picture, kRooms[0], full ? mode.w : 128, full ? mode.h : 96, what);
            }
        }
        std::vector<int> expected;
        for (int step = 1; step <= (ends ? 12 : kSteps); ++step)
            if (step != 13) expected.push_back(step);
        EXPECT_EQ(steps, expected) << "the steps presented";
        EXPECT_EQ(Difference(afterStep13, afterStep12), "") << "the window after step 13 shows the picture of step 12";
        Finish();
    }
}

// window_set_rectangle(20, 30, 150, 100): the window is where the game put
// it when it takes the size, whatever happened before the change. In a
// window, a room change inside the countdown sizes the window to the room
// where the game put it (a room change after the change centres it, as
// always); in full screen the place is kept until full screen ends. Of a
// rectangle and window_center the one asked for last holds, in a window
// and in full screen. Each case gives the window's place and size at the
// end (x -1: centred).
TEST_F(RoomWindowPlay, TheLastPlaceAskedForHoldsUntilTheWindowTakesItsSize) {
    struct Case {
        const char* what;
        std::vector<KeyAt> keys;
        std::vector<RoomDesc> rooms;
        int32_t x, y, width, height;
    } cases[] = {
        {"room_goto_next to a 160 x 120 room at step 6", {{3, SDLK_t}, {6, SDLK_n}}, {kRooms[0], kLarger},
         20, 30, 150, 100},
        {"room_goto_next to a 128 x 96 room at step 6", {{3, SDLK_t}, {6, SDLK_n}}, {kRooms[0], kSameSize},
         20, 30, 150, 100},
        {"game_restart at step 6", {{3, SDLK_t}, {6, SDLK_g}}, {kRooms[0]}, 20, 30, 150, 100},
        {"room_goto_next at step 6, display_reset at step 8", {{3, SDLK_t}, {6, SDLK_n}, {8, SDLK_d}},
         {kRooms[0], kLarger}, 20, 30, 150, 100},
        {"room_goto_next at step 15, after the change", {{3, SDLK_t}, {15, SDLK_n}}, {kRooms[0], kLarger},
         -1, -1, 160, 120},
        {"in full screen: on at step 3, the rectangle at step 6, off at step 10",
         {{3, SDLK_f}, {6, SDLK_t}, {10, SDLK_e}}, {kRooms[0]}, 20, 30, 150, 100},
        {"in full screen, after room_goto_next to a 160 x 120 room at step 5",
         {{3, SDLK_f}, {5, SDLK_n}, {6, SDLK_t}, {10, SDLK_e}}, {kRooms[0], kLarger}, 20, 30, 150, 100},
        {"in full screen, after game_restart at step 5", {{3, SDLK_f}, {5, SDLK_g}, {6, SDLK_t}, {10, SDLK_e}},
         {kRooms[0]}, 20, 30, 150, 100},
        {"in full screen, then display_reset in a window at step 12",
         {{3, SDLK_f}, {6, SDLK_t}, {10, SDLK_e}, {12, SDLK_d}}, {kRooms[0]}, 20, 30, 150, 100},
        // window_center (C) before or after the rectangle.
        {"full screen on at 3, the rectangle at 6, window_center at 7, off at 10",
         {{3, SDLK_f}, {6, SDLK_t}, {7, SDLK_c}, {10, SDLK_e}}, {kRooms[0]}, -1, -1, 150, 100},
        {"full screen on at 3, window_center at 6, the rectangle at 7, off at 10",
         {{3, SDLK_f}, {6, SDLK_c}, {7, SDLK_t}, {10, SDLK_e}}, {kRooms[0]}, 20, 30, 150, 100},
        {"the rectangle at 3, window_center at 4", {{3, SDLK_t}, {4, SDLK_c}}, {kRooms[0]}, -1, -1, 150, 100},
        {"window_center at 3, the rectangle at 4", {{3, SDLK_c}, {4, SDLK_t}}, {kRooms[0]}, 20, 30, 150, 100},
        {"the rectangle at 3, full screen on at 5, window_center at 7, off at 10",
         {{3, SDLK_t}, {5, SDLK_f}, {7, SDLK_c}, {10, SDLK_e}}, {kRooms[0]}, -1, -1, 150, 100},
        {"the rectangle at 3, window_center at 4, room_goto_next to a 160 x 120 room at 6",
         {{3, SDLK_t}, {4, SDLK_c}, {6, SDLK_n}}, {kRooms[0], kLarger}, -1, -1, 150, 100},
        {"the rectangle at 3, window_center at 4, game_restart at 6", {{3, SDLK_t}, {4, SDLK_c}, {6, SDLK_g}},
         {kRooms[0]}, -1, -1, 150, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Start(Game("window = 64 48\n", "", c.rooms)));
        if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
        const SDL_DisplayMode mode = Display();
        Play(20, c.keys);
        ASSERT_FALSE(g_FullScreen);
        const size_t room = c.rooms.size() > 1 && std::any_of(c.keys.begin(), c.keys.end(), [](const KeyAt& k) {
                                return k.key == SDLK_n;
                            }) ? 1 : 0;
        ExpectWindowShowingTheRoom("at the end", c.rooms[room], c.width, c.height,
                                   c.x < 0 ? (mode.w - c.width) / 2 : c.x, c.y < 0 ? (mode.h - c.height) / 2 : c.y);
        Finish();
    }
}

// Full screen switched on at step 3 and off at step 6: the window and the
// back buffer change together in the frame after each switch, so each
// frame is shown at the size it was drawn at: steps 1 to 3 in the window,
// 4 to 6 on the whole display, the rest in the window again; no frame is
// stretched from another size, and each shows the whole room in its three
// colours. Around the switch: a room change in the same step (its frame is
// not shown), a restart on the frame of the change (nothing drawn there, so
// not shown), display_reset in full screen and in the step that ends it.
TEST_F(RoomWindowPlay, EachFrameOfAFullScreenSwitchIsShownAtItsOwnSize) {
    struct Case {
        const char* what;
        std::vector<KeyAt> keys;
        std::vector<RoomDesc> rooms;
        int notShown;  // 0: every step is shown
    } cases[] = {
        {"on at step 3, off at step 6", {{3, SDLK_f}, {6, SDLK_e}}, {kRooms[0]}, 0},
        {"on with room_goto_next to a 160 x 120 room at step 3", {{3, SDLK_f}, {3, SDLK_n}, {6, SDLK_e}},
         {kRooms[0], kLarger}, 3},
        {"game_restart at step 4", {{3, SDLK_f}, {4, SDLK_g}, {6, SDLK_e}}, {kRooms[0]}, 4},
        {"display_reset at step 5", {{3, SDLK_f}, {5, SDLK_d}, {6, SDLK_e}}, {kRooms[0]}, 0},
        {"off with display_reset at step 6", {{3, SDLK_f}, {6, SDLK_e}, {6, SDLK_d}}, {kRooms[0]}, 0},
    };
    constexpr int kSteps = 9;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Start(Game("window = 64 48\n", "", c.rooms)));
        if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
        const SDL_DisplayMode mode = Display();
        std::vector<int> steps, expected;
        {
            PresentWatch watch;
            Play(kSteps, c.keys, nullptr, &watch);
            for (const PresentWatch::Shown& s : watch.shown) {
                steps.push_back(s.step);
                const std::string what = "the present of step " + std::to_string(s.step);
                const bool full = s.step >= 4 && s.step <= 6;
                const RoomDesc& room = c.rooms[s.room > 0 ? 1 : 0];
                const int32_t w = full ? mode.w : room.width, h = full ? mode.h : room.height;
                EXPECT_EQ(std::vector<int32_t>({s.picture.width, s.picture.height}),
                          std::vector<int32_t>({s.drawnWidth, s.drawnHeight}))
                    << what << ": shown at the size it was drawn at";
                ExpectWholeRoom(s.picture, room, w, h, what);
                EXPECT_EQ(std::set<uint32_t>(s.picture.pixels.begin(), s.picture.pixels.end()),
                          std::set<uint32_t>({room.colour, kRed, kGreen}))
                    << what << ": no pixel blended by a stretch";
            }
        }
        for (int step = 1; step <= kSteps; ++step)
            if (step != c.notShown) expected.push_back(step);
        EXPECT_EQ(steps, expected) << "the steps presented";
        Finish();
    }
}

// A 640 x 480 room and an 800 x 600 one.
const RoomDesc kVga = {"r_vga", 640, 480, "", 0x0000FF, 632, 472, 10, 10};
const RoomDesc kSvga = {"r_svga", 800, 600, "", 0x00FFFF, 792, 592, 10, 10};

// Steps that end or restart the game, or change or restart the room, draw
// nothing. Such a step shows the last picture again while the back buffer
// still holds it; once a reset or a room's new size has cleared it (in that
// frame or an earlier one) the step is not shown, and the window keeps the
// picture it shows. Each case gives the steps shown, worked out by hand from
// that rule; every frame shown is the whole room drawn last, at the size it
// was drawn at, and never all one colour, and the window shows the last of
// them at the end.
TEST_F(RoomWindowPlay, AStepThatDrawsNothingOnAClearedBackBufferIsNotShown) {
    struct Case {
        const char* what;
        std::vector<KeyAt> keys;
        std::vector<int> shown;
        int steps = 7;
    } cases[] = {
        {"display_reset at 5, game_restart at 6, game_end at 7", {{5, SDLK_d}, {6, SDLK_g}, {7, SDLK_x}},
         {1, 2, 3, 4, 5}},
        {"room_goto an 800 x 600 room at 6, game_end at 7", {{6, SDLK_n}, {7, SDLK_x}}, {1, 2, 3, 4, 5}},
        {"full screen on at 5, game_restart at 6, game_end at 7", {{5, SDLK_f}, {6, SDLK_g}, {7, SDLK_x}},
         {1, 2, 3, 4, 5}},
        {"room_goto at 5, room_restart at 6, game_end at 7", {{5, SDLK_n}, {6, SDLK_r}, {7, SDLK_x}}, {1, 2, 3, 4}},
        {"room_goto at 5, game_restart back to 640 x 480 at 6, game_end at 7",
         {{5, SDLK_n}, {6, SDLK_g}, {7, SDLK_x}}, {1, 2, 3, 4}},
        {"full screen on at 3, off at 5, game_restart at 6, game_end at 7",
         {{3, SDLK_f}, {5, SDLK_e}, {6, SDLK_g}, {7, SDLK_x}}, {1, 2, 3, 4, 5}},
        {"display_reset at 5, game_restart at 6, then playing on", {{5, SDLK_d}, {6, SDLK_g}},
         {1, 2, 3, 4, 5, 7, 8, 9, 10}, 10},
        // Nothing cleared since the last drawing: the last picture again.
        {"display_reset at 5, game_end at 7", {{5, SDLK_d}, {7, SDLK_x}}, {1, 2, 3, 4, 5, 6, 7}},
        {"room_goto at 3, game_end at 5", {{3, SDLK_n}, {5, SDLK_x}}, {1, 2, 4, 5}},
        {"game_restart at 5, game_end at 6", {{5, SDLK_g}, {6, SDLK_x}}, {1, 2, 3, 4, 5, 6}},
        // Full screen keeps the display's size through a room change.
        {"full screen on at 3, room_goto at 5, game_end at 6", {{3, SDLK_f}, {5, SDLK_n}, {6, SDLK_x}},
         {1, 2, 3, 4, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Start(Game("window = 64 48\n", "", {kVga, kSvga})));
        if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
        const SDL_DisplayMode mode = Display();
        // For each step that drew (no key that cuts it short): the room and
        // the back buffer's size.
        struct Drawn {
            int step;
            int32_t room, width, height;
        };
        std::vector<Drawn> drawn;
        std::vector<int> steps;
        Picture lastShown;
        {
            PresentWatch watch;
            Play(c.steps, c.keys, [&](int step) {
                const bool cut = std::any_of(c.keys.begin(), c.keys.end(), [&](const KeyAt& k) {
                    return k.step == step && (k.key == SDLK_n || k.key == SDLK_r || k.key == SDLK_g || k.key == SDLK_x);
                });
                if (!cut) drawn.push_back({step, g_CurrentRoomIndex, g_DeviceWidth, g_DeviceHeight});
            }, &watch);
            for (const PresentWatch::Shown& s : watch.shown) {
                steps.push_back(s.step);
                const std::string what = "the present of step " + std::to_string(s.step);
                EXPECT_FALSE(Blank(s.picture)) << what;
                const Drawn* last = nullptr;
                for (const Drawn& d : drawn)
                    if (d.step <= s.step) last = &d;
                ASSERT_NE(last, nullptr) << what;
                const RoomDesc& room = last->room == 0 ? kVga : kSvga;
                const bool full = last->width == mode.w && last->height == mode.h;
                EXPECT_TRUE(full || (last->width == room.width && last->height == room.height)) << what;
                ExpectWholeRoom(s.picture, room, last->width, last->height, what);
            }
            if (!watch.shown.empty()) lastShown = watch.shown.back().picture;
        }
        EXPECT_EQ(steps, c.shown) << "the steps presented";
        EXPECT_EQ(Difference(Drawable(), lastShown), "") << "the window keeps the last picture shown";
        Finish();
    }
}

// A game that pauses while its window is behind another draws nothing in
// those steps. A window shown nothing yet is shown the cleared back buffer
// once all the same (some window systems put a window on the screen only
// with its first picture); after that, and after the game was shown, a
// paused step on a cleared back buffer shows nothing new and the window
// keeps its last picture. Steps 1 to 3 behind, 4 and 5 in front
// (display_reset at 5), 6 and 7 behind.
TEST_F(RoomWindowPlay, APausedStepShowsTheClearedBackBufferOnlyToAWindowShownNothingYet) {
    ASSERT_TRUE(Start(Game("window = 64 48\n[options]\nflags = pause_behind\n", "", {kRooms[0]})));
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    std::vector<int> steps;
    {
        PresentWatch watch;
        g_WindowActive = false;
        Play(7, {{5, SDLK_d}}, [](int step) { g_WindowActive = step >= 3 && step < 5; }, &watch);
        for (const PresentWatch::Shown& s : watch.shown) {
            steps.push_back(s.step);
            const std::string what = "the present of step " + std::to_string(s.step);
            if (s.step == 1) EXPECT_TRUE(Blank(s.picture)) << what;
            else ExpectWholeRoom(s.picture, kRooms[0], 128, 96, what);
        }
    }
    EXPECT_EQ(steps, std::vector<int>({1, 4, 5}));
    EXPECT_EQ(g_FrameCounter, 2) << "the steps in front ran";
    ExpectWholeRoom(Drawable(), kRooms[0], 128, 96, "the window at the end");
}

}  // namespace roomwindow
