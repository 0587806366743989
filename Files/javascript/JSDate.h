// Dates of the object runtime: the time arithmetic on time values
// (milliseconds since 1970-01-01T00:00:00 UTC, as doubles; NaN is the
// invalid time), the Date constructor and functions, and
// Date.prototype.toISOString. The runtime has no time zone: local time is
// UTC and daylight saving time is never in effect.
#pragma once

#include "Files/Code/Function.h"

constexpr double JS_MS_PER_DAY = 8.64e7;
constexpr double JS_MAX_TIME = 8.64e15;

double JS_DaysInYear(double year);
double JS_DayFromYear(double year);
double JS_TimeFromYear(double year);
double JS_YearFromTime(double t);   // NaN for a time that is not finite
double JS_MonthFromTime(double t);  // 0 to 11
double JS_DateFromTime(double t);   // 1 to 31
double JS_MakeTime(double hour, double minute, double second, double ms);
double JS_MakeDay(double year, double month, double date);
double JS_MakeDate(double day, double time);
double JS_TimeClip(double t);
// The time value a text in the layout YYYY-MM-DDTHH:MM:SS.mmm+HH:MM names
// (fields left out keep their defaults).
double JS_ParseDateText(const char* text);

// "Date" called and constructed, Date.now, Date.parse, Date.UTC and
// Date.prototype.toISOString.
void JS_Date_Call(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Date_Construct(RValue& result, CInstance* function, CInstance* self, int argc, RValue* args);
void JS_Date_now(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Date_parse(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Date_UTC(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Date_prototype_toISOString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
