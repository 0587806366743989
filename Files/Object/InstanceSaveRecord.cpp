/*
 * Turns saved-game fields into typed buffer reads and writes, carrying numbers as reals in an
 * RValue. A double holds any 32-bit integer or float exactly, so one pair of helpers serves all
 * the number types. On the reading side a single flag records failure and is never set back.
 */
#include "Files/Object/InstanceSaveRecord.h"

#include <cstring>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/RValue.h"
#include "Platform/MemoryManager.h"

namespace {

// What IBuffer::WriteString stores for a missing text.
constexpr char kMissingText[] = {4, 0};

void WriteNumber(IBuffer* buffer, int32_t type, double value) {
    RValue v;
    RValue_InitReal(&v, value);
    buffer->Write(type, &v);
}

}  // namespace

void SaveWriter::S32(int32_t value) { WriteNumber(m_buffer, buffer_s32, value); }
void SaveWriter::U32(uint32_t value) { WriteNumber(m_buffer, buffer_u32, value); }
void SaveWriter::F32(float value) { WriteNumber(m_buffer, buffer_f32, value); }
void SaveWriter::F64(double value) { WriteNumber(m_buffer, buffer_f64, value); }
void SaveWriter::Text(const char* text) { m_buffer->WriteString(text); }

double SaveReader::ReadNumber(int32_t type) {
    if (!m_ok) return 0;
    RValue v;
    RValue_InitReal(&v, 0);
    // A read the buffer reports as good is still refused if it ended beyond the used size.
    if (m_buffer->Read(type, &v) != BUFFER_OK || m_buffer->m_Position > m_buffer->m_UsedSize) m_ok = false;
    double value = m_ok ? v.val.real : 0;
    RValue_Free(&v);
    return value;
}

int32_t SaveReader::S32() { return static_cast<int32_t>(ReadNumber(buffer_s32)); }
// Through a 64-bit integer, keeping the low 32 bits.
uint32_t SaveReader::U32() { return static_cast<uint32_t>(static_cast<int64_t>(ReadNumber(buffer_u32))); }
float SaveReader::F32() { return static_cast<float>(ReadNumber(buffer_f32)); }
double SaveReader::F64() { return ReadNumber(buffer_f64); }

char* SaveReader::Text() {
    if (!m_ok) return nullptr;
    char* text = m_buffer->ReadString();
    // A text with no zero byte before the end of the data was cut short.
    if (!text || m_buffer->m_Position > m_buffer->m_UsedSize) {
        MEM_FREE(text);
        m_ok = false;
        return nullptr;
    }
    // The marker gives null without failing the reader, so callers tell it from a failure by Ok().
    if (std::strcmp(text, kMissingText) == 0) {
        MEM_FREE(text);
        return nullptr;
    }
    return text;
}

int32_t SaveReader::Count(int32_t minBytes) {
    int32_t n = S32();
    if (!m_ok) return 0;
    // Dividing avoids an overflow that n * minBytes could cause: 10 bytes left at 4 each allow 2.
    if (n < 0 || (minBytes > 0 && n > Remaining() / minBytes)) {
        m_ok = false;
        return 0;
    }
    return n;
}

void SaveReader::Check(bool ok) {
    if (!ok || m_buffer->m_Position > m_buffer->m_UsedSize) m_ok = false;
}

// Tests the position as well, because code using Buffer() can move it without calling Check.
bool SaveReader::Ok() const { return m_ok && m_buffer->m_Position <= m_buffer->m_UsedSize; }

int32_t SaveReader::Remaining() const {
    int32_t left = m_buffer->m_UsedSize - m_buffer->m_Position;
    return left > 0 ? left : 0;
}
