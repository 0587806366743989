/*
 * Formats each printf-style message into a stack buffer, then appends it to one heap buffer that
 * grows as needed and stays NUL-terminated.
 */
#include "Files/Code/ErrStreamConsole.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Platform/MemoryManager.h"

namespace {
constexpr int32_t kInitialCapacity = 102400;
// One Output call formats at most this much; longer output is cut.
constexpr int32_t kScratchSize = 16 * 1024;
}  // namespace

TErrStreamConsole::TErrStreamConsole()
    : m_capacity(kInitialCapacity), m_length(0), m_text(static_cast<char*>(MEM_ALLOC_CLEAR(kInitialCapacity))) {}

TErrStreamConsole::~TErrStreamConsole() { MEM_FREE(m_text); }

void TErrStreamConsole::Output(const char* format, ...) {
    char scratch[kScratchSize];
    va_list args;
    va_start(args, format);
    int written = vsnprintf(scratch, sizeof scratch, format, args);
    va_end(args);
    if (written < 0) return;
    // vsnprintf returns the uncut length: a 20000-byte message gives written = 20000 but leaves
    // 16383 bytes in scratch, so the stored text is measured instead.
    int32_t add = static_cast<int32_t>(strlen(scratch));
    if (m_length + add + 2 > m_capacity) {
        m_capacity += add + 1024;
        m_text = static_cast<char*>(MEM_REALLOC(m_text, m_capacity));
    }
    // The extra byte is the NUL; m_length leaves it out, so the next call overwrites it.
    memcpy(m_text + m_length, scratch, add + 1);
    m_length += add;
}
