// Display names of events, as runtime error reports and the debugger show
// them. The long and short names are formatted into buffers of their own,
// and key names into one: each call overwrites what the previous call of
// the same kind answered.
#pragma once

#include <cstdint>

struct ScriptErrorLocation;

const char* Event_GetName(int32_t type, int32_t subtype);       // "Alarm Event for alarm 3"
const char* Event_GetKeyName(int32_t key);
const char* Event_GetMouseName(int32_t subtype);
const char* Event_GetOtherName(int32_t subtype);  // below 60
const char* Event_GetAsyncName(int32_t subtype);  // 60 and up

// The running event in display names, for the header of a runtime error
// report (the error reporter's describeLocation).
void Event_DescribeLocation(ScriptErrorLocation* location);
