/*
 * Turns event type and subtype numbers into readable text, and fills an error report's location
 * from the running event. Event_GetName picks the wording by type and takes the subtype's part
 * from the key, mouse, other or async lookup, which search fixed tables; keys in regular ranges
 * are formatted instead. The texts made here are constant strings or lie in two static buffers, so
 * a caller frees nothing and must copy a formatted text it wants to keep past the next call.
 */
#include "Files/Object/EventNames.h"

#include <cstdio>

#include "Files/Code/ScriptError.h"
#include "Files/Object/Event.h"
#include "Files/Object/EventPerform.h"
#include "Files/Object/Object.h"
#include "Files/timeline/TimeLineTable.h"

namespace {

constexpr const char* kUnknown = "<unknown>";
// Answers for a whole type that has no case, while kUnknown fills in for a subtype within a known
// type, as in "Mouse Event for <unknown>".
constexpr const char* kUnknownEvent = "<Unknown Event>";
// Other subtypes from here on are the asynchronous events.
constexpr int32_t kFirstAsync = 60;

char g_LongName[512];
// Kept apart from g_LongName because Event_GetName has a key name written here and then reads it
// while formatting the long text. With one shared buffer snprintf would read the memory it is
// writing, which is undefined.
char g_KeyName[64];

struct Named {
    int32_t code;
    const char* name;
};

// N is deduced from the array, so the scan covers a table of any length and rows can be added
// without updating a count. A code listed twice would show its first name only. Gaps, such as
// mouse subtype 20, give kUnknown and not null, so the result can go straight into a "%s".
template <size_t N>
const char* Lookup(const Named (&table)[N], int32_t code) {
    for (const Named& n : table)
        if (n.code == code) return n.name;
    return kUnknown;
}

// Holds only keys that Event_GetKeyName does not format itself; a row for a digit, a letter, a
// keypad digit or F1 to F12 would not be reached.
const Named kKeys[] = {
    {0, "<no key>"},     {1, "<any key>"},     {8, "<Backspace>"}, {9, "<Tab>"},        {13, "<Enter>"},
    {16, "<Shift>"},     {17, "<Ctrl>"},       {18, "<Alt>"},      {27, "<Escape>"},    {32, "<Space>"},
    {33, "<Page Up>"},   {34, "<Page Down>"},  {35, "<End>"},      {36, "<Home>"},      {37, "<Left>"},
    {38, "<Up>"},        {39, "<Right>"},      {40, "<Down>"},     {45, "<Insert>"},    {46, "<Delete>"},
    {106, "Keypad *"},   {107, "Keypad +"},    {109, "Keypad -"},  {110, "Keypad ."},   {111, "Keypad /"},
};

const Named kMouse[] = {
    {0, "Left Button"},          {1, "Right Button"},         {2, "Middle Button"},
    {3, "No Button"},            {4, "Left Pressed"},         {5, "Right Pressed"},
    {6, "Middle Pressed"},       {7, "Left Released"},        {8, "Right Released"},
    {9, "Middle Released"},      {10, "Mouse Enter"},         {11, "Mouse Leave"},
    {16, "Joystick 1 Left"},     {17, "Joystick 1 Right"},    {18, "Joystick 1 Up"},
    {19, "Joystick 1 Down"},     {21, "Joystick 1 Button 1"}, {22, "Joystick 1 Button 2"},
    {23, "Joystick 1 Button 3"}, {24, "Joystick 1 Button 4"}, {25, "Joystick 1 Button 5"},
    {26, "Joystick 1 Button 6"}, {27, "Joystick 1 Button 7"}, {28, "Joystick 1 Button 8"},
    {31, "Joystick 2 Left"},     {32, "Joystick 2 Right"},    {33, "Joystick 2 Up"},
    {34, "Joystick 2 Down"},     {36, "Joystick 2 Button 1"}, {37, "Joystick 2 Button 2"},
    {38, "Joystick 2 Button 3"}, {39, "Joystick 2 Button 4"}, {40, "Joystick 2 Button 5"},
    {41, "Joystick 2 Button 6"}, {42, "Joystick 2 Button 7"}, {43, "Joystick 2 Button 8"},
    {50, "Glob Left Button"},    {51, "Glob Right Button"},   {52, "Glob Middle Button"},
    {53, "Glob Left Pressed"},   {54, "Glob Right Pressed"},  {55, "Glob Middle Pressed"},
    {56, "Glob Left Released"},  {57, "Glob Right Released"}, {58, "Glob Middle Released"},
    {60, "Mouse Wheel Up"},      {61, "Mouse Wheel Down"},
};

const Named kOther[] = {
    {0, "Outside Room"},       {1, "Intersect Boundary"}, {2, "Game Start"},       {3, "Game End"},
    {4, "Room Start"},         {5, "Room End"},           {6, "No More Lives"},    {7, "Animation End"},
    {8, "End Of Path"},        {9, "No More Health"},     {10, "User Defined 0"},  {11, "User Defined 1"},
    {12, "User Defined 2"},    {13, "User Defined 3"},    {14, "User Defined 4"},  {15, "User Defined 5"},
    {16, "User Defined 6"},    {17, "User Defined 7"},    {18, "User Defined 8"},  {19, "User Defined 9"},
    {20, "User Defined 10"},   {21, "User Defined 11"},   {22, "User Defined 12"}, {23, "User Defined 13"},
    {24, "User Defined 14"},   {25, "User Defined 15"},   {30, "Close Button"},    {40, "Outside View 0"},
    {41, "Outside View 1"},    {42, "Outside View 2"},    {43, "Outside View 3"},  {44, "Outside View 4"},
    {45, "Outside View 5"},    {46, "Outside View 6"},    {47, "Outside View 7"},  {50, "Boundary View 0"},
    {51, "Boundary View 1"},   {52, "Boundary View 2"},   {53, "Boundary View 3"}, {54, "Boundary View 4"},
    {55, "Boundary View 5"},   {56, "Boundary View 6"},   {57, "Boundary View 7"}, {58, "Animation Update"},
};

// Codes 64 and 65 have no row, so Event_GetName shows them as "Async Event: <unknown>".
const Named kAsync[] = {
    {60, "Image Loaded"}, {61, "Sound Loaded"}, {62, "HTTP"},         {63, "Dialog"},
    {66, "IAP"},          {67, "Cloud"},        {68, "Networking"},   {69, "Steam"},
    {70, "Social"},       {71, "Push"},         {72, "Save-Load"},    {73, "Audio Recording"},
    {74, "Audio Playback"}, {75, "System Event"},
};

}  // namespace

const char* Event_GetKeyName(int32_t key) {
    // Digits and capital letters have key codes equal to their ASCII values, so the code prints as
    // its own character: 65 gives "A-key". Lower-case characters are not key codes here: 97 is
    // taken by the next range and gives "Keypad-1".
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) {
        std::snprintf(g_KeyName, sizeof g_KeyName, "%c-key", char(key));
        return g_KeyName;
    }
    if (key >= 96 && key <= 105) {
        std::snprintf(g_KeyName, sizeof g_KeyName, "Keypad-%d", key - 96);
        return g_KeyName;
    }
    // The offset is one less than the first code because the names start at F1: 116 - 111 gives
    // "F5".
    if (key >= 112 && key <= 123) {
        std::snprintf(g_KeyName, sizeof g_KeyName, "F%d", key - 111);
        return g_KeyName;
    }
    return Lookup(kKeys, key);
}

const char* Event_GetMouseName(int32_t subtype) { return Lookup(kMouse, subtype); }
const char* Event_GetOtherName(int32_t subtype) { return Lookup(kOther, subtype); }
const char* Event_GetAsyncName(int32_t subtype) { return Lookup(kAsync, subtype); }

const char* Event_GetName(int32_t type, int32_t subtype) {
    char* out = g_LongName;
    // snprintf gets the full size, so an overlong object name is cut at 511 characters and the
    // text still ends in a null.
    const size_t n = sizeof g_LongName;
    switch (type) {
    case EVENT_CREATE: std::snprintf(out, n, "Create Event"); break;
    case EVENT_DESTROY: std::snprintf(out, n, "Destroy Event"); break;
    case EVENT_ALARM: std::snprintf(out, n, "Alarm Event for alarm %d", subtype); break;
    case EVENT_STEP: std::snprintf(out, n, " Step Event%d", subtype); break;
    case EVENT_COLLISION: std::snprintf(out, n, " Step Event%s", Object_GetName(subtype)); break;
    case EVENT_KEYBOARD: std::snprintf(out, n, "Keyboard Event for %s Key", Event_GetKeyName(subtype)); break;
    case EVENT_MOUSE: std::snprintf(out, n, "Mouse Event for %s", Event_GetMouseName(subtype)); break;
    case EVENT_OTHER:
        // Type "other" is split by number: 62 gives "Async Event: HTTP", while 59 stays on this
        // side and, having no row in kOther, gives "Other Event: <unknown>".
        if (subtype < kFirstAsync) std::snprintf(out, n, "Other Event: %s", Event_GetOtherName(subtype));
        else std::snprintf(out, n, "Async Event: %s", Event_GetAsyncName(subtype));
        break;
    case EVENT_DRAW: std::snprintf(out, n, "Draw Event"); break;
    case EVENT_KEYPRESS: std::snprintf(out, n, "Key Press Event for %s Key", Event_GetKeyName(subtype)); break;
    case EVENT_KEYRELEASE: std::snprintf(out, n, "Key Release Event for %s Key", Event_GetKeyName(subtype)); break;
    // Leaves at once with the constant, so g_LongName keeps its previous text.
    default: return kUnknownEvent;
    }
    return out;
}

void Event_DescribeLocation(ScriptErrorLocation* location) {
    location->eventType = g_EventType;
    // For a moment g_EventObject holds a timeline index and g_EventNumber a time, so looking them
    // up as an object and a subtype would name the wrong thing. This branch leaves eventName
    // untouched, as the other one leaves timeStep.
    if (g_EventType == EVENT_TIMELINE_MOMENT) {
        location->timeStep = g_EventNumber;
        location->objectName = TimeLine_GetName(g_EventObject);
        return;
    }
    location->eventName = Event_GetName(g_EventType, g_EventNumber);
    location->objectName = Object_GetName(g_EventObject);
}
