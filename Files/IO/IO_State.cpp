// The live record the window procedure writes, the step record built from
// it, and the accessors of the step record.
#include <cstring>
#include <initializer_list>

#include "Files/IO/Gamepad_Class.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/InputRecord.h"
#include "Files/Support/Utf8.h"

// Collects keyboard and mouse messages in a live record and turns them once per step into the step
// record that the accessors read. The IO_On handlers write the live side; IO_StepUpdate empties
// the step's pressed, released and wheel flags, then IO_UpdateFromMessages merges the live ones in
// and empties them there, so an event is reported to one step. Because that merge overwrites held
// state and current values, a change made in the step record alone lasts only until the next
// update, and the clearing functions therefore write both records. IO_Init has to run first, since
// it fills the key map the handlers look codes up in.
IOState g_IOState;
IOLiveState g_IOLiveState;
// Record 0 follows the mouse: the left button sets its flags, and IO_UpdateFromMessages keeps its
// position current.
PointerRecord g_PointerRecords[kIOPointerRecords];

namespace {

bool ValidKey(int32_t key) { return key >= 0 && key < kIOKeyCount; }
bool ValidDevice(int32_t device) { return device >= 0 && device < kIOMouseDevices; }
// Buttons count from 1 while the flag arrays start at 0, hence the button - 1 in the indexing.
bool ValidButton(int32_t button) { return button >= 1 && button <= kIOMouseButtons; }

// Mapping a key past 255 silences it: the answer is then -1.
int32_t MappedKey(int32_t code) {
    // With keyMap[65] set to 37, code 65 acts as key 37. A code outside 0 to 255 skips the table
    // and ends as -1, which makes both key handlers ignore it.
    int32_t key = ValidKey(code) ? g_IOState.keyMap[code] : code;
    return ValidKey(key) ? key : -1;
}

// The copy-back at the first update: what the game set in the step record
// alone before its first step (current key, mouse buttons) reaches the live
// record, so the update does not undo it. Input that arrived in the live
// record meanwhile is kept for the first step: a live value that is set
// stays, and flags join.
void CopyStepToLive() {
    IOState& s = g_IOState;
    IOLiveState& l = g_IOLiveState;
    // A live currentKey of 0 takes a step value of 65, but a live 66 that arrived meanwhile stays
    // 66.
    auto fill = [](auto& live, auto step) {
        if (live == 0) live = step;
    };
    auto join = [](uint8_t* live, const uint8_t* step, int count) {
        for (int i = 0; i < count; ++i) live[i] |= step[i];
    };
    fill(l.lastChar, s.lastChar);
    fill(l.currentKey, s.currentKey);
    // The string is taken whole or not at all. Its length needs no copy, because both records
    // share keyboardStringLength.
    if (l.keyboardString[0] == 0) std::memcpy(l.keyboardString, s.keyboardString, sizeof l.keyboardString);
    fill(l.lastKey, s.lastKey);
    fill(l.mouseButton, s.mouseButton[0]);
    fill(l.mouseLastButton, s.mouseLastButton[0]);
    join(l.keyDown, s.keyDown, kIOKeyCount);
    join(l.keyPressed, s.keyPressed, kIOKeyCount);
    join(l.keyReleased, s.keyReleased, kIOKeyCount);
    join(l.buttonDown, s.buttonDown[0], kIOMouseButtons);
    join(l.buttonPressed, s.buttonPressed[0], kIOMouseButtons);
    join(l.buttonReleased, s.buttonReleased[0], kIOMouseButtons);
    fill(l.wheelUp, s.wheelUp[0]);
    fill(l.wheelDown, s.wheelDown[0]);
}

// Both records are cleared, otherwise the next update would copy the live button state back into
// the step. Devices 1 to 9 keep their state.
void ClearDeviceZero(IOState& s, IOLiveState& l) {
    s.mouseButton[0] = s.mouseLastButton[0] = 0;
    l.mouseButton = l.mouseLastButton = 0;
    s.wheelUp[0] = s.wheelDown[0] = 0;
    l.wheelUp = l.wheelDown = 0;
    std::memset(s.buttonDown[0], 0, kIOMouseButtons);
    std::memset(s.buttonPressed[0], 0, kIOMouseButtons);
    std::memset(s.buttonReleased[0], 0, kIOMouseButtons);
    std::memset(l.buttonDown, 0, sizeof l.buttonDown);
    std::memset(l.buttonPressed, 0, sizeof l.buttonPressed);
    std::memset(l.buttonReleased, 0, sizeof l.buttonReleased);
}

}  // namespace

// ---- the step ----

void IO_SnapshotPointers() { std::memcpy(g_IOState.pointerSnapshot, g_PointerRecords, sizeof g_PointerRecords); }

// Held state and current values are copied over, while pressed and released flags are merged. The
// copy-back has to come first, before these copies overwrite what the game set.
void IO_UpdateFromMessages() {
    IOState& s = g_IOState;
    IOLiveState& l = g_IOLiveState;
    if (s.copyBack) {
        CopyStepToLive();
        s.copyBack = false;
    }
    // The cursor's screen position only feeds the input recorder; the
    // window layer has no screen position to give, so the client one stands in.
    s.cursorScreenX = l.mouseX;
    s.cursorScreenY = l.mouseY;
    // Pointer 0 gets the position here because IO_OnMouseMove writes only the live mouse
    // coordinates; the next IO_SnapshotPointers passes it on to the virtual keys.
    s.mouseX = s.windowX[0] = g_PointerRecords[0].x = l.mouseX;
    s.mouseY = s.windowY[0] = g_PointerRecords[0].y = l.mouseY;
    s.lastChar = l.lastChar;
    std::memcpy(s.keyboardString, l.keyboardString, sizeof s.keyboardString);
    s.currentKey = l.currentKey;
    std::memcpy(s.keyDown, l.keyDown, sizeof s.keyDown);
    s.lastKey = l.lastKey;
    // Set, never cleared here: what the step already holds stays.
    for (int k = 0; k < kIOKeyCount; ++k) {
        if (l.keyPressed[k]) s.keyPressed[k] = 1;
        if (l.keyReleased[k]) s.keyReleased[k] = 1;
    }
    s.mouseButton[0] = l.mouseButton;
    s.mouseLastButton[0] = l.mouseLastButton;
    std::memcpy(s.buttonDown[0], l.buttonDown, kIOMouseButtons);
    s.wheelUp[0] = l.wheelUp;
    s.wheelDown[0] = l.wheelDown;
    for (int b = 0; b < kIOMouseButtons; ++b) {
        if (l.buttonPressed[b]) s.buttonPressed[0][b] = 1;
        if (l.buttonReleased[b]) s.buttonReleased[0][b] = 1;
    }
    // The live pressed, released and wheel flags are used up once merged; left set, they would be
    // reported again in the next step. The down flags stay, since only an up message or a clear
    // ends them.
    std::memset(l.keyPressed, 0, sizeof l.keyPressed);
    std::memset(l.keyReleased, 0, sizeof l.keyReleased);
    l.wheelUp = l.wheelDown = 0;
    std::memset(l.buttonPressed, 0, sizeof l.buttonPressed);
    std::memset(l.buttonReleased, 0, sizeof l.buttonReleased);
}

// The pressed, released and wheel flags of all devices start each step at zero. The down flags are
// left alone here; for keys and device 0 the live copy replaces them.
void IO_StepUpdate() {
    IOState& s = g_IOState;
    std::memset(s.keyPressed, 0, sizeof s.keyPressed);
    std::memset(s.keyReleased, 0, sizeof s.keyReleased);
    std::memset(s.wheelUp, 0, sizeof s.wheelUp);
    std::memset(s.wheelDown, 0, sizeof s.wheelDown);
    std::memset(s.buttonPressed, 0, sizeof s.buttonPressed);
    std::memset(s.buttonReleased, 0, sizeof s.buttonReleased);
    // A played-back run takes no input of its own at all.
    if (IO_PlaybackOn()) {
        IO_PlaybackStep();
        return;
    }
    // The order matters: the live copy overwrites keyDown, so the virtual keys must set their
    // flags after it, and the recording comes last so that the step record already holds them.
    IO_UpdateFromMessages();
    Gamepad_Poll();
    IO_VirtualKeyHitTest();
    IO_RecordStep();
}

// Zeroing the first unit is enough to empty a string, as reading stops at the first zero, but the
// shared length must go to 0 with it or typing would continue at the old position.
void IO_Clear() {
    g_IOState.keyboardString[0] = 0;
    g_IOLiveState.keyboardString[0] = 0;
    g_IOState.keyboardStringLength = 0;
    IO_ClearKeys();
    ClearDeviceZero(g_IOState, g_IOLiveState);
}

// ---- handlers ----

void IO_OnKeyDown(int32_t code, bool repeat) {
    int32_t key = MappedKey(code);
    if (key < 0) return;
    IOLiveState& l = g_IOLiveState;
    // Remembers the key that was current, so that IO_OnKeyUp can return to it.
    if (l.currentKey != l.previousKey) l.previousKey = l.currentKey;
    l.lastKey = key;
    l.currentKey = key;
    // Auto-repeat messages, and a second down without an up between them, keep the key held
    // without reporting a new press.
    if (!l.keyDown[key] && !repeat) l.keyPressed[key] = 1;
    l.keyDown[key] = 1;
}

void IO_OnKeyUp(int32_t code) {
    int32_t key = MappedKey(code);
    if (key < 0) return;
    IOLiveState& l = g_IOLiveState;
    if (key == l.currentKey) {
        // Fall back to the key that was held before this one.
        bool previousHeld = ValidKey(l.previousKey) && l.keyDown[l.previousKey];
        // keyDown of the released key is still set at this point, so the comparison with key is
        // needed to keep a released key from becoming current again.
        l.currentKey = previousHeld && l.previousKey != key ? l.previousKey : 0;
    }
    l.keyDown[key] = 0;
    // keyPressed is left as it is: a key tapped between two steps shows as pressed and released in
    // the same step, and not as down.
    l.keyReleased[key] = 1;
}

// The characters go into the live string, but the length lives in the step record and changes at
// once, before the next update copies the text.
void IO_OnChar(char16_t unit) {
    IOLiveState& l = g_IOLiveState;
    int32_t& length = g_IOState.keyboardStringLength;
    l.lastChar = unit;
    if (length >= kIOKeyboardStringTyped) {
        // A full string starts over from its last unit.
        l.keyboardString[0] = l.keyboardString[length - 1];
        // At 1023 units, unit 1022 moves to the front and the length becomes 1; a letter typed now
        // makes it 2.
        length = 1;
        l.keyboardString[1] = 0;
    }
    // Code 8 is backspace. On an empty string it falls through to the control-character test
    // below, which drops it.
    if (unit == 8 && length > 0) {
        --length;
        l.keyboardString[length] = 0;
        return;
    }
    // Control characters such as 13 for Enter still reach lastChar, but not the string.
    if (unit < 32) return;
    l.keyboardString[length++] = unit;
    l.keyboardString[length] = 0;
}

void IO_OnMouseDown(int32_t button, int32_t x, int32_t y) {
    if (!ValidButton(button)) return;
    IOLiveState& l = g_IOLiveState;
    l.mouseButton = button;
    l.mouseLastButton = button;
    // Only the change from up to down counts as a press; a repeated down message adds none.
    if (!l.buttonDown[button - 1]) l.buttonPressed[button - 1] = 1;
    l.buttonDown[button - 1] = 1;
    // The left button doubles as pointer 0, which is how the mouse can operate the on-screen
    // virtual keys.
    if (button == 1) g_PointerRecords[0] = {kPointerDown | 3u, x, y};
}

void IO_OnMouseUp(int32_t button, int32_t x, int32_t y) {
    if (!ValidButton(button)) return;
    IOLiveState& l = g_IOLiveState;
    l.mouseButton = 0;
    // A click between two steps shows as released only.
    l.buttonDown[button - 1] = 0;
    l.buttonPressed[button - 1] = 0;
    l.buttonReleased[button - 1] = 1;
    if (button == 1) g_PointerRecords[0] = {0, x, y};
}

void IO_OnMouseMove(int32_t x, int32_t y) {
    g_IOLiveState.mouseX = x;
    g_IOLiveState.mouseY = y;
}

// A flag and not a count: three notches between two steps are reported as one.
bool IO_OnWheelUp() {
    g_IOLiveState.wheelUp = 1;
    return true;
}

bool IO_OnWheelDown() {
    g_IOLiveState.wheelDown = 1;
    return true;
}

// ---- accessors ----

int32_t IO_GetCurrentKey() { return g_IOState.currentKey; }
int32_t IO_GetLastKey() { return g_IOState.lastKey; }

// Writes the step record alone, so the next update replaces the value with the live key. Before
// the first step the copy-back carries it over, unless a live key is already set.
void IO_SetCurrentKey(int32_t key) {
    if (ValidKey(key)) g_IOState.currentKey = key;
}

// Also drops the live current key, so the current key reads 0 from the next update on unless
// another key goes down first.
void IO_SetLastKey(int32_t key) {
    g_IOState.lastKey = key;
    g_IOLiveState.lastKey = key;
    g_IOLiveState.currentKey = 0;
}

char16_t IO_GetLastChar() { return g_IOState.lastChar; }

void IO_SetLastChar(int32_t code) {
    // The code is one byte; bytes from 128 up stand for themselves (Latin-1).
    char16_t unit = char16_t(code & 0xFF);
    g_IOState.lastChar = unit;
    g_IOLiveState.lastChar = unit;
}

const char* IO_GetKeyboardString() {
    // A 16-bit unit takes at most three bytes in UTF-8, so a full string of 1024 units needs 3072
    // bytes and the terminator.
    static char text[3 * kIOKeyboardStringUnits + 1];
    char* out = text;
    for (int i = 0; i < kIOKeyboardStringUnits && g_IOState.keyboardString[i] != 0; ++i)
        UTF8_EncodeChar(&out, g_IOState.keyboardString[i]);
    *out = 0;
    return text;
}

// A null pointer empties the string. Both records are written, or the next update would bring the
// old text back.
void IO_SetKeyboardString(const char* utf8) {
    IOState& s = g_IOState;
    int32_t count = 0;
    if (utf8 != nullptr) {
        int32_t length = UTF8_Length(utf8);
        // Text is cut at 1024 units to leave room for the terminator. That is above the typing
        // limit of 1023, so the next character typed restarts the string from its last unit.
        count = length < kIOKeyboardStringUnits - 1 ? length : kIOKeyboardStringUnits - 1;
        const char* cursor = utf8;
        for (int32_t i = 0; i < count; ++i) s.keyboardString[i] = UTF8_DecodeChar(&cursor);
    }
    s.keyboardString[count] = 0;
    s.keyboardStringLength = count;
    std::memcpy(g_IOLiveState.keyboardString, s.keyboardString, sizeof s.keyboardString);
}

bool IO_KeyDown(int32_t key) { return ValidKey(key) && g_IOState.keyDown[key]; }
bool IO_KeyPressed(int32_t key) { return ValidKey(key) && g_IOState.keyPressed[key]; }
bool IO_KeyReleased(int32_t key) { return ValidKey(key) && g_IOState.keyReleased[key]; }

// Clearing the live flags too keeps the next update from restoring the key; it reads as up until
// another down message arrives.
void IO_ClearKey(int32_t key) {
    if (!ValidKey(key)) return;
    g_IOState.keyDown[key] = g_IOState.keyPressed[key] = g_IOState.keyReleased[key] = 0;
    g_IOLiveState.keyDown[key] = g_IOLiveState.keyPressed[key] = g_IOLiveState.keyReleased[key] = 0;
}

// previousKey is not reset, but IO_OnKeyUp falls back on it only while its keyDown flag is set,
// and those flags are cleared here.
void IO_ClearKeys() {
    IOState& s = g_IOState;
    IOLiveState& l = g_IOLiveState;
    s.currentKey = s.lastKey = 0;
    s.lastChar = 0;
    l.currentKey = l.lastKey = 0;
    l.lastChar = 0;
    for (uint8_t* flags : {s.keyDown, s.keyPressed, s.keyReleased, l.keyDown, l.keyPressed, l.keyReleased})
        std::memset(flags, 0, kIOKeyCount);
}

int32_t IO_GetKeyMap(int32_t key) { return ValidKey(key) ? g_IOState.keyMap[key] : key; }

// Any code is stored; one outside 0 to 255 silences the key. IO_GetKeyMap returns an out-of-range
// key unchanged.
void IO_SetKeyMap(int32_t key, int32_t code) {
    if (ValidKey(key)) g_IOState.keyMap[key] = code;
}

void IO_ResetKeyMap() {
    for (int k = 0; k < kIOKeyCount; ++k) g_IOState.keyMap[k] = k;
}

int32_t IO_GetMouseButton(int32_t device) { return ValidDevice(device) ? g_IOState.mouseButton[device] : 0; }
int32_t IO_GetMouseLastButton(int32_t device) { return ValidDevice(device) ? g_IOState.mouseLastButton[device] : 0; }

// Button 0 is refused, so this cannot reset the value. On device 0 the next update replaces it
// with the live button.
void IO_SetMouseButton(int32_t button, int32_t device) {
    if (ValidButton(button) && ValidDevice(device)) g_IOState.mouseButton[device] = button;
}

void IO_SetMouseLastButton(int32_t button, int32_t device) {
    if (ValidButton(button) && ValidDevice(device)) g_IOState.mouseLastButton[device] = button;
}

bool IO_MouseButtonDown(int32_t button, int32_t device) {
    return ValidButton(button) && ValidDevice(device) && g_IOState.buttonDown[device][button - 1];
}
bool IO_MouseButtonPressed(int32_t button, int32_t device) {
    return ValidButton(button) && ValidDevice(device) && g_IOState.buttonPressed[device][button - 1];
}
bool IO_MouseButtonReleased(int32_t button, int32_t device) {
    return ValidButton(button) && ValidDevice(device) && g_IOState.buttonReleased[device][button - 1];
}
bool IO_MouseWheelUp(int32_t device) { return ValidDevice(device) && g_IOState.wheelUp[device]; }
bool IO_MouseWheelDown(int32_t device) { return ValidDevice(device) && g_IOState.wheelDown[device]; }

void IO_ClearMouseButton(int32_t button, int32_t device) {
    if (!ValidButton(button) || !ValidDevice(device)) return;
    IOState& s = g_IOState;
    s.buttonDown[device][button - 1] = s.buttonPressed[device][button - 1] = s.buttonReleased[device][button - 1] = 0;
    // The live record covers device 0 only, so other devices have no second copy to clear.
    if (device != 0) return;
    IOLiveState& l = g_IOLiveState;
    l.buttonDown[button - 1] = l.buttonPressed[button - 1] = l.buttonReleased[button - 1] = 0;
}
