/*
 * Checks dates stored as a double of days since 1899-12-30, the spans between them, and their
 * conversion to and from FILETIME and Unix time. Most tests run a table through both directions,
 * building a value from its fields and reading the fields back from the value. The fixture sets a
 * time zone before each test, because FILETIME counts in UTC while the dates hold local time.
 * Invalid input is followed through as well: it has to show in the status and carry on through
 * arithmetic.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/runtime/FileTime.h"
#include "platform/runtime/OleDateTime.h"

using tsm::OleDateTime;
using tsm::OleDateTimeSpan;

namespace {

// Each test names its time zone; the one before is put back afterwards.
class OleDateTimeTest : public ::testing::Test {
protected:
    // Berlin is the default because it differs from UTC in winter and in summer, so a conversion
    // that forgets the zone shows up.
    void SetUp() override {
        const char* previous = std::getenv("TZ");
        // Copied at once, since the setenv in UseZone may make the pointer from getenv useless.
        m_Previous = previous ? previous : "";
        // An unset TZ and an empty one mean different things to the C library, so an empty
        // m_Previous alone could not say which to restore.
        m_HadPrevious = previous != nullptr;
        UseZone("Europe/Berlin");
    }
    void TearDown() override {
        if (m_HadPrevious) {
            ::setenv("TZ", m_Previous.c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    // tzset makes the C library take up the changed variable; localtime_r, for one, is not
    // required to look at it by itself.
    static void UseZone(const char* zone) {
        ::setenv("TZ", zone, 1);
        ::tzset();
    }

private:
    std::string m_Previous;
    bool m_HadPrevious = false;
};

constexpr double kSecond = 1.0 / 86400.0;

// The integer part is the day and the fraction is the time of day: 42429.75 is 2016-02-29 at
// 18:00. Days of the week run from 1 for Sunday to 7 for Saturday, so day 0, a Saturday, gives 7.
TEST_F(OleDateTimeTest, FieldsAndStoredValuesMatchTheOleEncoding) {
    struct Case {
        int year, month, day, hour, minute, second;
        double value;
        int dayOfWeek;
    };
    const std::vector<Case> cases = {
        {1899, 12, 30, 0, 0, 0, 0.0, 7},
        {1900, 1, 1, 0, 0, 0, 2.0, 2},
        {2015, 2, 14, 12, 0, 0, 42049.5, 7},
        {2016, 2, 29, 18, 0, 0, 42429.75, 2},
        // Before the epoch the integer part counts back and the fraction forward.
        {1899, 12, 29, 6, 0, 0, -1.25, 6},
        {1899, 12, 29, 18, 0, 0, -1.75, 6},
        {1800, 1, 1, 12, 0, 0, -36522.5, 4},
        {100, 1, 1, 0, 0, 0, -657434.0, 6},
        {9999, 12, 31, 23, 59, 59, 2958465.0 + 86399 * kSecond, 6},
    };
    for (const Case& c : cases) {
        OleDateTime date;
        ASSERT_TRUE(date.SetDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second)) << c.year;
        // The tolerance of 1e-9 days is under a tenth of a millisecond, room for floating-point
        // noise but far too little to hide a wrong second.
        EXPECT_NEAR(date.Value(), c.value, 1e-9) << c.year;
        // Built from the table's value and not from date, so an error made alike in both
        // directions cannot cancel out.
        const OleDateTime stored(c.value);
        EXPECT_EQ(stored.GetStatus(), OleDateTime::valid);
        EXPECT_EQ(stored.GetYear(), c.year);
        EXPECT_EQ(stored.GetMonth(), c.month);
        EXPECT_EQ(stored.GetDay(), c.day);
        EXPECT_EQ(stored.GetHour(), c.hour);
        EXPECT_EQ(stored.GetMinute(), c.minute);
        EXPECT_EQ(stored.GetSecond(), c.second);
        EXPECT_EQ(stored.GetDayOfWeek(), c.dayOfWeek) << c.year;
    }
    EXPECT_EQ(OleDateTime(2016, 12, 31, 0, 0, 0).GetDayOfYear(), 366);
    EXPECT_EQ(OleDateTime(2015, 1, 1, 0, 0, 0).GetDayOfYear(), 1);
}

// Fields just outside their range are refused and not carried over: 2015-02-29 does not become
// March 1. 1900 is in the table because a century is a leap year only when 400 divides it.
TEST_F(OleDateTimeTest, ImpossibleDatesAreRefused) {
    struct Case {
        int year, month, day, hour, minute, second;
    };
    const std::vector<Case> cases = {
        {2015, 2, 29, 0, 0, 0}, {1900, 2, 29, 0, 0, 0}, {2015, 4, 31, 0, 0, 0}, {2015, 13, 1, 0, 0, 0},
        {2015, 0, 10, 0, 0, 0}, {2015, 1, 0, 0, 0, 0},  {2015, 1, 1, 24, 0, 0}, {2015, 1, 1, 0, 60, 0},
        {2015, 1, 1, 0, 0, 60}, {2015, 1, 1, -1, 0, 0}, {99, 12, 31, 0, 0, 0},  {10000, 1, 1, 0, 0, 0},
        {2015, -1, 1, 0, 0, 0}, {2015, 1, -1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Starts out valid, so the checks below prove that a refused SetDateTime replaces the old
        // date instead of leaving it in place.
        OleDateTime date(2000, 1, 1, 0, 0, 0);
        EXPECT_FALSE(date.SetDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second))
            << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute << ":" << c.second;
        EXPECT_EQ(date.GetStatus(), OleDateTime::invalid);
        EXPECT_EQ(date.GetYear(), -1);
        EXPECT_EQ(date.Format("%Y"), "");
    }
    // One day past either end of the range: 9999-12-31 is 2958465 and 0100-01-01 is -657434.
    EXPECT_EQ(OleDateTime(2958466.0).GetStatus(), OleDateTime::invalid);
    EXPECT_EQ(OleDateTime(-657435.0).GetStatus(), OleDateTime::invalid);
    EXPECT_EQ(OleDateTime(NAN).GetStatus(), OleDateTime::invalid);
}

TEST_F(OleDateTimeTest, ValuesReadToTheNearestSecond) {
    EXPECT_EQ(OleDateTime(42049.5 + 0.4 * kSecond).GetSecond(), 0);
    EXPECT_EQ(OleDateTime(42049.5 + 0.6 * kSecond).GetSecond(), 1);
    // About 0.009 seconds short of midnight. Rounding to the nearest second has to carry into the
    // day as well, giving 1899-12-31 00:00 and not hour 24 of the 30th.
    const OleDateTime almostMidnight(0.9999999);
    EXPECT_EQ(almostMidnight.GetDay(), 31);
    EXPECT_EQ(almostMidnight.GetHour(), 0);
}

// Below zero the raw doubles run against time within a day: -1.75 is later than -1.25 although it
// is the smaller number. Comparing, subtracting and adding must therefore work on a continuous
// time scale and not on the stored values.
TEST_F(OleDateTimeTest, ArithmeticAndOrderFollowTimeAcrossTheEpoch) {
    const OleDateTime morning(-1.25);  // 1899-12-29 06:00
    const OleDateTime evening(-1.75);  // 1899-12-29 18:00
    EXPECT_LT(morning, evening);
    EXPECT_LT(evening, OleDateTime(0.0));
    EXPECT_NEAR((evening - morning).Value(), 0.5, 1e-12);

    // Adding 0.5 to the raw -1.75 would give -1.25, which is earlier on the same day. The right
    // result crosses the epoch to 0.25.
    const OleDateTime later = evening + OleDateTimeSpan(0, 12, 0, 0);
    EXPECT_NEAR(later.Value(), 0.25, 1e-12);  // 1899-12-30 06:00
    const OleDateTime back = later - OleDateTimeSpan(0, 12, 0, 0);
    EXPECT_NEAR(back.Value(), -1.75, 1e-12);
    EXPECT_EQ(back.GetHour(), 18);

    // 2015 is no leap year, so the hour added carries through midnight and from February 28 into
    // March.
    OleDateTime date(2015, 2, 28, 23, 30, 0);
    date += OleDateTimeSpan(0, 1, 0, 0);
    EXPECT_EQ(date.Format("%Y-%m-%d %H:%M:%S"), "2015-03-01 00:30:00");
    // The distance is 24.5 hours, and the total counts whole hours.
    EXPECT_EQ((date - OleDateTime(2015, 2, 28, 0, 0, 0)).GetTotalHours(), 24.0);

    EXPECT_EQ((OleDateTime(9999, 12, 31, 0, 0, 0) + OleDateTimeSpan(1.0)).GetStatus(), OleDateTime::invalid);
    // February 30 leaves this date invalid, and the result of arithmetic with it has to be invalid
    // too, be it a date or a span.
    OleDateTime invalid(2015, 2, 30, 0, 0, 0);
    EXPECT_EQ((invalid + OleDateTimeSpan(1.0)).GetStatus(), OleDateTime::invalid);
    EXPECT_EQ((date - invalid).GetStatus(), OleDateTimeSpan::invalid);
}

// The span is first rounded to whole seconds, then cut toward zero. 59.6 becomes 60 seconds, so 1
// minute and 0 seconds. -90061 is one day, hour, minute and second, all negative: its totals are
// -1501 minutes, -25 hours and -1 day, and each part is -1.
TEST_F(OleDateTimeTest, SpansCountWholeUnitsAfterHalfSecondRounding) {
    struct Case {
        double seconds;
        double totalMinutes, totalHours, totalDays;
        int hours, minutes, secondsPart;
    };
    const std::vector<Case> cases = {
        {59.4, 0, 0, 0, 0, 0, 59},       {59.6, 1, 0, 0, 0, 1, 0},
        {-59.6, -1, 0, 0, 0, -1, 0},     {3599.6, 60, 1, 0, 1, 0, 0},
        {5400, 90, 1, 0, 1, 30, 0},      {86399.4, 1439, 23, 0, 23, 59, 59},
        {86399.6, 1440, 24, 1, 0, 0, 0}, {-90061, -1501, -25, -1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        const OleDateTimeSpan span(c.seconds * kSecond);
        EXPECT_EQ(span.GetTotalMinutes(), c.totalMinutes) << c.seconds;
        EXPECT_EQ(span.GetTotalHours(), c.totalHours) << c.seconds;
        EXPECT_EQ(span.GetTotalDays(), c.totalDays) << c.seconds;
        EXPECT_EQ(span.GetHours(), c.hours) << c.seconds;
        EXPECT_EQ(span.GetMinutes(), c.minutes) << c.seconds;
        EXPECT_EQ(span.GetSeconds(), c.secondsPart) << c.seconds;
    }
    // Stored dates differ by whole seconds give or take rounding noise, which the half second absorbs.
    const OleDateTime noon(2015, 2, 14, 12, 0, 0);
    // Steps from 12:01 to 21:59, so the day stays the same. A full minute must not fall one short
    // through noise, and 59 seconds must not be rounded up to the next minute.
    for (int minute = 1; minute < 600; ++minute) {
        const OleDateTime later(2015, 2, 14, 12 + minute / 60, minute % 60, 0);
        const OleDateTime almost(2015, 2, 14, 12 + (minute - 1) / 60, (minute - 1) % 60, 59);
        ASSERT_EQ((later - noon).GetTotalMinutes(), minute);
        ASSERT_EQ((almost - noon).GetTotalMinutes(), minute - 1);
        ASSERT_EQ((noon - later).GetTotalMinutes(), -minute);
    }
    // 86400 + 7200 + 180 + 4 seconds.
    EXPECT_EQ(OleDateTimeSpan(1, 2, 3, 4).GetTotalSeconds(), 93784);
    EXPECT_EQ(OleDateTimeSpan(1, 2, 3, 4).GetDays(), 1);
}

TEST_F(OleDateTimeTest, FormatUsesStrftime) {
    // Day and month names depend on the process locale; the expected English ones need "C".
    std::setlocale(LC_TIME, "C");
    const OleDateTime date(2015, 2, 14, 9, 5, 7);
    EXPECT_EQ(date.Format("%Y-%m-%d %H:%M:%S"), "2015-02-14 09:05:07");
    EXPECT_EQ(date.Format("%A %B %j"), "Saturday February 045");
    EXPECT_EQ(date.Format(""), "");
    EXPECT_EQ(OleDateTime(1850, 6, 1, 0, 0, 0).Format("%d.%m.%Y"), "01.06.1850");
}

TEST_F(OleDateTimeTest, FileTimeIsUtcAndDatesAreLocal) {
    constexpr long long kValentinesNoonUtc = 130683888000000000LL;  // 2015-02-14 12:00:00 UTC
    EXPECT_EQ(tsm::FileTimeFromUnixSeconds(1423915200), kValentinesNoonUtc);
    EXPECT_EQ(tsm::FileTimeToUnixSeconds(kValentinesNoonUtc), 1423915200);
    // The second argument is nanoseconds, and a FILETIME tick is 100 of them, so 999 is cut to 9
    // ticks.
    EXPECT_EQ(tsm::FileTimeFromUnixSeconds(0, 999), tsm::kFileTimeUnixEpoch + 9);
    EXPECT_EQ(tsm::FileTimeToUnixSeconds(tsm::kFileTimeUnixEpoch - 5000000), -1);  // rounds down before 1970

    struct Case {
        const char* zone;
        long long fileTime;
        const char* local;
    };
    // A date in July, so Berlin is two hours ahead of UTC and not one: the offset must be that of
    // the date converted, not today's.
    const long long summerNoonUtc = tsm::FileTimeFromUnixSeconds(1435752000);  // 2015-07-01 12:00:00 UTC
    const std::vector<Case> cases = {
        {"UTC", kValentinesNoonUtc, "2015-02-14 12:00:00"},
        {"Europe/Berlin", kValentinesNoonUtc, "2015-02-14 13:00:00"},
        {"Europe/Berlin", summerNoonUtc, "2015-07-01 14:00:00"},
        {"America/New_York", kValentinesNoonUtc, "2015-02-14 07:00:00"},
        {"Europe/Berlin", kValentinesNoonUtc + 9999999, "2015-02-14 13:00:00"},  // the fraction is cut off
    };
    for (const Case& c : cases) {
        UseZone(c.zone);
        const OleDateTime local = tsm::FileTimeToOleDateTime(c.fileTime);
        EXPECT_EQ(local.Format("%Y-%m-%d %H:%M:%S"), c.local) << c.zone;
        // The way back gives whole seconds, so the expected value has its ticks below one second
        // removed by the integer division.
        EXPECT_EQ(tsm::FileTimeFromOleDateTime(local), c.fileTime / 10000000 * 10000000) << c.zone;
    }
    // 0 is the answer for an invalid date, so callers cannot tell it from the first FILETIME tick.
    EXPECT_EQ(tsm::FileTimeFromOleDateTime(OleDateTime(2015, 2, 30, 0, 0, 0)), 0);
}

TEST_F(OleDateTimeTest, NowAgreesWithTheSystemClock) {
    // Each reading is bracketed by the clock it comes from: time() reads the kernel's coarse clock, which may still
    // show the last second for a tick after clock_gettime() has passed into the next one.
    const auto realtimeSeconds = [] {
        struct timespec now;
        ::clock_gettime(CLOCK_REALTIME, &now);
        return now.tv_sec;
    };
    // The order of these readings is the test: each value must lie between two readings of its
    // clock, so a second that turns over midway does no harm.
    const time_t before = std::time(nullptr);
    const OleDateTime now = OleDateTime::GetCurrentTime();
    const time_t after = std::time(nullptr);
    const time_t fileBefore = realtimeSeconds();
    const long long fileNow = tsm::FileTimeNow();
    const time_t fileAfter = realtimeSeconds();
    time_t seconds = 0;
    ASSERT_TRUE(now.ToUnixTime(seconds));
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
    EXPECT_GE(tsm::FileTimeToUnixSeconds(fileNow), fileBefore);
    EXPECT_LE(tsm::FileTimeToUnixSeconds(fileNow), fileAfter);
}

}  // namespace
