/*
 * Checks the date builtins by calling them by name and comparing the answers with fixed values,
 * with Python's datetime, and with the system clock. A datetime here is a count of days in which
 * 25569 is 1 January 1970 UTC, and the tests turn Unix seconds into that form to state what they
 * expect. Which zone a call works in is shared global state, so the tests switch it just before
 * the calls that depend on it, and the fixture puts it back around each test. Reported errors also
 * stay pending until taken, so tests of refused input collect them before checking that later
 * calls are silent.
 */
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <sstream>

#include "../Support/PythonReference.h"
#include "BuiltinHarness.h"
#include "Files/Support/DateTime.h"

namespace {

// Every date test runs under a fixed timezone and the C locale, the same
// ones the Python reference is given.
class DateBuiltins : public BuiltinTest {
protected:
    void SetUp() override {
        BuiltinTest::SetUp();
        Save("TZ", &m_tz);
        Save("LC_ALL", &m_lcAll);
        // The C library may keep using the old zone until tzset runs, so the call has to come
        // after TZ changes, here and again in TearDown.
        setenv("TZ", "Europe/Berlin", 1);
        setenv("LC_ALL", "C", 1);
        tzset();
        g_DateUseLocalTime = true;
    }
    void TearDown() override {
        // Environment and zone flag belong to the whole process; leaving either changed would
        // shift the local times of whatever test runs next.
        Restore("TZ", m_tz);
        Restore("LC_ALL", m_lcAll);
        tzset();
        g_DateUseLocalTime = true;
        BuiltinTest::TearDown();
    }

    // Days for Unix second t, aimed at the middle of that second. The half second keeps rounding
    // in the division from dropping the value into the second before: t = 0 gives 25569.0000058,
    // and t = -1 gives 25568.9999942, the value refused creations answer.
    static double Datetime(int64_t t) { return (double(t) + 0.5) / 86400 + 25569; }
    static void UseUtc(bool utc) { Call("date_set_timezone", {utc ? 1 : 0}); }

private:
    // Stores a set variable with a leading "=", so one set to empty text is saved as "=" and stays
    // distinct from an unset one, saved as "".
    static void Save(const char* name, std::string* out) {
        const char* v = std::getenv(name);
        *out = v ? std::string("=") + v : "";
    }
    // Undoes Save: empty means the variable was not set and is removed; otherwise the text after
    // the "=" is put back.
    static void Restore(const char* name, const std::string& saved) {
        if (saved.empty()) unsetenv(name);
        else setenv(name, saved.c_str() + 1, 1);
    }
    std::string m_tz, m_lcAll;
};

}  // namespace

TEST_F(DateBuiltins, ConstantsAndTheEpoch) {
    UseUtc(true);
    EXPECT_EQ(Call("date_get_timezone").Real(), 1);
    EXPECT_DOUBLE_EQ(Call("date_create_datetime", {1970, 1, 1, 0, 0, 0}).Real(), 25569 + 0.5 / 86400);
    V y2k = Call("date_create_datetime", {2000, 1, 1, 0, 0, 0});
    // 2000-01-01 is 10957 days after the epoch, and 25569 + 10957 = 36526. date_date_of below
    // drops the half second along with the time of day.
    EXPECT_DOUBLE_EQ(y2k.Real(), 36526 + 0.5 / 86400);
    EXPECT_EQ(Call("date_get_second", {y2k}).Real(), 0);
    EXPECT_EQ(Call("date_get_year", {y2k}).Real(), 2000);
    EXPECT_EQ(Call("date_date_of", {y2k}).Real(), 36526);
    Call("date_set_timezone", {5});
    EXPECT_EQ(Call("date_get_timezone").Real(), 1) << "any zone but 0 is UTC";
    // Instants within a day of the epoch convert by their distance from it.
    V nearEpoch = Call("date_create_datetime", {1970, 1, 1, 0, 0, 5});
    EXPECT_EQ(Call("date_get_year", {nearEpoch}).Real(), 1970);
    EXPECT_EQ(Call("date_get_second", {nearEpoch}).Real(), 5);
}

TEST_F(DateBuiltins, CreationAndFieldsMatchPythonDatetime) {
    const int created[][6] = {{2000, 1, 1, 0, 0, 0},   {2016, 2, 29, 13, 45, 30}, {2021, 7, 4, 23, 59, 59},
                              {1999, 12, 31, 12, 0, 0}, {2999, 6, 15, 8, 30, 0},  {2024, 3, 31, 3, 30, 0},
                              {2015, 13, 1, 0, 0, 0}};  // month 13 carries into the next year
    // For each case Python prints four number lines, each with the instant and nine fields, then
    // one line of texts. The order is creation in Berlin then UTC, and within each, reading in
    // Berlin then UTC. The weekday is shifted so that Sunday is 0, and weeks are whole sevens of
    // days since 1 January. carry turns 2015 month 13 into 2016 month 1.
    std::string program =
        "import datetime as D, zoneinfo\n"
        "z = zoneinfo.ZoneInfo(\"Europe/Berlin\")\n"
        "U = D.timezone.utc\n"
        "def carry(y, m): return (y + (m - 1) // 12, (m - 1) % 12 + 1)\n"
        "for (y,m,d,h,mi,s) in [";
    for (const auto& c : created)
        program += "(" + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + "," +
                   std::to_string(c[3]) + "," + std::to_string(c[4]) + "," + std::to_string(c[5]) + "),";
    program +=
        "]:\n"
        "  y, m = carry(y, m)\n"
        "  tl = int(D.datetime(y,m,d,h,mi,s,tzinfo=z).timestamp())\n"
        "  tu = int(D.datetime(y,m,d,h,mi,s,tzinfo=U).timestamp())\n"
        "  for t in (tl, tu):\n"
        "    for zone in (z, U):\n"
        "      a = D.datetime.fromtimestamp(t, zone)\n"
        "      print(t, a.year, a.month, a.day, a.hour, a.minute, a.second, (a.weekday()+1)%7,\n"
        "            a.timetuple().tm_yday, (a.timetuple().tm_yday-1)//7)\n"
        "  print(D.datetime.fromtimestamp(tu, U).strftime(\"%c|%x|%X\").replace(\" \", \"_\"))\n";
    std::string output;
    REQUIRE_PYTHON(program, &output);
    std::istringstream in(output);
    const char* getters[] = {"date_get_year",   "date_get_month",  "date_get_day",       "date_get_hour",
                             "date_get_minute", "date_get_second", "date_get_weekday",   "date_get_day_of_year",
                             "date_get_week"};
    // These loops must consume the output in exactly the order the program prints it; one extra or
    // missing read would misalign every later comparison.
    for (const auto& c : created) {
        for (int creation = 0; creation < 2; ++creation) {
            for (int zone = 0; zone < 2; ++zone) {
                int64_t t;
                in >> t;
                UseUtc(creation == 1);
                // The instant is printed once per reading zone, but creation does not depend on
                // that zone, so it is checked on the first pass alone.
                if (zone == 0) {
                    V made = Call("date_create_datetime", {c[0], c[1], c[2], c[3], c[4], c[5]});
                    EXPECT_DOUBLE_EQ(made.Real(), Datetime(t)) << c[0] << "-" << c[1] << "-" << c[2] << " utc=" << creation;
                }
                // Creation may have used the other zone, so the flag is set again before the
                // fields are read.
                UseUtc(zone == 1);
                for (const char* getter : getters) {
                    double expected;
                    in >> expected;
                    EXPECT_EQ(Call(getter, {Datetime(t)}).Real(), expected) << getter << " t=" << t << " utc=" << zone;
                }
            }
        }
        std::string texts;
        in >> texts;
        // Python replaced spaces with underscores so that the three texts arrive as a single
        // token; this restores them, including the double space %c puts before a one-digit day.
        for (char& ch : texts)
            if (ch == '_') ch = ' ';
        UseUtc(true);
        V made = Call("date_create_datetime", {c[0], c[1], c[2], c[3], c[4], c[5]});
        std::string ours = Call("date_datetime_string", {made}).Str() + "|" + Call("date_date_string", {made}).Str() +
                           "|" + Call("date_time_string", {made}).Str();
        EXPECT_EQ(ours, texts);
    }
    EXPECT_TRUE(s_exitCodes.empty());
}

TEST_F(DateBuiltins, OutOfRangeInstantsAreRefused) {
    UseUtc(true);
    // Creation outside 1970..3000 is a fatal report; a quiet game goes on
    // with the datetime of -1 seconds.
    const std::vector<std::vector<V>> outside = {{1969, 12, 31, 23, 59, 59}, {3001, 1, 1, 0, 0, 0}, {1, 1, 1, 0, 0, 0},
        // The lowest year and month are refused, never wrapped round.
        {-2147483648.0, 1, 1, 0, 0, 0}, {2000, -2147483648.0, 1, 0, 0, 0}};
    for (const auto& fields : outside) {
        EXPECT_DOUBLE_EQ(Call("date_create_datetime", fields).Real(), 25568.99999421296);
        // Taking the error on each pass means the next pass can match only its own report.
        EXPECT_NE(TakeLastError().find("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect"),
                  std::string::npos);
    }
    EXPECT_EQ(s_exitCodes.size(), outside.size()) << "each report ends the game";
    EXPECT_DOUBLE_EQ(Call("date_create_datetime", {3000, 12, 31, 23, 59, 59}).Real(), Datetime(kDateLastSecond));
    EXPECT_EQ(Call("date_create_date", {3001, 1, 1}).Real(), Datetime(-1));
    // Clears the report from the refused date, so that the check at the end of the test sees just
    // what the increments leave.
    TakeLastError();

    // One second past the last accepted one, and noon on 31 December 1969. 1e300 joins them as a
    // value whose seconds fit no 64-bit integer.
    double beyond = Datetime(kDateLastSecond + 1), before = 25568.5;
    for (double d : {beyond, before, 1e300}) {
        EXPECT_EQ(Call("date_get_year", {d}).Real(), -1);
        EXPECT_EQ(Call("date_get_weekday", {d}).Real(), -1);
        EXPECT_EQ(Call("date_get_day_of_year", {d}).Real(), 0);
        EXPECT_EQ(Call("date_days_in_month", {d}).Real(), 0);
        // A refused instant is treated as lying in a common year: 365 days and not leap, while the
        // year itself reads -1.
        EXPECT_EQ(Call("date_days_in_year", {d}).Real(), 365);
        EXPECT_EQ(Call("date_leap_year", {d}).Real(), 0);
        EXPECT_EQ(Call("date_is_today", {d}).Real(), 0);
        // An input out of range gives a plain -1, unlike a valid input whose result leaves the
        // range, which gives the datetime of -1 seconds.
        EXPECT_EQ(Call("date_inc_day", {d, 1}).Real(), -1);
        EXPECT_EQ(Call("date_datetime_string", {d}).Str(), "invalid time");
    }
    // An increment that leaves the range answers the datetime of -1 seconds.
    EXPECT_EQ(Call("date_inc_year", {Datetime(0), 2000}).Real(), Datetime(-1));
    EXPECT_EQ(Call("date_inc_second", {Datetime(0), -1}).Real(), Datetime(-1));
    // 1970 plus this count exceeds a 32-bit int, so the sum must be refused rather than wrap to an
    // accepted year.
    EXPECT_EQ(Call("date_inc_year", {Datetime(0), 2147483647}).Real(), Datetime(-1));
    EXPECT_TRUE(TakeLastError().empty()) << "increments report nothing";
}

TEST_F(DateBuiltins, IncrementsCarryInUtc) {
    UseUtc(true);
    auto at = [](int y, int m, int d, int h = 0) { return Call("date_create_datetime", {y, m, d, h, 0, 0}); };
    // The tolerance of 1e-9 days is about 0.09 milliseconds: enough for rounding, far too small to
    // hide a wrong second.
    auto same = [](const V& a, const V& b) { return std::fabs(a.Real() - b.Real()) < 1e-9; };
    // The day number is kept and its excess spills over: 31 February 2015 is three days past the
    // 28th, so 3 March. In leap year 2016 the same step gives 2 March.
    EXPECT_TRUE(same(Call("date_inc_month", {at(2015, 1, 31), 1}), at(2015, 3, 3)));
    EXPECT_TRUE(same(Call("date_inc_month", {at(2016, 1, 31), 1}), at(2016, 3, 2)));
    EXPECT_TRUE(same(Call("date_inc_year", {at(2016, 2, 29), 1}), at(2017, 3, 1)));
    EXPECT_TRUE(same(Call("date_inc_day", {at(2016, 3, 1), -1}), at(2016, 2, 29)));
    EXPECT_TRUE(same(Call("date_inc_week", {at(2016, 12, 28), 1}), at(2017, 1, 4)));
    EXPECT_TRUE(same(Call("date_inc_hour", {at(2016, 12, 31, 23), 2}), at(2017, 1, 1, 1)));
    // Local time in use: the increment still moves whole UTC days across DST.
    UseUtc(false);
    // This is 02:00 in Berlin. On the next day the clocks skip from 02:00 to 03:00, so adding a
    // day by the local clock would aim at a time that does not exist.
    V march = Call("date_inc_day", {Datetime(1711760400), 1});  // 2024-03-30 01:00 UTC
    EXPECT_DOUBLE_EQ(march.Real(), Datetime(1711760400 + 86400));
}

TEST_F(DateBuiltins, OfYearSpansAndComparisons) {
    UseUtc(true);
    V jan1 = Call("date_create_datetime", {2016, 1, 1, 5, 30, 0});
    EXPECT_EQ(Call("date_get_day_of_year", {jan1}).Real(), 1);
    // Hours, minutes and seconds of the year count from 0, while the day counts from 1: 05:30 is
    // hour 5, minute 5 * 60 + 30 = 330 and second 330 * 60 = 19800.
    EXPECT_EQ(Call("date_get_hour_of_year", {jan1}).Real(), 5);
    EXPECT_EQ(Call("date_get_minute_of_year", {jan1}).Real(), 330);
    EXPECT_EQ(Call("date_get_second_of_year", {jan1}).Real(), 19800);
    EXPECT_EQ(Call("date_get_week", {Call("date_create_date", {2016, 1, 8})}).Real(), 1);
    EXPECT_EQ(Call("date_get_week", {jan1}).Real(), 0);
    EXPECT_EQ(Call("date_get_day_of_year", {Call("date_create_date", {2016, 12, 31})}).Real(), 366);
    EXPECT_EQ(Call("date_days_in_month", {Call("date_create_date", {2016, 2, 10})}).Real(), 29);
    EXPECT_EQ(Call("date_days_in_year", {jan1}).Real(), 366);
    EXPECT_EQ(Call("date_leap_year", {Call("date_create_date", {2100, 3, 1})}).Real(), 0);

    double d = 40000.25;
    // Spans use average lengths, a year of 365.25 days and a month of a twelfth of that, 30.4375.
    // The year span below passes the later date first and still expects a positive answer.
    EXPECT_DOUBLE_EQ(Call("date_month_span", {d, d + 365.25}).Real(), 12);
    EXPECT_DOUBLE_EQ(Call("date_year_span", {d + 365.25, d}).Real(), 1);
    EXPECT_DOUBLE_EQ(Call("date_week_span", {d, d + 14}).Real(), 2);
    EXPECT_DOUBLE_EQ(Call("date_hour_span", {d, d + 0.5}).Real(), 12);
    EXPECT_DOUBLE_EQ(Call("date_second_span", {d, d + 1}).Real(), 86400);
    EXPECT_EQ(Call("date_compare_date", {d, d + 0.5}).Real(), 0);
    EXPECT_EQ(Call("date_compare_datetime", {d, d + 0.5}).Real(), -1);
    EXPECT_EQ(Call("date_compare_datetime", {d + 1, d}).Real(), 1);
    // Only the fractions count: 40000.75 against 40003.5 compares 0.75 with 0.5 and gives 1,
    // although the first date is earlier.
    EXPECT_EQ(Call("date_compare_time", {d + 0.5, d + 3.25}).Real(), 1);
    EXPECT_DOUBLE_EQ(Call("date_time_of", {d}).Real(), 0.25);

    // With local time in use, date_time_of still gives the UTC time of day.
    UseUtc(false);
    V localNoon = Call("date_create_datetime", {2016, 7, 1, 12, 0, 0});  // 10:00 UTC in summer
    // The tolerance, about 0.86 seconds, has to cover the half second that creation adds.
    EXPECT_NEAR(Call("date_time_of", {localNoon}).Real(), 10.0 / 24, 1e-5);

    struct Validity {
        std::vector<V> args;
        double expected;
    };
    // The leap day cases cover the century rule: 2000 divides by 400 and has a 29 February, 2100
    // does not.
    const Validity dates[] = {{{1969, 12, 31}, 0}, {{2016, 2, 29}, 1}, {{2015, 2, 29}, 0},
                              {{2000, 2, 29}, 1},  {{2100, 2, 29}, 0}, {{2016, 13, 1}, 0}, {{2016, 4, 31}, 0}};
    for (const Validity& v : dates) EXPECT_EQ(Call("date_valid_date", v.args).Real(), v.expected);
    EXPECT_EQ(Call("date_valid_time", {23, 59, 59}).Real(), 1);
    EXPECT_EQ(Call("date_valid_time", {24, 0, 0}).Real(), 0);
    EXPECT_EQ(Call("date_valid_datetime", {2016, 2, 29, 12, 60, 0}).Real(), 0);
    EXPECT_EQ(Call("date_valid_datetime", {2016, 2, 29, 12, 0, 0}).Real(), 1);
}

TEST_F(DateBuiltins, CurrentTimeAndToday) {
    // Read before the calls, so the current datetime can equal it but not precede it; the
    // two-second margin allows the clock to tick in between.
    double before = Datetime(int64_t(time(nullptr)));
    V a = Call("date_current_datetime"), b = Call("date_current_date"), c = Call("date_current_time");
    EXPECT_GE(a.Real(), before);
    EXPECT_LT(a.Real() - before, 2.0 / 86400);
    // The current date and current time builtins both answer the full datetime, not just its whole
    // or fractional part.
    EXPECT_NEAR(b.Real(), a.Real(), 2.0 / 86400);
    EXPECT_NEAR(c.Real(), a.Real(), 2.0 / 86400);
    EXPECT_EQ(Call("date_is_today", {a}).Real(), 1);
    // Two days back cannot be today in either zone, whatever the hour the test runs.
    EXPECT_EQ(Call("date_is_today", {a.Real() - 2}).Real(), 0);

    // A time of day alone is the fraction date_time_of reads back.
    V t = Call("date_create_time", {6, 30, 15});
    // t already carries a half second, so the one in Datetime(0) is taken off first. The sum is
    // 06:30:15.5 UTC on 1 January 1970, which reads as hour 7 in Berlin; creating a time applies
    // no zone shift.
    EXPECT_EQ(Call("date_get_hour", {Datetime(0) - 0.5 / 86400 + t.Real()}).Real(), 1 + 6) << "Berlin is UTC+1";
    EXPECT_NEAR(t.Real(), (6 * 3600 + 30 * 60 + 15.5) / 86400.0, 1e-12);
}
