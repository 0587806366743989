// An event of an object (or a timeline moment): the code record that runs
// for one event type and subtype, and the numbering of the event types.
#pragma once

#include <cstdint>

#include "Files/Code/ScriptError.h"

class CCode;
class CInstance;

// The event rows of an object. Row 11 is loaded like the others, but no
// event list includes it and the runner raises nothing in it.
enum EventType : int32_t {
    EVENT_CREATE = 0,
    EVENT_DESTROY = 1,
    EVENT_ALARM = 2,
    EVENT_STEP = 3,
    EVENT_COLLISION = 4,  // subtype: the other object's index
    EVENT_KEYBOARD = 5,
    EVENT_MOUSE = 6,
    EVENT_OTHER = 7,
    EVENT_DRAW = 8,
    EVENT_KEYPRESS = 9,
    EVENT_KEYRELEASE = 10,
    EVENT_ROW11 = 11,
};
// The event type timeline moments run with.
constexpr int32_t EVENT_TIMELINE_MOMENT = SCRIPT_ERROR_EVENT_TIMELINE;

// Whether the running action works relative to the instance (the builtin
// variable argument_relative and the drag-and-drop actions read it).
extern bool g_ArgumentRelative;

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
    // Events arrive compiled.
    bool Compile() { return true; }
    void Clear() {}
    // Runs the code with self and other. An event's actions start out
    // absolute: the relative flag is clear while it runs and restored after.
    // An event disposed of while it runs is deleted when its last run ends.
    bool Execute(CInstance* self, CInstance* other);
    bool Running() const { return m_running > 0; }

    CCode* code = nullptr;
    const char* text = nullptr;

private:
    friend void Event_Dispose(CEvent* event);

    int32_t m_running = 0;
    bool m_disposed = false;
};

// Deletes an event that its holder lets go of: now, or, while its code
// runs, when that run ends. An event's code can delete the very object
// that holds the event, and must not go on running out of freed memory.
void Event_Dispose(CEvent* event);
