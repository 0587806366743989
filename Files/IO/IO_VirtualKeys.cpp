// On-screen virtual keys: the slot table, the buttons of options.ini, the
// per-step hit test against the pointer snapshot, and their saved-game block.
// Also the input state's start and end, which own the table.
#include <cstdio>
#include <cstring>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Constants.h"
#include "Files/Code/RealTruncate.h"
#include "Files/IO/Gamepad_Class.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/InputRecord.h"
#include "Files/IO/Joystick.h"
#include "Files/IO/IniFile.h"
#include "Platform/MemoryManager.h"

// Lets screen areas act as keys or mouse buttons. The table of 128 slots is filled from
// options.ini, by callers of IO_AllocVirtualKey or from a saved game, and a slot counts as taken
// while its flags are not 0. Once per step IO_VirtualKeyHitTest maps the pointers that are down
// into GUI coordinates, finds the slots under them and compares these with the hits of the
// previous step to set pressed, down and released flags in the step record. IO_Init creates the
// table and IO_Shutdown frees it; outside that span the functions here meet a null table.
VirtualKey* g_VirtualKeys = nullptr;

namespace {

// IO_LoadState accepts this exact number only, so a block with a different field order or count
// needs another one.
constexpr int32_t kSaveVersion = 851;
float s_windowToGui[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// One bit per slot: slot 37 is bit 5 of word 1.
bool Hit(const uint32_t* set, int slot) { return (set[slot / 32] >> (slot % 32)) & 1u; }

// A builtin constant's value, found without regard to case; 0 for a name
// that is no constant.
int32_t ConstantValue(const char* name) {
    const RValue* value = Code_Constant_Find(name);
    return value ? Real_TruncateToInt32(RValue_ToReal(value)) : 0;
}

// "VK_" names are looked up, and other text stands for its first byte, so "A" gives 65. An "MB_"
// name or leading blank gives 0, which leaves the slot to its mouse button.
int32_t KeyCodeOf(const char* value) {
    if (value == nullptr || value[0] == 0) return 0;
    if (std::strncmp(value, "VK_", 3) == 0) return ConstantValue(value);
    if (std::strncmp(value, "MB_", 3) == 0 || value[0] == ' ' || value[0] == '\t') return 0;
    return static_cast<unsigned char>(value[0]);
}

int32_t ButtonOf(const char* value) {
    if (value == nullptr || std::strncmp(value, "MB_", 3) != 0) return 0;
    return ConstantValue(value);
}

void WriteInt(IBuffer* buffer, int32_t type, int32_t value) {
    RValue v;
    RValue_InitReal(&v, value);
    buffer->Write(type, &v);
}

// A failed read stores 0 and returns false. The value is freed on both paths, since a read may
// have left something in it to release.
bool ReadInt(IBuffer* buffer, int32_t type, int32_t* out) {
    RValue v;
    RValue_InitUndefined(&v);
    bool ok = buffer->Read(type, &v) == BUFFER_OK;
    *out = ok ? Real_TruncateToInt32(RValue_ToReal(&v)) : 0;
    RValue_Free(&v);
    return ok;
}

}  // namespace

void IO_Init() {
    std::memset(g_IOState.pointerSnapshot, 0, sizeof g_IOState.pointerSnapshot);
    std::memset(g_PointerRecords, 0, sizeof g_PointerRecords);
    IO_Clear();
    IO_ResetKeyMap();
    std::memset(g_IOState.virtualKeyHits, 0, sizeof g_IOState.virtualKeyHits);
    // Makes the first update carry over what the game sets between now and then. It follows
    // IO_Clear, so nothing older is carried.
    g_IOState.copyBack = true;
    if (g_VirtualKeys == nullptr)
        g_VirtualKeys = static_cast<VirtualKey*>(MEM_ALLOC_CLEAR(sizeof(VirtualKey) * kIOVirtualKeys));
    // The loop also serves a second call, where the table already exists and still holds old
    // slots.
    for (int i = 0; i < kIOVirtualKeys; ++i) {
        g_VirtualKeys[i] = VirtualKey{};
        g_VirtualKeys[i].slot = int16_t(i);
    }
    IO_RecordOpen();
    Joystick_Reset();
}

void IO_Shutdown() {
    IO_RecordClose();
    Gamepad_Shutdown();
    MEM_FREE(g_VirtualKeys);
    // The null pointer is what the other functions test to see that the table is gone.
    g_VirtualKeys = nullptr;
}

// Returns the first free slot without claiming it: until the caller sets flags, the next call
// returns the same one. Its other fields may hold values from earlier use. Null means no table or
// a full one.
VirtualKey* IO_AllocVirtualKey() {
    if (g_VirtualKeys == nullptr) return nullptr;
    for (int i = 0; i < kIOVirtualKeys; ++i)
        if (g_VirtualKeys[i].flags == 0) return &g_VirtualKeys[i];
    return nullptr;
}

void IO_FreeVirtualKey(int32_t slot) {
    if (g_VirtualKeys != nullptr && slot >= 0 && slot < kIOVirtualKeys) g_VirtualKeys[slot].flags = 0;
}

void IO_ResetVirtualKeys() {
    if (g_VirtualKeys == nullptr) return;
    for (int i = 0; i < kIOVirtualKeys; ++i) g_VirtualKeys[i].flags = 0;
}

void IO_LoadVirtualButtons(const CIniFile* options) {
    if (options == nullptr) return;
    // A missing section or key gives 0, and a negative count runs the loop no times.
    int32_t count = options->ReadInt("IO_VIRTUAL_BUTTONS", "NUM_BUTTONS", 0);
    for (int32_t i = 0; i < count; ++i) {
        VirtualKey* key = IO_AllocVirtualKey();
        if (key == nullptr) break;  // every further button would be skipped too
        char section[32];
        std::snprintf(section, sizeof section, "IO_BUTTON_%d", int(i));
        key->x = options->ReadInt(section, "X", 0);
        key->y = options->ReadInt(section, "Y", 0);
        key->width = options->ReadInt(section, "W", 0);
        key->height = options->ReadInt(section, "H", 0);
        key->u = options->ReadInt(section, "U", 0);
        key->v = options->ReadInt(section, "V", 0);
        // Wrapping sums: the file may hold any numbers.
        key->right = int32_t(uint32_t(key->x) + uint32_t(key->width));
        key->bottom = int32_t(uint32_t(key->y) + uint32_t(key->height));
        // The mask keeps the code within 0 to 255, the range of the key arrays.
        key->keyCode = KeyCodeOf(options->ReadString(section, "KEY", "")) & 0xFF;
        key->mouseButton = ButtonOf(options->ReadString(section, "BUTTON", "")) & 0xFF;
        // Set last, as this claims the slot for the button just read.
        key->flags = kVirtualKeyUsed;
    }
}

void IO_SetWindowToGuiMatrix(const float matrix[16]) { std::memcpy(s_windowToGui, matrix, sizeof s_windowToGui); }

void IO_VirtualKeyHitTest() {
    if (g_VirtualKeys == nullptr) return;
    uint32_t now[kIOVirtualKeys / 32] = {};
    const float* m = s_windowToGui;
    for (PointerRecord& p : g_IOState.pointerSnapshot) {
        if ((p.flags & kPointerDown) == 0) continue;
        // With m[0] = 2, m[12] = 10 and m[4] = 0, a pointer at x = 5 lands at 20.
        double gx = double(m[0]) * p.x + double(m[4]) * p.y + m[12];
        double gy = double(m[1]) * p.x + double(m[5]) * p.y + m[13];
        // Truncated toward zero; far-off points simply hit nothing.
        if (!(gx > -2e9 && gx < 2e9 && gy > -2e9 && gy < 2e9)) {
            // The negated test also catches NaN, for which every comparison is false. Converting
            // such values to int32_t would be undefined.
            p.flags = 0;
            continue;
        }
        int32_t ix = int32_t(gx), iy = int32_t(gy);
        for (int i = 0; i < kIOVirtualKeys; ++i) {
            const VirtualKey& k = g_VirtualKeys[i];
            // Left and top edges belong to the key, right and bottom do not: x = 10 with width 20
            // covers 10 to 29.
            if ((k.flags & kVirtualKeyUsed) && k.x <= ix && ix < k.right && k.y <= iy && iy < k.bottom)
                now[i / 32] |= 1u << (i % 32);
        }
        // The record is used up; it counts again once IO_SnapshotPointers copies it in anew.
        p.flags = 0;
    }
    IOState& s = g_IOState;
    for (int i = 0; i < kIOVirtualKeys; ++i) {
        const VirtualKey& k = g_VirtualKeys[i];
        if ((k.flags & kVirtualKeyUsed) == 0) continue;
        bool isHit = Hit(now, i), wasHit = Hit(s.virtualKeyHits, i);
        uint8_t *down, *pressed, *released;
        if (k.keyCode != 0) {
            // Codes from options.ini are already masked, but a saved game can hold any number, and
            // this one becomes an array index.
            if (k.keyCode < 1 || k.keyCode > 255) continue;
            down = &s.keyDown[k.keyCode];
            pressed = &s.keyPressed[k.keyCode];
            released = &s.keyReleased[k.keyCode];
        } else {
            if (k.mouseButton < 1 || k.mouseButton > kIOMouseButtons) continue;
            down = &s.buttonDown[0][k.mouseButton - 1];
            pressed = &s.buttonPressed[0][k.mouseButton - 1];
            released = &s.buttonReleased[0][k.mouseButton - 1];
        }
        // Only set, never cleared: a real key held at the same time keeps its state.
        if (isHit && !wasHit) *pressed = 1;
        if (isHit && wasHit) *down = 1;
        if (wasHit && !isHit) *released = 1;
    }
    std::memcpy(s.virtualKeyHits, now, sizeof now);
}

void IO_SaveState(IBuffer* buffer) {
    if (buffer == nullptr) return;
    WriteInt(buffer, buffer_s32, kSaveVersion);
    WriteInt(buffer, buffer_s32, kIOVirtualKeys);
    for (int i = 0; i < kIOVirtualKeys; ++i) {
        // Without a table, empty slots are written, so the block keeps the same size and layout.
        VirtualKey k = g_VirtualKeys ? g_VirtualKeys[i] : VirtualKey{0, int16_t(i), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        WriteInt(buffer, buffer_s16, k.flags);
        WriteInt(buffer, buffer_s16, k.slot);
        // This order, after flags and slot, is the one IO_LoadState expects in f[2] to f[11].
        for (int32_t value : {k.x, k.y, k.right, k.bottom, k.width, k.height, k.u, k.v, k.keyCode, k.mouseButton})
            WriteInt(buffer, buffer_s32, value);
    }
}

bool IO_LoadState(IBuffer* buffer) {
    if (buffer == nullptr || g_VirtualKeys == nullptr) return false;
    int32_t version = 0, count = 0;
    if (!ReadInt(buffer, buffer_s32, &version) || version != kSaveVersion) return false;
    if (!ReadInt(buffer, buffer_s32, &count) || count < 0) return false;
    // Read whole before anything changes, so a damaged block loses nothing;
    // slots past the table's 128 are read and dropped.
    VirtualKey loaded[kIOVirtualKeys];
    // Starting from the current table keeps the slot numbers, and also the slots beyond count when
    // the block holds fewer than 128.
    std::memcpy(loaded, g_VirtualKeys, sizeof loaded);
    for (int32_t i = 0; i < count; ++i) {
        int32_t f[12];
        for (int j = 0; j < 12; ++j)
            if (!ReadInt(buffer, j < 2 ? buffer_s16 : buffer_s32, &f[j])) return false;
        if (i >= kIOVirtualKeys) continue;
        VirtualKey& k = loaded[i];
        k.flags = uint16_t(f[0]);
        // The slot index is the slot's position, whatever the block says.
        k.x = f[2], k.y = f[3], k.right = f[4], k.bottom = f[5], k.width = f[6], k.height = f[7];
        k.u = f[8], k.v = f[9], k.keyCode = f[10], k.mouseButton = f[11];
    }
    std::memcpy(g_VirtualKeys, loaded, sizeof loaded);
    return true;
}
