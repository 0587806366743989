#include "Files/IO/InputRecord.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/IO/IO_Main.h"
#include "Files/Run/RunnerFlags.h"

namespace {

FILE* s_file = nullptr;
bool s_playback = false;
bool s_ended = false;

// One record in the file's layout, field by field in the order of the file.
class RecordBytes {
public:
    explicit RecordBytes(uint8_t* bytes) : m_Bytes(bytes) {}
    void Bytes(void* field, size_t size, bool write) {
        if (write) std::memcpy(m_Bytes + m_At, field, size);
        else std::memcpy(field, m_Bytes + m_At, size);
        m_At += size;
    }
    void Int(int32_t* field, bool write) {
        uint8_t* p = m_Bytes + m_At;
        if (write) {
            uint32_t v = uint32_t(*field);
            for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
        } else {
            uint32_t v = 0;
            for (int i = 0; i < 4; ++i) v |= uint32_t(p[i]) << (8 * i);
            *field = int32_t(v);
        }
        m_At += 4;
    }
    void Unit(char16_t* field, bool write) {
        uint8_t* p = m_Bytes + m_At;
        if (write) {
            p[0] = uint8_t(*field);
            p[1] = uint8_t(*field >> 8);
        } else {
            *field = char16_t(p[0] | (p[1] << 8));
        }
        m_At += 2;
    }
    size_t Size() const { return m_At; }

private:
    uint8_t* m_Bytes;
    size_t m_At = 0;
};

// Flags are 0 or 1 in the file; whatever else a file holds reads as set.
void NormaliseFlags(uint8_t* flags, size_t count) {
    for (size_t i = 0; i < count; ++i) flags[i] = flags[i] ? 1 : 0;
}

void Transfer(uint8_t* bytes, bool write) {
    IOState& s = g_IOState;
    RecordBytes r(bytes);
    r.Unit(&s.lastChar, write);
    for (char16_t& unit : s.keyboardString) r.Unit(&unit, write);
    r.Int(&s.lastKey, write);
    r.Int(&s.currentKey, write);
    r.Bytes(s.keyDown, sizeof s.keyDown, write);
    r.Bytes(s.keyReleased, sizeof s.keyReleased, write);
    r.Bytes(s.keyPressed, sizeof s.keyPressed, write);
    for (int32_t& b : s.mouseLastButton) r.Int(&b, write);
    for (int32_t& b : s.mouseButton) r.Int(&b, write);
    r.Bytes(s.buttonDown, sizeof s.buttonDown, write);
    r.Bytes(s.buttonReleased, sizeof s.buttonReleased, write);
    r.Bytes(s.buttonPressed, sizeof s.buttonPressed, write);
    r.Bytes(s.wheelUp, sizeof s.wheelUp, write);
    r.Bytes(s.wheelDown, sizeof s.wheelDown, write);
    r.Int(&s.cursorScreenX, write);
    r.Int(&s.cursorScreenY, write);
    r.Int(&s.mouseX, write);
    r.Int(&s.mouseY, write);
    static_assert(sizeof(IOState::keyboardString) == 2050);
    if (write) return;
    // A file can hold anything: the keyboard string always ends inside its buffer.
    s.keyboardString[kIOKeyboardStringUnits - 1] = 0;
    NormaliseFlags(s.keyDown, sizeof s.keyDown);
    NormaliseFlags(s.keyReleased, sizeof s.keyReleased);
    NormaliseFlags(s.keyPressed, sizeof s.keyPressed);
    NormaliseFlags(&s.buttonDown[0][0], sizeof s.buttonDown);
    NormaliseFlags(&s.buttonReleased[0][0], sizeof s.buttonReleased);
    NormaliseFlags(&s.buttonPressed[0][0], sizeof s.buttonPressed);
    NormaliseFlags(s.wheelUp, sizeof s.wheelUp);
    NormaliseFlags(s.wheelDown, sizeof s.wheelDown);
}

}  // namespace

void IO_RecordOpen() {
    IO_RecordClose();
    if (!(g_InputRecording || g_InputPlayback) || !g_InputFileName) return;
    if (g_InputPlayback) g_InputRecording = false;
    s_playback = g_InputPlayback;
    s_ended = false;
    s_file = std::fopen(g_InputFileName, s_playback ? "rb" : "w+b");
    if (!s_file) {
        // The run goes on (a played-back one with no input at all); the
        // person who asked for the file learns why nothing was recorded or played.
        char line[4200];
        std::snprintf(line, sizeof line, "Cannot open the %s file %s: %s", s_playback ? "playback" : "record",
                      g_InputFileName, std::strerror(errno));
        g_ErrorConsole.Output("%s\n", line);
        if (g_Headless) Console_ReportFailure(line);
        return;
    }
    // Unbuffered: a crash loses at most the step being written.
    std::setvbuf(s_file, nullptr, _IONBF, 0);
}

void IO_RecordClose() {
    if (s_file) std::fclose(s_file);
    s_file = nullptr;
}

bool IO_PlaybackOn() { return g_InputPlayback; }

void IO_RecordStep() {
    if (!s_file || s_playback) return;
    uint8_t bytes[kInputRecordStepSize];
    Transfer(bytes, true);
    std::fwrite(bytes, 1, sizeof bytes, s_file);
    std::fflush(s_file);
}

void IO_PlaybackStep() {
    if (!s_file || !s_playback || s_ended) return;
    uint8_t bytes[kInputRecordStepSize];
    // A record cut short is the end of the file: nothing of it is used.
    if (std::fread(bytes, 1, sizeof bytes, s_file) != sizeof bytes) {
        s_ended = true;
        return;
    }
    Transfer(bytes, false);
    // The recorded mouse is where the window's pointer is: mouse_x and
    // mouse_y, the window mouse builtins and the mouse events read it there.
    g_IOState.windowX[0] = g_IOState.mouseX;
    g_IOState.windowY[0] = g_IOState.mouseY;
}
