// Datetimes of the script: a real counting days since 30 December 1899
// 00:00 UTC, the fraction being the time of day (day 25569 is 1 January
// 1970). Calendar fields come from the C library's conversions, in local
// time or UTC as the game chooses, limited to 1970..3000.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

// True: fields are read and built in local time; false: in UTC.
extern bool g_DateUseLocalTime;

constexpr double kDateUnixEpochDay = 25569.0;
constexpr double kDateSecondsPerDay = 86400.0;
// The instants the conversions accept: 1970-01-01 00:00:00 UTC to
// 3000-12-31 23:59:59 UTC.
constexpr int64_t kDateFirstSecond = 0;
constexpr int64_t kDateLastSecond = 32535215999;
// What a failed conversion to seconds answers.
constexpr int64_t kDateInvalidSeconds = -1;

// (t + 0.5) / 86400 + 25569: the half second keeps a later truncation exact.
double Date_FromSeconds(int64_t t);
// (d - 25569) * 86400 truncated toward zero; a value beyond the 64-bit
// range (or NaN) answers a time outside the accepted range.
int64_t Date_ToSeconds(double d);

// Breaks t down; false outside the accepted range.
bool Date_BreakDown(int64_t t, bool local, struct tm* out);
// Builds seconds from fields (the library carries overflowing fields; in
// local time daylight saving is the library's choice unless set). -1 when
// the instant is outside the accepted range.
int64_t Date_MakeSeconds(struct tm fields, bool local);

bool Date_IsLeapYear(int year);
// month 1..12.
int Date_DaysInMonth(int year, int month);
// Seconds from 1 January 00:00 of the fields' year to the fields.
int64_t Date_SecondOfYear(const struct tm& fields);

// The current time in whole seconds, and its fields under the timezone
// setting (the builtin variables current_year..current_second read these).
int64_t Date_CurrentSeconds();
bool Date_GetCurrentTm(struct tm* out);

// strftime in the user's default locale (from the environment), through a
// locale object of this call only: the process locale is never switched.
// Returns the length written, 0 when nothing fits.
size_t Date_FormatInUserLocale(const struct tm& fields, const char* format, char* out, size_t size);
