// The typed value stream of a saved game. Instance, room and game records
// are written through SaveWriter and read back through SaveReader, the one
// place where the bytes of a saved game (a file the player can edit) are
// checked: every read fails cleanly past the end of the data, a failure
// sticks, and counts are refused when the data left cannot hold them.
#pragma once

#include <cstdint>

class IBuffer;

class SaveWriter {
public:
    explicit SaveWriter(IBuffer* buffer) : m_buffer(buffer) {}
    void S32(int32_t value);
    void U32(uint32_t value);
    void F32(float value);
    void F64(double value);
    void Flag(bool value) { S32(value ? 1 : 0); }
    // A missing text is written as the buffer's missing-text marker.
    void Text(const char* text);
    IBuffer* Buffer() const { return m_buffer; }

private:
    IBuffer* m_buffer;
};

class SaveReader {
public:
    // Reads from the buffer's position; the data ends at its used size.
    explicit SaveReader(IBuffer* buffer) : m_buffer(buffer) {}

    // Each read gives 0 (an empty or null text) once the reader has failed.
    int32_t S32();
    uint32_t U32();
    float F32();
    double F64();
    bool Flag() { return S32() != 0; }
    // A new manager copy of the text, or null for the missing-text marker;
    // the text must end within the data.
    char* Text();
    // A count of records of at least minBytes each: refused (the reader
    // fails) when negative or when the data left cannot hold that many.
    int32_t Count(int32_t minBytes);

    // Other readers that take the buffer itself (values, variable lists)
    // report through these.
    IBuffer* Buffer() const { return m_buffer; }
    void Check(bool ok);
    void Fail() { m_ok = false; }

    bool Ok() const;
    int32_t Remaining() const;

private:
    double ReadNumber(int32_t type);
    IBuffer* m_buffer;
    bool m_ok = true;
};
