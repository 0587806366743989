// The date_ builtins. A datetime is an absolute instant (days since
// 30 December 1899 UTC); calendar fields are read and built in local time or
// UTC as date_set_timezone chooses, while the increments always work in UTC.
#include <cmath>
#include <cstdlib>

#include "Files/Code/Function.h"
#include "Files/Code/RealTruncate.h"
#include "Files/Code/ScriptError.h"
#include "Files/Function/DateBuiltins.h"
#include "Files/Support/DateTime.h"

namespace {

// Gives scripts their date functions over datetimes held as plain reals, whole days before the
// point and time of day after it. Field readers, texts and creation pass through struct tm under
// g_DateUseLocalTime, the one setting the handlers share; increments take the same route in UTC.
// Spans, comparisons and the date and time parts work on the reals directly, so the setting does
// not touch them. Templates stamp out the near-identical handlers, and the table at the end binds
// each one to its script name.
constexpr double kYearsPerDay = 0.0027378507871321013;   // 1 / 365.25
// Both factors rest on an average year of 365.25 days, which makes a month 30.4375 days: a span of
// 31 days counts as about 1.018 months.
constexpr double kMonthsPerDay = 0.03285420944558522;    // 12 / 365.25
constexpr size_t kDateTextSize = 1024;

void SetReal(RValue& result, double v) { RValue_InitReal(&result, v); }

// The fields of datetime d under the timezone setting.
bool FieldsOf(double d, struct tm* fields) {
    return Date_BreakDown(Date_ToSeconds(d), g_DateUseLocalTime, fields);
}

// A field less its base, held in range: the extremes are refused as
// outside any calendar, never wrapped into it.
int FieldLess(int value, int base) {
    // The subtraction is done in 64 bits because INT32_MIN less 1900 does not fit in an int. Only
    // the low end needs a clamp, as both callers pass a positive base.
    int64_t field = int64_t(value) - base;
    return field < INT32_MIN ? INT32_MIN : int(field);
}

// Builds a datetime from calendar fields under the timezone setting; an
// instant outside 1970..3000 is reported and answers the datetime of -1 s.
double CreateFromFields(int year, int month, int day, int hour, int minute, int second) {
    struct tm fields = {};
    fields.tm_year = FieldLess(year, 1900);
    fields.tm_mon = FieldLess(month, 1);
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // A negative tm_isdst asks the C library to work out whether summer time applies; a fixed 0
    // would shift local summer times by the daylight saving offset.
    fields.tm_isdst = -1;
    int64_t t = Date_MakeSeconds(fields, g_DateUseLocalTime);
    if (t == kDateInvalidSeconds)
        Builtin_Error("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
    return Date_FromSeconds(t);
}

// The month is tested before Date_DaysInMonth is called, so that function only gets 1 to 12 from
// here. 29 February passes for 2024 and fails for 2023.
bool ValidDate(int year, int month, int day) {
    return year >= 1970 && month >= 1 && month <= 12 && day >= 1 && day <= Date_DaysInMonth(year, month);
}

// Seconds stop at 59, so a leap second written as 60 is refused.
bool ValidTime(int hour, int minute, int second) {
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

// ---- creation and validation ----

void F_DateCurrentDatetime(RValue& result, CInstance*, CInstance*, int, RValue*) {
    // Registered under three names, so date_current_date and date_current_time also answer the
    // full datetime, with both day and time in it.
    SetReal(result, Date_FromSeconds(Date_CurrentSeconds()));
}

void F_DateCreateDatetime(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    int year = QBGetInt32(args, 0);
    // Year 1850 becomes 1900, which still lies before 1970, so with ordinary months the conversion
    // reports it all the same.
    if (year < 1900) year = 1900;  // tm year raised to 0
    SetReal(result, CreateFromFields(year, QBGetInt32(args, 1), QBGetInt32(args, 2), QBGetInt32(args, 3),
                                     QBGetInt32(args, 4), QBGetInt32(args, 5)));
}

// Answers midnight at the start of the day in the zone of the setting. The year is passed on as
// given: 1850 becomes a tm_year of -50.
void F_DateCreateDate(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    SetReal(result, CreateFromFields(QBGetInt32(args, 0), QBGetInt32(args, 1), QBGetInt32(args, 2), 0, 0, 0));
}

// A time of day on its own is the fraction of a day that date_time_of
// gives, with the same half second that keeps truncation exact.
void F_DateCreateTime(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // Widened before multiplying, since a large hour count times 3600 overflows 32 bits. The
    // fields are not range checked: 6:00:00 gives 21600 seconds, and 25:00:00 gives 90000, which
    // is more than a day.
    int64_t seconds = int64_t(QBGetInt32(args, 0)) * 3600 + int64_t(QBGetInt32(args, 1)) * 60 + QBGetInt32(args, 2);
    SetReal(result, (double(seconds) + 0.5) / kDateSecondsPerDay);
}

void F_DateValidDatetime(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    bool valid = ValidDate(QBGetInt32(args, 0), QBGetInt32(args, 1), QBGetInt32(args, 2)) &&
                 ValidTime(QBGetInt32(args, 3), QBGetInt32(args, 4), QBGetInt32(args, 5));
    SetReal(result, valid ? 1 : 0);
}

void F_DateValidDate(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    SetReal(result, ValidDate(QBGetInt32(args, 0), QBGetInt32(args, 1), QBGetInt32(args, 2)) ? 1 : 0);
}

void F_DateValidTime(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    SetReal(result, ValidTime(QBGetInt32(args, 0), QBGetInt32(args, 1), QBGetInt32(args, 2)) ? 1 : 0);
}

// ---- increments (always UTC) ----

enum class DateField { Year, Month, Day, Hour, Minute, Second };

// Breaks the datetime down, adds to one field and rebuilds it. Both conversions must use the same
// zone; with UTC, a day added is not stretched or cut by summer time. kScale lets weeks reuse the
// day field: two weeks add 14 to tm_mday.
template <DateField kField, int kScale>
void DateIncrement(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    double d = QBGetReal(args, 0);
    int64_t n = int64_t(QBGetInt32(args, 1)) * kScale;
    struct tm fields;
    // On failure the fields may be unset, so the handler answers -1 before touching them.
    if (!Date_BreakDown(Date_ToSeconds(d), false, &fields)) {
        SetReal(result, -1);
        return;
    }
    int* target = kField == DateField::Year    ? &fields.tm_year
                  : kField == DateField::Month ? &fields.tm_mon
                  : kField == DateField::Day   ? &fields.tm_mday
                  : kField == DateField::Hour  ? &fields.tm_hour
                  : kField == DateField::Minute ? &fields.tm_min
                                                : &fields.tm_sec;
    // Sums beyond the int range cannot land inside 1970..3000; keep them in
    // range so the conversion refuses them instead of overflowing.
    int64_t sum = int64_t(*target) + n;
    *target = int(sum > INT32_MAX / 2 ? INT32_MAX / 2 : (sum < INT32_MIN / 2 ? INT32_MIN / 2 : sum));
    // A sum that leaves the calendar is converted like any other value; this handler reports no
    // error, whereas CreateFromFields does.
    SetReal(result, Date_FromSeconds(Date_MakeSeconds(fields, false)));
}

// ---- fields ----

template <int (*Read)(const struct tm&), int kFailure>
void DateGetField(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    struct tm fields;
    // Read runs only on fields that were filled in. The failure answer is chosen per row: -1 for
    // most, 0 for days in month and leap year, 365 for days in year.
    SetReal(result, FieldsOf(QBGetReal(args, 0), &fields) ? Read(fields) : kFailure);
}

// struct tm counts years from 1900, so 124 stands for 2024.
int FieldYear(const struct tm& f) { return f.tm_year + 1900; }
int FieldMonth(const struct tm& f) { return f.tm_mon + 1; }
// Weeks are blocks of seven days from 1 January, whatever weekday that is: 1 to 7 January are week
// 0, and 31 December is week 52.
int FieldWeek(const struct tm& f) { return f.tm_yday / 7; }
int FieldDay(const struct tm& f) { return f.tm_mday; }
int FieldHour(const struct tm& f) { return f.tm_hour; }
int FieldMinute(const struct tm& f) { return f.tm_min; }
int FieldSecond(const struct tm& f) { return f.tm_sec; }
// Weekdays run from 0 for Sunday to 6 for Saturday, as struct tm has them.
int FieldWeekday(const struct tm& f) { return f.tm_wday; }
int FieldDaysInMonth(const struct tm& f) { return Date_DaysInMonth(f.tm_year + 1900, f.tm_mon + 1); }
int FieldDaysInYear(const struct tm& f) { return Date_IsLeapYear(f.tm_year + 1900) ? 366 : 365; }
int FieldLeapYear(const struct tm& f) { return Date_IsLeapYear(f.tm_year + 1900) ? 1 : 0; }

// The integer division drops the started unit, and kAdd makes days count from 1 while the smaller
// units count from 0. Second 90000 of the year gives day 2, hour 25 and minute 1500.
template <int64_t kDivisor, int kAdd>
void DateOfYear(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    struct tm fields;
    if (!FieldsOf(QBGetReal(args, 0), &fields)) return;  // 0
    SetReal(result, double(Date_SecondOfYear(fields) / kDivisor + kAdd));
}

// ---- spans and comparisons ----

template <int kKind>
void DateSpan(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // The absolute value makes the argument order irrelevant. Nothing is rounded afterwards: 36
    // hours apart is 1.5 days.
    double span = std::fabs(QBGetReal(args, 0) - QBGetReal(args, 1));
    // kKind is fixed by the table rows, from 0 for years to 6 for seconds, so cases and rows must
    // change together.
    switch (kKind) {
        case 0: span *= kYearsPerDay; break;
        case 1: span *= kMonthsPerDay; break;
        case 2: span /= 7; break;
        case 3: break;
        case 4: span *= 24; break;
        case 5: span *= 1440; break;
        default: span *= 86400; break;
    }
    SetReal(result, span);
}

// There is no tolerance: datetimes that differ by a fraction of a second are unequal.
template <typename T>
double CompareValues(T a, T b) {
    return a > b ? 1 : (a < b ? -1 : 0);
}

// Truncation goes towards zero, so the sign stays: 1.75 gives 0.75 and -1.25 gives -0.25.
double FractionOf(double d) { return d - std::trunc(d); }

void F_DateCompareDatetime(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    SetReal(result, CompareValues(QBGetReal(args, 0), QBGetReal(args, 1)));
}

void F_DateCompareDate(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // Compares whole days counted in UTC, so the day changes at UTC midnight even when the setting
    // is local time.
    SetReal(result, CompareValues(Real_TruncateToInt32(QBGetReal(args, 0)), Real_TruncateToInt32(QBGetReal(args, 1))));
}

void F_DateCompareTime(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // Only the fractions count: 10.25 against 3.5 answers -1, because 0.25 is below 0.5.
    SetReal(result, CompareValues(FractionOf(QBGetReal(args, 0)), FractionOf(QBGetReal(args, 1))));
}

void F_DateDateOf(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    SetReal(result, std::trunc(QBGetReal(args, 0)));
}

void F_DateTimeOf(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    SetReal(result, FractionOf(QBGetReal(args, 0)));
}

// ---- texts ----

template <char kConversion>
void DateString(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    struct tm fields;
    char text[kDateTextSize];
    // Builds a strftime format such as "%c" from the template argument: c is date and time, x the
    // date, X the time.
    const char format[] = {'%', kConversion, '\0'};
    // The order matters: the fields must be filled before they are formatted. A format result of 0
    // means no text and is treated like a bad datetime.
    if (!FieldsOf(QBGetReal(args, 0), &fields) ||
        Date_FormatInUserLocale(fields, format, text, sizeof text) == 0) {
        RValue_SetString(&result, "invalid time");
        return;
    }
    RValue_SetString(&result, text);
}

// ---- today, timezone ----

void F_DateIsToday(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    struct tm day, today;
    if (!FieldsOf(QBGetReal(args, 0), &day) || !Date_GetCurrentTm(&today)) return;
    // The year and the day of the year already fix the day, so tm_mday is not needed.
    bool same = day.tm_year == today.tm_year && day.tm_mon == today.tm_mon && day.tm_yday == today.tm_yday;
    SetReal(result, same ? 1 : 0);
}

void F_DateSetTimezone(RValue&, CInstance*, CInstance*, int, RValue* args) {
    // Only 0 selects local time; any other number selects UTC and reads back as 1. Datetimes a
    // script already holds keep their value, but later calls read their fields in the new zone.
    g_DateUseLocalTime = QBGetInt32(args, 0) == 0;
}

void F_DateGetTimezone(RValue& result, CInstance*, CInstance*, int, RValue*) {
    SetReal(result, g_DateUseLocalTime ? 0 : 1);
}

struct DateRegistration {
    const char* name;
    BuiltinHandler handler;
    // The handlers index args without looking at argc, so this count must cover the highest index
    // used: date_create_datetime reads args[5] and needs 6.
    int32_t argumentCount;
};

constexpr DateRegistration kDateFunctions[] = {
    {"date_current_datetime", F_DateCurrentDatetime, 0},
    {"date_current_date", F_DateCurrentDatetime, 0},
    {"date_current_time", F_DateCurrentDatetime, 0},
    {"date_create_datetime", F_DateCreateDatetime, 6},
    {"date_create_date", F_DateCreateDate, 3},
    {"date_create_time", F_DateCreateTime, 3},
    {"date_valid_datetime", F_DateValidDatetime, 6},
    {"date_valid_date", F_DateValidDate, 3},
    {"date_valid_time", F_DateValidTime, 3},
    {"date_inc_year", DateIncrement<DateField::Year, 1>, 2},
    {"date_inc_month", DateIncrement<DateField::Month, 1>, 2},
    {"date_inc_week", DateIncrement<DateField::Day, 7>, 2},
    {"date_inc_day", DateIncrement<DateField::Day, 1>, 2},
    {"date_inc_hour", DateIncrement<DateField::Hour, 1>, 2},
    {"date_inc_minute", DateIncrement<DateField::Minute, 1>, 2},
    {"date_inc_second", DateIncrement<DateField::Second, 1>, 2},
    {"date_get_year", DateGetField<FieldYear, -1>, 1},
    {"date_get_month", DateGetField<FieldMonth, -1>, 1},
    {"date_get_week", DateGetField<FieldWeek, -1>, 1},
    {"date_get_day", DateGetField<FieldDay, -1>, 1},
    {"date_get_hour", DateGetField<FieldHour, -1>, 1},
    {"date_get_minute", DateGetField<FieldMinute, -1>, 1},
    {"date_get_second", DateGetField<FieldSecond, -1>, 1},
    {"date_get_weekday", DateGetField<FieldWeekday, -1>, 1},
    {"date_get_day_of_year", DateOfYear<86400, 1>, 1},
    {"date_get_hour_of_year", DateOfYear<3600, 0>, 1},
    {"date_get_minute_of_year", DateOfYear<60, 0>, 1},
    {"date_get_second_of_year", DateOfYear<1, 0>, 1},
    {"date_year_span", DateSpan<0>, 2},
    {"date_month_span", DateSpan<1>, 2},
    {"date_week_span", DateSpan<2>, 2},
    {"date_day_span", DateSpan<3>, 2},
    {"date_hour_span", DateSpan<4>, 2},
    {"date_minute_span", DateSpan<5>, 2},
    {"date_second_span", DateSpan<6>, 2},
    {"date_compare_datetime", F_DateCompareDatetime, 2},
    {"date_compare_date", F_DateCompareDate, 2},
    {"date_compare_time", F_DateCompareTime, 2},
    {"date_date_of", F_DateDateOf, 1},
    {"date_time_of", F_DateTimeOf, 1},
    {"date_datetime_string", DateString<'c'>, 1},
    {"date_date_string", DateString<'x'>, 1},
    {"date_time_string", DateString<'X'>, 1},
    {"date_days_in_month", DateGetField<FieldDaysInMonth, 0>, 1},
    {"date_days_in_year", DateGetField<FieldDaysInYear, 365>, 1},
    {"date_leap_year", DateGetField<FieldLeapYear, 0>, 1},
    {"date_is_today", F_DateIsToday, 1},
    {"date_set_timezone", F_DateSetTimezone, 1},
    {"date_get_timezone", F_DateGetTimezone, 0},
};

}  // namespace

void RegisterDateFunctions() {
    for (const DateRegistration& entry : kDateFunctions)
        Function_Add(entry.name, entry.handler, entry.argumentCount, false);
}
