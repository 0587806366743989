// Keyboard and mouse state. The window procedure's handlers write the
// message-side record (IOLiveState) whenever messages arrive; once per step
// IO_StepUpdate turns it into the step record (IOState) that keyboard and
// mouse events, the input variables and the input builtins read for the
// whole step. Also the key map, the keyboard string, the pointer records
// and the on-screen virtual keys. Main thread only; nothing allocates per
// message or per step.
#pragma once

#include <cstdint>

class CIniFile;
class IBuffer;

constexpr int kIOKeyCount = 256;
constexpr int kIOMouseDevices = 10;
constexpr int kIOMouseButtons = 3;           // 1 left, 2 right, 3 middle
constexpr int kIOKeyboardStringUnits = 1025; // with the terminating zero
constexpr int kIOKeyboardStringTyped = 1023; // typing never grows it further
constexpr int kIOPointerRecords = 128;
constexpr int kIOVirtualKeys = 128;
constexpr uint32_t kPointerDown = 0x80000000u;  // readers test this bit only

struct PointerRecord {
    uint32_t flags;
    int32_t x, y;  // window client position
};

struct IOState {
    uint8_t keyDown[kIOKeyCount];
    uint8_t keyPressed[kIOKeyCount];
    uint8_t keyReleased[kIOKeyCount];
    int32_t keyMap[kIOKeyCount];
    int32_t currentKey, lastKey;
    char16_t lastChar;
    char16_t keyboardString[kIOKeyboardStringUnits];
    int32_t keyboardStringLength;  // also the live string's length
    int32_t mouseButton[kIOMouseDevices], mouseLastButton[kIOMouseDevices];
    uint8_t buttonDown[kIOMouseDevices][kIOMouseButtons];
    uint8_t buttonPressed[kIOMouseDevices][kIOMouseButtons];
    uint8_t buttonReleased[kIOMouseDevices][kIOMouseButtons];
    uint8_t wheelUp[kIOMouseDevices], wheelDown[kIOMouseDevices];
    int32_t mouseX, mouseY;
    int32_t windowX[kIOMouseDevices], windowY[kIOMouseDevices];
    int32_t cursorScreenX, cursorScreenY;
    PointerRecord pointerSnapshot[kIOPointerRecords];
    uint32_t virtualKeyHits[kIOVirtualKeys / 32];  // hits of the previous step
    bool copyBack;
};

struct IOLiveState {
    uint8_t keyDown[kIOKeyCount];
    uint8_t keyPressed[kIOKeyCount];
    uint8_t keyReleased[kIOKeyCount];
    int32_t currentKey, previousKey, lastKey;
    char16_t lastChar;
    char16_t keyboardString[kIOKeyboardStringUnits];
    int32_t mouseButton, mouseLastButton;  // device 0 only
    uint8_t buttonDown[kIOMouseButtons], buttonPressed[kIOMouseButtons], buttonReleased[kIOMouseButtons];
    uint8_t wheelUp, wheelDown;
    int32_t mouseX, mouseY;
};

constexpr uint16_t kVirtualKeyUsed = 1;
constexpr uint16_t kVirtualKeyShown = 2;

struct VirtualKey {
    uint16_t flags;
    int16_t slot;
    int32_t x, y, right, bottom, width, height;
    int32_t u, v;          // saved with the game; nothing draws with them
    int32_t keyCode;       // not 0: acts as that key
    int32_t mouseButton;   // with key code 0: acts as that button of device 0
};

extern IOState g_IOState;
extern IOLiveState g_IOLiveState;
extern PointerRecord g_PointerRecords[kIOPointerRecords];
extern VirtualKey* g_VirtualKeys;  // null before IO_Init and after IO_Shutdown

// ---- life cycle and the step ----
void IO_Init();
void IO_Shutdown();
// The step's input stage: the live record (or the playback file), the
// gamepads, the virtual keys, then the recording.
void IO_StepUpdate();
void IO_UpdateFromMessages();
// The main loop's copy of the live pointer records before every frame.
void IO_SnapshotPointers();
// Empties keyboard and mouse (device 0) so that no key or button stays down
// across a dialog, an error message or the first room.
void IO_Clear();

// ---- handlers of the window procedure (they write the live record only) ----
void IO_OnKeyDown(int32_t code, bool repeat);
void IO_OnKeyUp(int32_t code);
void IO_OnChar(char16_t unit);
void IO_OnMouseDown(int32_t button, int32_t x, int32_t y);
void IO_OnMouseUp(int32_t button, int32_t x, int32_t y);
void IO_OnMouseMove(int32_t x, int32_t y);
bool IO_OnWheelUp();
bool IO_OnWheelDown();

// ---- the step state, for the input variables and builtins ----
int32_t IO_GetCurrentKey();
int32_t IO_GetLastKey();
void IO_SetCurrentKey(int32_t key);
void IO_SetLastKey(int32_t key);
char16_t IO_GetLastChar();
void IO_SetLastChar(int32_t code);
// UTF-8, in one buffer that the next call overwrites.
const char* IO_GetKeyboardString();
void IO_SetKeyboardString(const char* utf8);
bool IO_KeyDown(int32_t key);
bool IO_KeyPressed(int32_t key);
bool IO_KeyReleased(int32_t key);
void IO_ClearKey(int32_t key);
void IO_ClearKeys();
int32_t IO_GetKeyMap(int32_t key);
void IO_SetKeyMap(int32_t key, int32_t code);
void IO_ResetKeyMap();
int32_t IO_GetMouseButton(int32_t device);
int32_t IO_GetMouseLastButton(int32_t device);
void IO_SetMouseButton(int32_t button, int32_t device);
void IO_SetMouseLastButton(int32_t button, int32_t device);
bool IO_MouseButtonDown(int32_t button, int32_t device);
bool IO_MouseButtonPressed(int32_t button, int32_t device);
bool IO_MouseButtonReleased(int32_t button, int32_t device);
bool IO_MouseWheelUp(int32_t device);
bool IO_MouseWheelDown(int32_t device);
void IO_ClearMouseButton(int32_t button, int32_t device);

// ---- virtual keys ----
VirtualKey* IO_AllocVirtualKey();
void IO_FreeVirtualKey(int32_t slot);
void IO_ResetVirtualKeys();
// Section "IO_VIRTUAL_BUTTONS" of options.ini and its "IO_BUTTON_%d"
// sections; "VK_..." and "MB_..." values name builtin constants.
void IO_LoadVirtualButtons(const CIniFile* options);
// Window to GUI coordinates (row vectors: gx = m00·x + m10·y + m30); the
// GUI projection installs its inverse transform. Identity at start.
void IO_SetWindowToGuiMatrix(const float matrix[16]);
void IO_VirtualKeyHitTest();
// The saved-game block of the virtual keys; a load of another version
// answers false and changes nothing.
void IO_SaveState(IBuffer* buffer);
bool IO_LoadState(IBuffer* buffer);

// ---- mouse-button answers of the builtins (button codes: -1 any, 0 none,
// 1 left, 2 right, 3 middle) ----
double IO_CheckMouseButton(int32_t button, int32_t device);
double IO_CheckMouseButtonPressed(int32_t button, int32_t device);
double IO_CheckMouseButtonReleased(int32_t button, int32_t device);
