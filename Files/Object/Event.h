// An event of an object: the code record that runs for one event type and
// subtype. Dispatch belongs to the event subsystem; this is the record the
// object table loads.
#pragma once

#include <cstdint>

class CCode;

class CEvent {
public:
    CEvent() = default;
    virtual ~CEvent();
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    // From the code index of an event entry's first action; without
    // bytecode in the package the event stays absent.
    void Load(int32_t codeIndex);
    // Present once loaded with code.
    bool Present() const { return text != nullptr; }

    CCode* code = nullptr;
    const char* text = nullptr;
};
