/*
 * Converts between script datetimes, whole seconds since 1970 and calendar fields. A datetime
 * passes through Date_ToSeconds and then Date_BreakDown; Date_MakeSeconds and then
 * Date_FromSeconds lead back. Both calendar steps refuse instants outside the accepted range. They
 * take local time or UTC as a parameter, and Date_GetCurrentTm passes them the shared
 * g_DateUseLocalTime.
 */
#include "Files/Support/DateTime.h"

#include <clocale>
#include <cmath>
#include <locale.h>

bool g_DateUseLocalTime = true;

double Date_FromSeconds(int64_t t) { return (double(t) + 0.5) / kDateSecondsPerDay + kDateUnixEpochDay; }

int64_t Date_ToSeconds(double d) {
    // Always the distance from the epoch day, also for datetimes close to it.
    double seconds = std::trunc((d - kDateUnixEpochDay) * kDateSecondsPerDay);
    // The limit stays below 2^63, so the cast is defined; the negated test also catches NaN.
    if (!(seconds >= -9.0e18 && seconds <= 9.0e18)) return INT64_MIN;
    return int64_t(seconds);
}

bool Date_BreakDown(int64_t t, bool local, struct tm* out) {
    if (t < kDateFirstSecond || t > kDateLastSecond) return false;
    time_t value = time_t(t);
    return (local ? localtime_r(&value, out) : gmtime_r(&value, out)) != nullptr;
}

int64_t Date_MakeSeconds(struct tm fields, bool local) {
    // Fields far outside any calendar would overflow the library's sums;
    // they could never land inside the accepted range anyway.
    const int kFieldLimit = 100000000;
    int* parts[] = {&fields.tm_year, &fields.tm_mon, &fields.tm_mday, &fields.tm_hour, &fields.tm_min, &fields.tm_sec};
    for (int* p : parts)
        if (*p > kFieldLimit || *p < -kFieldLimit) return kDateInvalidSeconds;
    time_t t = local ? mktime(&fields) : timegm(&fields);
    // The library's error value, -1, is also the second before 1970, which is out of range anyway.
    if (t == time_t(-1) || int64_t(t) < kDateFirstSecond || int64_t(t) > kDateLastSecond) return kDateInvalidSeconds;
    return int64_t(t);
}

bool Date_IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int Date_DaysInMonth(int year, int month) {
    static const int kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return kLengths[month - 1] + (month == 2 && Date_IsLeapYear(year) ? 1 : 0);
}

int64_t Date_SecondOfYear(const struct tm& fields) {
    int year = fields.tm_year + 1900;
    int64_t days = 0;
    // tm_mon counts from 0, so this adds the months before the current one: 1 March of a leap year
    // gets 31 + 29 = 60 days.
    for (int m = 1; m <= fields.tm_mon; ++m) days += Date_DaysInMonth(year, m);
    days += fields.tm_mday - 1;
    return ((days * 24 + fields.tm_hour) * 60 + fields.tm_min) * 60 + fields.tm_sec;
}

int64_t Date_CurrentSeconds() { return int64_t(time(nullptr)); }

bool Date_GetCurrentTm(struct tm* out) { return Date_BreakDown(Date_CurrentSeconds(), g_DateUseLocalTime, out); }

size_t Date_FormatInUserLocale(const struct tm& fields, const char* format, char* out, size_t size) {
    if (size == 0) return 0;
    out[0] = '\0';
    locale_t user = newlocale(LC_ALL_MASK, "", locale_t(0));
    if (user == locale_t(0)) user = newlocale(LC_ALL_MASK, "C", locale_t(0));
    if (user == locale_t(0)) return 0;
    size_t n = strftime_l(out, size, format, &fields, user);
    freelocale(user);
    // When the text does not fit, strftime_l leaves the buffer's contents unspecified, so it is
    // emptied again.
    if (n == 0) out[0] = '\0';
    return n;
}
