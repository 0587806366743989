// A console that collects its output in memory: error reports are built
// piece by piece through it and then shown as one text.
#pragma once

#include <cstdint>

#include "Files/Base/Console.h"

class TErrStreamConsole : public tagIConsole {
public:
    TErrStreamConsole();
    TErrStreamConsole(const TErrStreamConsole&) = delete;
    TErrStreamConsole& operator=(const TErrStreamConsole&) = delete;
    ~TErrStreamConsole() override;
    bool IsErrorStream() override { return true; }
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));

    const char* Text() const { return m_text; }

private:
    int32_t m_capacity;
    int32_t m_length;
    char* m_text;
};
