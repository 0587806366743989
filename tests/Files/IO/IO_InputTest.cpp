// Keyboard and mouse state: the live record the window procedure writes,
// the step record built from it, and the virtual keys.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Constants.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/IniFile.h"
#include "Platform/MemoryManager.h"

namespace {

// Events sent through the IO_On... calls reach the key and button queries only after
// IO_StepUpdate, so the tests send events, step once, then check. SetUp takes one step itself, so
// a test's first step already reports its own events.
class InputTest : public testing::Test {
protected:
    void SetUp() override {
        IO_Init();
        IO_StepUpdate();  // the first update copies the cleared step back
    }
    void TearDown() override {
        IO_Shutdown();
    }
    // Down and up arrive with no step between them, so the step sees both edges but never a held
    // key.
    static void Tap(int key) {
        IO_OnKeyDown(key, false);
        IO_OnKeyUp(key);
    }
};

TEST_F(InputTest, KeyTappedBetweenStepsIsPressedAndReleasedButNotDown) {
    Tap('A');
    IO_StepUpdate();
    EXPECT_TRUE(IO_KeyPressed('A'));
    EXPECT_TRUE(IO_KeyReleased('A'));
    EXPECT_FALSE(IO_KeyDown('A'));
    // A step without new events drops both edges: pressed and released last exactly one step.
    IO_StepUpdate();
    EXPECT_FALSE(IO_KeyPressed('A'));
    EXPECT_FALSE(IO_KeyReleased('A'));
}

TEST_F(InputTest, HeldKeyIsPressedOnceAndRepeatsNeverPressAgain) {
    IO_OnKeyDown('W', false);
    IO_StepUpdate();
    EXPECT_TRUE(IO_KeyPressed('W'));
    EXPECT_TRUE(IO_KeyDown('W'));
    // The second argument marks an auto-repeat, which keeps the key down but must not count as a
    // new press.
    IO_OnKeyDown('W', true);
    IO_OnKeyDown('W', true);
    IO_StepUpdate();
    EXPECT_FALSE(IO_KeyPressed('W'));
    EXPECT_TRUE(IO_KeyDown('W'));
    EXPECT_EQ(IO_GetCurrentKey(), 'W');
}

TEST_F(InputTest, CurrentKeyFallsBackToTheKeyHeldBefore) {
    IO_OnKeyDown('A', false);
    IO_OnKeyDown('B', false);
    // B was pressed last, so releasing it hands the current key back to A, which is still held,
    // while the last key stays B.
    IO_OnKeyUp('B');
    IO_StepUpdate();
    EXPECT_EQ(IO_GetCurrentKey(), 'A');
    EXPECT_EQ(IO_GetLastKey(), 'B');
    IO_OnKeyUp('A');
    IO_StepUpdate();
    EXPECT_EQ(IO_GetCurrentKey(), 0);
    // With nothing held, a tap that ends before the step leaves no current key, although C did go
    // down.
    Tap('C');
    IO_StepUpdate();
    EXPECT_EQ(IO_GetCurrentKey(), 0);
}

TEST_F(InputTest, KeyMappedPastTheTableIsSilentAndBadKeysReadAsUp) {
    // The map stores 300 as given, but the key tables end at 255, so the translated event is
    // dropped and neither A nor 300 becomes the current key.
    IO_SetKeyMap('A', 300);
    IO_OnKeyDown('A', false);
    IO_StepUpdate();
    EXPECT_FALSE(IO_KeyDown('A'));
    EXPECT_EQ(IO_GetCurrentKey(), 0);
    EXPECT_EQ(IO_GetKeyMap('A'), 300);
    IO_SetKeyMap('Q', 'Z');
    Tap('Q');
    IO_StepUpdate();
    EXPECT_TRUE(IO_KeyPressed('Z'));
    IO_ResetKeyMap();
    EXPECT_EQ(IO_GetKeyMap('A'), 'A');
    // A key outside the map is returned unchanged instead of being looked up.
    EXPECT_EQ(IO_GetKeyMap(999), 999);
    // -1 and 256 lie just outside the two ends of the table, and 1 << 30 far beyond it.
    for (int key : {-1, 256, 1 << 30}) {
        EXPECT_FALSE(IO_KeyDown(key));
        EXPECT_FALSE(IO_KeyPressed(key));
        IO_OnKeyDown(key, false);  // ignored, no write out of the tables
        IO_ClearKey(key);
    }
}

TEST_F(InputTest, SettingTheLastKeyClearsTheCurrentKeyFromTheNextStep) {
    IO_OnKeyDown('A', false);
    IO_StepUpdate();
    // The last key changes at once, but the current key goes to 0 with the next step, even though
    // A was never released.
    IO_SetLastKey('K');
    EXPECT_EQ(IO_GetLastKey(), 'K');
    IO_StepUpdate();
    EXPECT_EQ(IO_GetCurrentKey(), 0);
    EXPECT_EQ(IO_GetLastKey(), 'K');
    IO_SetCurrentKey(400);  // out of range: unchanged
    EXPECT_EQ(IO_GetCurrentKey(), 0);
}

TEST_F(InputTest, KeyboardStringTypingBackspaceAndRestart) {
    for (char16_t c : std::u16string(u"ab")) IO_OnChar(c);
    IO_OnChar(8);
    IO_OnChar(13);  // control characters are not added
    IO_StepUpdate();
    EXPECT_STREQ(IO_GetKeyboardString(), "a");
    // The carriage return is kept out of the string but is still recorded as the last character.
    EXPECT_EQ(IO_GetLastChar(), 13);
    IO_OnChar(8);
    IO_OnChar(8);  // on the empty string: nothing
    IO_StepUpdate();
    EXPECT_STREQ(IO_GetKeyboardString(), "");
    EXPECT_EQ(g_IOState.keyboardStringLength, 0);

    // Fills the typed string exactly to its limit, with Z as the last unit. The next character
    // then restarts the string from that unit, which gives "Z!" and not "!" alone.
    for (int i = 0; i < kIOKeyboardStringTyped; ++i) IO_OnChar(i == kIOKeyboardStringTyped - 1 ? u'Z' : u'x');
    IO_OnChar(u'!');
    IO_StepUpdate();
    EXPECT_STREQ(IO_GetKeyboardString(), "Z!");

    IO_OnChar(0x20AC);  // encoded as UTF-8 on the way out
    IO_StepUpdate();
    EXPECT_STREQ(IO_GetKeyboardString(), "Z!\xE2\x82\xAC");
}

TEST_F(InputTest, SetKeyboardStringCapsAt1024UnitsAndReachesTheLiveString) {
    std::string longText(1500, 'q');
    // No step is needed here: the step record shows the new string at once, cut from 1500 to 1024
    // units.
    IO_SetKeyboardString(longText.c_str());
    EXPECT_EQ(g_IOState.keyboardStringLength, 1024);
    EXPECT_EQ(std::strlen(IO_GetKeyboardString()), 1024u);
    IO_OnChar(u'r');  // a full string starts over from its last unit
    IO_StepUpdate();
    // Getting "qr" proves that the live string was set as well. Had only the step record changed,
    // typing r would have given "r".
    EXPECT_STREQ(IO_GetKeyboardString(), "qr");
    IO_SetKeyboardString(nullptr);
    IO_StepUpdate();
    EXPECT_STREQ(IO_GetKeyboardString(), "");
}

TEST_F(InputTest, ClickBetweenStepsIsReleasedOnlyAndHoldIsPressedThenDown) {
    IO_OnMouseDown(2, 5, 6);
    IO_OnMouseUp(2, 5, 6);
    // Differs from a tapped key, which reports both edges: a click that ends before the step shows
    // its release but no press. The last button still records it.
    IO_StepUpdate();
    EXPECT_FALSE(IO_MouseButtonPressed(2, 0));
    EXPECT_TRUE(IO_MouseButtonReleased(2, 0));
    EXPECT_FALSE(IO_MouseButtonDown(2, 0));
    EXPECT_EQ(IO_GetMouseLastButton(0), 2);

    IO_OnMouseMove(40, -3);
    IO_OnMouseDown(1, 40, -3);
    IO_StepUpdate();
    EXPECT_TRUE(IO_MouseButtonPressed(1, 0));
    EXPECT_TRUE(IO_MouseButtonDown(1, 0));
    EXPECT_EQ(IO_GetMouseButton(0), 1);
    EXPECT_EQ(g_IOState.windowX[0], 40);
    EXPECT_EQ(g_IOState.windowY[0], -3);
    EXPECT_EQ(g_PointerRecords[0].flags, 0x80000003u);
    IO_StepUpdate();
    EXPECT_FALSE(IO_MouseButtonPressed(1, 0));
    EXPECT_TRUE(IO_MouseButtonDown(1, 0));
    IO_OnMouseUp(1, 41, 0);
    // The pointer record is written by the event itself, so its flags drop to 0 without a step.
    EXPECT_EQ(g_PointerRecords[0].flags, 0u);
}

TEST_F(InputTest, WheelLastsOneStepAndBadButtonsAndDevicesAreIgnored) {
    IO_OnWheelUp();
    IO_StepUpdate();
    EXPECT_TRUE(IO_MouseWheelUp(0));
    EXPECT_FALSE(IO_MouseWheelDown(0));
    IO_StepUpdate();
    EXPECT_FALSE(IO_MouseWheelUp(0));

    IO_SetMouseButton(3, 0);
    IO_SetMouseButton(0, 0);  // 0 cannot be stored
    EXPECT_EQ(IO_GetMouseButton(0), 3);
    // Devices outside the range read as 0 or false, and setting a button on them does nothing.
    for (int device : {-1, 10}) {
        IO_SetMouseButton(1, device);
        EXPECT_EQ(IO_GetMouseButton(device), 0);
        EXPECT_FALSE(IO_MouseWheelUp(device));
        EXPECT_FALSE(IO_MouseButtonDown(1, device));
    }
    for (int button : {0, 4, -1}) {
        IO_OnMouseDown(button, 0, 0);
        EXPECT_FALSE(IO_MouseButtonDown(button, 0));
    }
}

TEST_F(InputTest, ClearEmptiesKeyboardAndDeviceZeroOnly) {
    IO_OnKeyDown('A', false);
    IO_OnChar(u'a');
    IO_OnMouseDown(1, 0, 0);
    IO_StepUpdate();
    // Written straight into the step record because the mouse events take no device. The first
    // index is the device and the second the button less one, so this is button 1 on device 3.
    g_IOState.buttonDown[3][0] = 1;
    g_IOState.mouseButton[3] = 1;
    IO_Clear();
    EXPECT_FALSE(IO_KeyDown('A'));
    EXPECT_STREQ(IO_GetKeyboardString(), "");
    EXPECT_FALSE(IO_MouseButtonDown(1, 0));
    EXPECT_EQ(IO_GetMouseButton(0), 0);
    EXPECT_TRUE(IO_MouseButtonDown(1, 3));
    EXPECT_EQ(IO_GetMouseButton(3), 1);
    // The live record was cleared too: the next step does not bring it back.
    IO_StepUpdate();
    EXPECT_FALSE(IO_KeyDown('A'));
    EXPECT_FALSE(IO_MouseButtonDown(1, 0));
    EXPECT_STREQ(IO_GetKeyboardString(), "");
}

// The builtin constants for the options file's key names, registered when
// no other test of this binary has.
struct BuiltinConstants {
    // This initializer runs before the constructor body, so it sees the count before anything is
    // registered. The destructor then frees the constants only if this object registered them.
    bool registeredHere = g_Constants.count == 0;
    BuiltinConstants() {
        if (registeredHere) Code_Constant_RegisterBuiltins();
    }
    ~BuiltinConstants() {
        if (registeredHere) Code_Constant_Free();
    }
};

// Owns the ini and frees it at the end of the scope. Don't copy it, since both copies would delete
// the same pointer.
struct IniText {
    CIniFile* ini;
    explicit IniText(const char* text) : ini(MEM_NEW(CIniFile, nullptr, false)) { ini->SetText(text); }
    ~IniText() { MEM_DELETE(ini); }
};

// One section for each way a key can be given: a named key, a mouse button, a plain character and
// a name that no constant has.
constexpr const char* kButtons =
    "[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=4\n"
    "[IO_BUTTON_0]\nX=10\nY=10\nW=20\nH=20\nKEY=VK_SPACE\n"
    "[IO_BUTTON_1]\nX=100\nY=0\nW=10\nH=10\nKEY=MB_RIGHT\nBUTTON=MB_RIGHT\n"
    "[IO_BUTTON_2]\nKEY=a\nU=3\nV=4\n"
    "[IO_BUTTON_3]\nKEY=VK_NOSUCH\n";

TEST_F(InputTest, OptionsFileButtonsTakeKeysAndButtonsFromConstants) {
    BuiltinConstants constants;
    IniText ini(kButtons);
    IO_LoadVirtualButtons(ini.ini);
    const VirtualKey* k = g_VirtualKeys;
    EXPECT_EQ(k[0].flags, kVirtualKeyUsed);
    EXPECT_EQ(k[0].keyCode, 32);
    // The edges are position plus size: X=10 and W=20 give right 30, and Y and H give bottom 30
    // likewise.
    EXPECT_EQ(k[0].right, 30);
    EXPECT_EQ(k[0].bottom, 30);
    EXPECT_EQ(k[1].keyCode, 0);
    EXPECT_EQ(k[1].mouseButton, 2);
    EXPECT_EQ(k[2].keyCode, 'a');
    EXPECT_EQ(k[2].u, 3);
    EXPECT_EQ(k[3].keyCode, 0);
    // NUM_BUTTONS=4 fills slots 0 to 3, so slot 4 stays unused.
    EXPECT_EQ(k[4].flags, 0);
}

TEST_F(InputTest, TouchOnAVirtualKeyIsPressedThenDownThenReleased) {
    BuiltinConstants constants;
    IniText ini(kButtons);
    IO_LoadVirtualButtons(ini.ini);
    // Puts the pointer at (15, 12), inside button 0, which spans 10 to 30 both ways. The snapshot
    // is taken before the step so that the step works on this touch.
    auto step = [](bool touching) {
        g_PointerRecords[0] = {touching ? 0x80000003u : 0u, 15, 12};
        IO_SnapshotPointers();
        IO_StepUpdate();
    };
    step(true);
    EXPECT_TRUE(IO_KeyPressed(32));
    // Unlike a real key, a virtual key is not yet down in the step that reports its press; down
    // starts with the second step of contact.
    EXPECT_FALSE(IO_KeyDown(32));
    step(true);
    EXPECT_FALSE(IO_KeyPressed(32));
    EXPECT_TRUE(IO_KeyDown(32));
    step(false);
    EXPECT_TRUE(IO_KeyReleased(32));
    EXPECT_FALSE(IO_KeyDown(32));
    step(false);
    EXPECT_FALSE(IO_KeyReleased(32));

    // A button key acts as that mouse button; the GUI matrix maps the point.
    const float scale[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The matrix halves the point: (210, 10) becomes (105, 5), inside button 1, which spans 100 to
    // 110 across and 0 to 10 down. Unmapped, 210 would miss it.
    IO_SetWindowToGuiMatrix(scale);
    g_PointerRecords[0] = {0x80000003u, 210, 10};
    IO_SnapshotPointers();
    IO_StepUpdate();
    EXPECT_TRUE(IO_MouseButtonPressed(2, 0));
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    IO_SetWindowToGuiMatrix(identity);

    IO_ResetVirtualKeys();
    EXPECT_EQ(g_VirtualKeys[0].flags, 0);
}

TEST_F(InputTest, VirtualKeyTableFillsUpAndFrees) {
    for (int i = 0; i < kIOVirtualKeys; ++i) {
        VirtualKey* k = IO_AllocVirtualKey();
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->slot, i);
        k->flags = kVirtualKeyUsed;
    }
    EXPECT_EQ(IO_AllocVirtualKey(), nullptr);
    // Only slot 7 is opened again; -1 and kIOVirtualKeys are out of range and ignored, so the next
    // allocation must return slot 7.
    IO_FreeVirtualKey(7);
    IO_FreeVirtualKey(-1);
    IO_FreeVirtualKey(kIOVirtualKeys);
    EXPECT_EQ(IO_AllocVirtualKey(), &g_VirtualKeys[7]);
}

TEST_F(InputTest, SavedVirtualKeysLoadBackAndBadBlocksChangeNothing) {
    VirtualKey* k = IO_AllocVirtualKey();
    *k = VirtualKey{kVirtualKeyUsed | kVirtualKeyShown, 0, 1, 2, 11, 22, 10, 20, 5, 6, 65, 0};
    IBuffer saved(16, buffer_grow, 1);
    IO_SaveState(&saved);
    IO_ResetVirtualKeys();
    // Saving leaves the position behind the written data, so loading needs the buffer rewound
    // first.
    saved.Seek(0, 0);
    ASSERT_TRUE(IO_LoadState(&saved));
    EXPECT_EQ(g_VirtualKeys[0].flags, kVirtualKeyUsed | kVirtualKeyShown);
    EXPECT_EQ(g_VirtualKeys[0].bottom, 22);
    EXPECT_EQ(g_VirtualKeys[0].keyCode, 65);
    EXPECT_EQ(g_VirtualKeys[5].slot, 5);

    // Builds a block by hand: version, count, then two 16-bit and ten 32-bit zeros per slot, 44
    // bytes each. count and slots are separate so that a header can promise more than follows. The
    // caller deletes the buffer.
    auto block = [](int32_t version, int32_t count, int slots) {
        IBuffer* b = MEM_NEW(IBuffer, 16, buffer_grow, 1);
        RValue v;
        RValue_InitReal(&v, version);
        b->Write(buffer_s32, &v);
        RValue_InitReal(&v, count);
        b->Write(buffer_s32, &v);
        for (int i = 0; i < slots; ++i) {
            RValue_InitReal(&v, 0);
            b->Write(buffer_s16, &v);
            b->Write(buffer_s16, &v);
            for (int j = 0; j < 10; ++j) b->Write(buffer_s32, &v);
        }
        b->Seek(0, 0);
        return b;
    };
    // Another version; a block cut short; a negative count.
    for (IBuffer* bad : {block(850, 128, 128), block(851, 128, 3), block(851, -1, 0)}) {
        EXPECT_FALSE(IO_LoadState(bad));
        // Key 65 must survive each refusal. The short block holds three complete zeroed slots, so
        // copying slots into the table as they are read would already have wiped slot 0.
        EXPECT_EQ(g_VirtualKeys[0].keyCode, 65);
        MEM_DELETE(bad);
    }
    // More slots than the table: the extra ones are read and dropped.
    IBuffer* big = block(851, 130, 130);
    EXPECT_TRUE(IO_LoadState(big));
    // The block was accepted, so its zeroed slot 0 has replaced the saved key.
    EXPECT_EQ(g_VirtualKeys[0].flags, 0);
    MEM_DELETE(big);
}

}  // namespace
