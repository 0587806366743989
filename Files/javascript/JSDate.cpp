/*
 * Holds a date as a double counting milliseconds from the start of 1970 and converts between that
 * number, calendar fields and ISO text. Fields and parsed text meet in JS_MakeDay, JS_MakeTime and
 * JS_MakeDate, where NaN stands for an invalid time and is passed along. The constructor stores
 * the number in the object's JS_PRIMITIVE_VALUE slot; toISOString reads it from there and splits
 * it with the year, month and day functions. No local time zone enters the arithmetic.
 * JS_InitDateObject ties the functions to the global Date and uses g_JSDatePrototype, which must
 * be set by then.
 */
#include "Files/javascript/JSDate.h"

#include <cmath>
#include <cstdio>

#include "Files/Support/DateTime.h"
#include "Files/javascript/JSConversions.h"
#include "Files/javascript/JSObject.h"
#include "Files/javascript/JSStandardObjects.h"
#include "Files/javascript/JSThrow.h"
#include "Files/javascript/JSUTF16.h"

namespace {


// Day of the year on which each month starts, in a common year.
constexpr double kMonthStart[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

// Rounds down rather than towards zero, so -1 ms belongs to day -1, the last day of 1969.
double DayOf(double t) { return std::floor(t / JS_MS_PER_DAY); }

double LeapOf(double year) { return JS_DaysInYear(year) == 366 ? 1 : 0; }

// The day of the year and whether the year is a leap year.
void DayWithinYear(double t, double* day, double* leap) {
    // The resulting day counts from 0, so 1 January is day 0.
    double year = JS_YearFromTime(t);
    *day = DayOf(t) - JS_DayFromYear(year);
    *leap = LeapOf(year);
}

void SetReal(RValue& result, double d) {
    RValue_Free(&result);
    RValue_InitReal(&result, d);
}

// A value as a number (NaN and the infinities kept: they make invalid dates).
double NumberOf(const RValue& v) {
    RValue number;
    // Starts as NaN, so a value that JS_ToNumber leaves unconverted makes an invalid date, not the
    // start of 1970.
    RValue_InitReal(&number, g_JSDateNaN);
    JS_ToNumber(number, v);
    double d = number.Kind() == VALUE_REAL ? number.val.real : g_JSDateNaN;
    RValue_Free(&number);
    return d;
}

// The number of args[i], or fallback when it was not passed.
double NumberArgument(int argc, RValue* args, int i, double fallback) {
    return i < argc ? NumberOf(args[i]) : fallback;
}

// The time of year, month[, date, hours, minutes, seconds, ms]: the
// constructor's and Date.UTC's reading of their fields.
double TimeFromFields(int argc, RValue* args, double yearDefault, double monthDefault) {
    // The fields are converted one by one in argument order, which scripts can observe because
    // converting an object may run its code.
    double year = NumberArgument(argc, args, 0, yearDefault);
    double month = NumberArgument(argc, args, 1, monthDefault);
    double date = NumberArgument(argc, args, 2, 1);
    double hours = NumberArgument(argc, args, 3, 0);
    double minutes = NumberArgument(argc, args, 4, 0);
    double seconds = NumberArgument(argc, args, 5, 0);
    double ms = NumberArgument(argc, args, 6, 0);
    // Two-digit years belong to the 1900s: 70 means 1970. The NaN test keeps a missing or
    // unreadable year invalid.
    if (!std::isnan(year) && year >= 0 && year <= 99) year = std::floor(year) + 1900;
    return JS_TimeClip(JS_MakeDate(JS_MakeDay(year, month, date), JS_MakeTime(hours, minutes, seconds, ms)));
}

// The clock is read in whole seconds, so the milliseconds of a current time are 0.
double CurrentTime() { return static_cast<double>(Date_CurrentSeconds()) * 1000.0; }

// Reads up to count decimal digits; false (and the cursor where the
// first character that does not fit was) when fewer are there.
bool ReadDigits(UTF8Cursor& cursor, int count, double* out) {
    // Collected apart from out, so a field cut short keeps its default: in "2020-1" the month
    // stays at 1 because its second digit is missing.
    double value = 0;
    for (int i = 0; i < count; ++i) {
        if (cursor.AtEnd()) return false;
        uint32_t c = cursor.Next();
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    *out = value;
    return true;
}

// Consumes the character even when it does not match, so a failed check cannot be retried with
// another character at the same place.
bool ReadChar(UTF8Cursor& cursor, uint32_t expected) { return !cursor.AtEnd() && cursor.Next() == expected; }

}  // namespace

// Years divisible by 4 are leap years, except centuries not divisible by 400: 2024 and 2000 have
// 366 days, 1900 has 365.
double JS_DaysInYear(double y) {
    if (std::fmod(y, 4) != 0) return 365;
    if (std::fmod(y, 100) != 0) return 366;
    return std::fmod(y, 400) == 0 ? 366 : 365;
}

double JS_DayFromYear(double y) {
    // Each floor term counts the leap days of one rule that lie between 1970 and y. For 2001 this
    // is 365 * 31 + 8 - 1 + 1 = 11323.
    return 365 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) + std::floor((y - 1601) / 400);
}

double JS_TimeFromYear(double y) { return JS_DayFromYear(y) * JS_MS_PER_DAY; }

double JS_YearFromTime(double t) {
    // Times come from scripts unclipped (new Date(1e20)); the year starts
    // from an estimate, so the stepping below moves a year or two at most.
    if (!std::isfinite(t)) return g_JSDateNaN;
    double y = std::floor(t / (365.2425 * JS_MS_PER_DAY)) + 1970;
    while (JS_TimeFromYear(y + 1) <= t) y += 1;
    while (JS_TimeFromYear(y) > t) y -= 1;
    // y is now the year that starts at or before t and whose successor starts after t.
    return y;
}

// Months count from 0. The day is compared with the start of the following month, which a leap day
// shifts from March on: day 59 of a leap year is below 59 + 1 and so is still February.
double JS_MonthFromTime(double t) {
    double d, leap;
    DayWithinYear(t, &d, &leap);
    for (int m = 0; m < 11; ++m)
        if (d < kMonthStart[m + 1] + (m + 1 >= 2 ? leap : 0)) return m;
    if (d < 365 + leap) return 11;
    // Reached for a NaN time, because every comparison with NaN is false.
    return -1;
}

double JS_DateFromTime(double t) {
    double d, leap;
    DayWithinYear(t, &d, &leap);
    double m = JS_MonthFromTime(t);
    if (m == 0) return d + 1;
    if (m == 1) return d - 30;
    // The start of the month comes off, then the leap day: day 60 of a leap year is 60 - 59 + 1 -
    // 1 = 1, the first of March.
    if (m >= 2 && m <= 10) return d - kMonthStart[static_cast<int>(m)] + 1 - leap;
    // December, and also the -1 of a NaN time, for which the result stays NaN.
    return d - 333 - leap;
}

double JS_MakeTime(double hour, double minute, double second, double ms) {
    if (!std::isfinite(hour) || !std::isfinite(minute) || !std::isfinite(second) || !std::isfinite(ms)) return g_JSDateNaN;
    // The fields are not limited to their usual ranges: 90 minutes simply add 5400000 ms.
    return std::floor(hour) * 3600000 + std::floor(minute) * 60000 + std::floor(second) * 1000 + std::floor(ms);
}

double JS_MakeDay(double year, double month, double date) {
    if (!std::isfinite(year) || !std::isfinite(month) || !std::isfinite(date)) return g_JSDateNaN;
    double m = std::floor(month);
    // Months outside 0..11 carry into the year: month 14 of 2020 becomes month 2 of 2021, and
    // month -1 becomes month 11 of the year before. Rounding down keeps mn within 0..11, as the
    // table index needs.
    double y = std::floor(year) + std::floor(m / 12);
    double mn = m - 12 * std::floor(m / 12);
    // The leap day is looked up for the year after the carry, not for the one passed in.
    double start = kMonthStart[static_cast<int>(mn)] + (mn >= 2 ? LeapOf(y) : 0);
    // date counts from 1 and may run past the month: 0 gives the last day of the previous month.
    return JS_DayFromYear(y) + start + std::floor(date) - 1;
}

double JS_MakeDate(double day, double time) {
    if (!std::isfinite(day) || !std::isfinite(time)) return g_JSDateNaN;
    return day * JS_MS_PER_DAY + time;
}

double JS_TimeClip(double t) {
    // Times beyond JS_MAX_TIME on either side become invalid; they are not pulled back to the
    // limit.
    if (!std::isfinite(t) || std::fabs(t) > JS_MAX_TIME) return g_JSDateNaN;
    return std::floor(t);
}

double JS_ParseDateText(const char* text) {
    // Fields the text does not reach keep these defaults, so "2020-05" means the start of 1 May
    // 2020. The month counts from 1 here and is lowered by one for JS_MakeDay.
    double year = 1970, month = 1, day = 1, hours = 0, minutes = 0, seconds = 0, ms = 0;
    double offsetHours = 0, offsetMinutes = 0, sign = 0;
    UTF8Cursor cursor;
    cursor.Init(text ? text : "");
    // Each field is read only when everything before it was there.
    if (ReadDigits(cursor, 4, &year) && ReadChar(cursor, '-') && ReadDigits(cursor, 2, &month) &&
        ReadChar(cursor, '-') && ReadDigits(cursor, 2, &day) && ReadChar(cursor, 'T') &&
        ReadDigits(cursor, 2, &hours) && ReadChar(cursor, ':') && ReadDigits(cursor, 2, &minutes) &&
        ReadChar(cursor, ':') && ReadDigits(cursor, 2, &seconds) && ReadChar(cursor, '.') &&
        ReadDigits(cursor, 3, &ms) && !cursor.AtEnd()) {
        // Any other character, such as Z, leaves sign at 0, and the offset then adds nothing.
        uint32_t c = cursor.Next();
        if (c == '+' || c == '-') {
            double h = 0, m = 0;
            if (ReadDigits(cursor, 2, &h)) {
                offsetHours = h;
                // The sign is turned round because a zone ahead of UTC has to be taken back: 12:00
                // at +02:00 is 10:00 UTC.
                sign = c == '+' ? -1 : 1;
                if (ReadChar(cursor, ':') && ReadDigits(cursor, 2, &m)) offsetMinutes = m;
            }
        }
    }
    double t = JS_MakeDate(JS_MakeDay(year, month - 1, day), JS_MakeTime(hours, minutes, seconds, ms));
    if (std::isnan(t)) return t;
    return t + sign * JS_MakeTime(offsetHours, offsetMinutes, 0, 0);
}

void JS_Date_Construct(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // A single argument is a date text or a count of milliseconds; two or more are fields,
    // beginning with year and month.
    double t;
    if (argc == 0) t = CurrentTime();
    else if (argc == 1 && args[0].Kind() == VALUE_STRING) t = JS_ParseDateText(RValue_GetString(&args[0]));
    else if (argc == 1) t = NumberOf(args[0]);
    else t = TimeFromFields(argc, args, g_JSDateNaN, g_JSDateNaN);
    QBObjectBase* date = JS_NewPlainObjectRecord();
    JS_SetInternalObject(date, JS_PROTOTYPE, g_JSDatePrototype);
    JS_SetInternalString(date, JS_CLASS, "Date");
    JS_SetInternalReal(date, JS_PRIMITIVE_VALUE, t);
    RValue_Free(&result);
    RValue_InitObject(&result, date);
}

void JS_Date_Call(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue date;
    RValue_InitUndefined(&date);
    JS_Date_Construct(date, nullptr, nullptr, argc, args);
    RValue text;
    RValue_InitUnset(&text);
    int32_t status = JS_ToString(text, date);
    RValue_Free(&date);
    RValue_Free(&result);
    // The text passes to result here and must not be freed as well; only the other branch releases
    // it.
    if (status == JS_STATUS_OK) result = text;
    else RValue_Free(&text), RValue_InitUndefined(&result);
}

void JS_Date_now(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(result, CurrentTime()); }

void JS_Date_parse(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue text, undefined;
    RValue_InitUnset(&text);
    RValue_InitUndefined(&undefined);
    int32_t status = JS_ToString(text, argc > 0 ? args[0] : undefined);
    // With an exception pending, result stays as it was; a conversion that merely failed gives NaN
    // below.
    if (status == JS_STATUS_THROWN) {
        RValue_Free(&text);
        return;
    }
    SetReal(result, status == JS_STATUS_OK ? JS_ParseDateText(RValue_GetString(&text)) : g_JSDateNaN);
    RValue_Free(&text);
}

void JS_Date_UTC(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // A year or month not passed counts as 0 here, where the constructor uses NaN.
    SetReal(result, TimeFromFields(argc, args, 0, 0));
}

void JS_Date_prototype_toISOString(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    QBObjectBase* o = JS_ThisOf(self);
    RValue* value = o ? JS_InternalOwn(o, JS_PRIMITIVE_VALUE) : nullptr;
    double t = value ? RValue_ToReal(value) : g_JSDateNaN;
    // An invalid or unclipped time has no calendar fields to print.
    if (!value || !std::isfinite(t) || std::fabs(t) > JS_MAX_TIME) {
        JS_ThrowRangeError("NoMessage");
        return;
    }
    // Remainders take the sign of the divisor, so times before 1970 keep
    // their time of day within 0..23:59:59.999.
    auto positiveRemainder = [](double a, double b) { return a - b * std::floor(a / b); };
    // For t = -1 these lines give 999, 59, 59 and 23, which prints as 1969-12-31T23:59:59.999Z.
    int ms = static_cast<int>(positiveRemainder(t, 1000));
    int seconds = static_cast<int>(positiveRemainder(std::floor(t / 1000), 60));
    int minutes = static_cast<int>(positiveRemainder(std::floor(t / 60000), 60));
    int hours = static_cast<int>(positiveRemainder(std::floor(t / 3600000), 24));
    char text[1024];
    // The month is raised by one because JS_MonthFromTime counts from 0, while the day of the
    // month already counts from 1.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", static_cast<int>(JS_YearFromTime(t)),
                  static_cast<int>(JS_MonthFromTime(t)) + 1, static_cast<int>(JS_DateFromTime(t)), hours, minutes,
                  seconds, ms);
    RValue_Free(&result);
    RValue_InitString(&result, text);
}

void JS_InitDateObject(QBObjectBase*) {
    QBObjectBase* p = g_JSDatePrototype;
    JS_AddMethod(p, "toISOString", JS_Date_prototype_toISOString, 0, JS_ATTR_WC);
    // Members the runtime names but does not offer: calling one throws.
    static const char* const kUnimplemented[] = {
        "toString", "toDateString", "toTimeString", "toLocaleString", "toLocaleDateString", "toLocaleTimeString",
        "valueOf", "getTime", "getFullYear", "getUTCFullYear", "getMonth", "getUTCMonth", "getDate", "getUTCDate",
        "getDay", "getUTCDay", "getHours", "getUTCHours", "getMinutes", "getUTCMinutes", "getSeconds",
        "getUTCSeconds", "getMilliseconds", "getUTCMilliseconds", "getTimezoneOffset", "setTime",
        "setMilliseconds", "setUTCMilliseconds", "setSeconds", "setUTCSeconds", "setMinutes", "setUTCMinutes",
        "setHours", "setUTCHours", "setDate", "setUTCDate", "setMonth", "setUTCMonth", "setFullYear",
        "setUTCFullYear", "toUTCString", "toJSON"};
    for (const char* name : kUnimplemented) JS_AddMethod(p, name, JS_Unimplemented, 0, JS_ATTR_WC);
    // Calling Date and constructing with it run different functions: the call returns a text, the
    // construction an object.
    QBObjectBase* date = JS_NewConstructor(JS_Date_Call, JS_Date_Construct, 7, p, JS_ATTR_WC, JS_ATTR_NONE);
    JS_AddMethod(date, "now", JS_Date_now, 0, JS_ATTR_NONE);
    JS_AddMethod(date, "UTC", JS_Date_UTC, 7, JS_ATTR_NONE);
    JS_AddMethod(date, "parse", JS_Date_parse, 0, JS_ATTR_NONE);
    JS_AddGlobal("Date", date);
}
