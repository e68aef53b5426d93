/*
 * Table-driven tests check how CDBFuncs turns date texts into OleDateTime values. Accepted texts
 * go through ParseDateTime and are compared in the fixed form that Show gives; refused texts go
 * through ParseDateTimeString, where the date's status and the logged line are checked as well.
 * The last test switches LC_TIME, which belongs to the whole process, and sets it to C.UTF-8
 * before it judges the results.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "core/Database/Main/DBFuncs.h"
#include "platform/runtime/Log.h"

using tsm::OleDateTime;
using tsm::log::Capture;
using tsm::log::SEVERE;

namespace {

// A date without valid status becomes the word "invalid", so a failed parse shows up as a plain
// text mismatch and its fields are never read.
std::string Show(const OleDateTime& date) {
    if (date.GetStatus() != OleDateTime::valid) return "invalid";
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", date.GetYear(), date.GetMonth(), date.GetDay(),
                  date.GetHour(), date.GetMinute(), date.GetSecond());
    return text;
}

TEST(DBFuncsDate, AcceptedForms) {
    const struct {
        const char* text;
        const char* date;
    } cases[] = {
        // Picture time stamps, ISO dates.
        {"2010:05:13 10:20:30", "2010-05-13 10:20:30"},
        {"2010-05-13", "2010-05-13 00:00:00"},
        {"2010-05-13 10:20", "2010-05-13 10:20:00"},
        // A year alone, inside (1900, 2100).
        {"1995", "1995-01-01 00:00:00"},
        {"1901", "1901-01-01 00:00:00"},
        {"2099", "2099-01-01 00:00:00"},
        // Slash dates: day first when it fits, else month first; a time after them is ignored.
        {"13/05/2010", "2010-05-13 00:00:00"},
        {"05/13/2010", "2010-05-13 00:00:00"},
        {"05/06/2010", "2010-06-05 00:00:00"},
        {"13/05/2010 18:30", "2010-05-13 00:00:00"},
        // Internet forms keep their clock time whatever the zone.
        {"Sun, 06 Nov 1994 08:49:37 GMT", "1994-11-06 08:49:37"},
        {"Sun, 06 Nov 1994 08:49:37 +0900", "1994-11-06 08:49:37"},
        {"Sunday, 06-Nov-94 08:49:37 GMT", "1994-11-06 08:49:37"},
        {"Sun Nov  6 08:49:37 1994", "1994-11-06 08:49:37"},
        {"2010-05-13T10:20:30.000000Z", "2010-05-13 10:20:30"},
        {"2010-05-13T23:20:30-05:00", "2010-05-13 23:20:30"},
    };
    for (const auto& c : cases) {
        OleDateTime date;
        EXPECT_TRUE(CDBFuncs::ParseDateTime(c.text, date)) << c.text;
        EXPECT_EQ(Show(date), c.date) << c.text;
    }
}

// The logged text is the one the parser worked on, not always the caller's: "2010:02:30 10:00:00"
// has its date colons turned into hyphens before it is refused, so the log shows "2010-02-30
// 10:00:00".
TEST(DBFuncsDate, RejectedFormsAreLoggedWithTheTextAsChanged) {
    const struct {
        const char* text;
        const char* logged;
    } cases[] = {
        {"1899", "1899"},
        {"2100", "2100"},
        {"/05/2010", "/05/2010"},  // a leading slash skips the slash forms
        {"13/13/2010", "13/13/2010"},
        // Dates the calendar does not have.
        {"31/04/2010", "31/04/2010"},
        {"04/31/2010", "04/31/2010"},
        {"2010-04-31", "2010-04-31"},
        {"2010:02:30 10:00:00", "2010-02-30 10:00:00"},
        {"Sun, 31 Apr 1994 08:49:37 GMT", "Sun, 31 Apr 1994 08:49:37 GMT"},
        {"soon", "soon"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // A new capture for each case keeps the count of one from including lines of earlier
        // cases.
        Capture capture;
        // The date starts with a value, so the status check fails if a refused text leaves it
        // untouched.
        OleDateTime date(40000.0);
        EXPECT_FALSE(CDBFuncs::ParseDateTimeString(c.text, date)) << c.text;
        EXPECT_NE(date.GetStatus(), OleDateTime::valid) << c.text;
        EXPECT_EQ(capture.Count(SEVERE, std::string("Unable to parse date: ") + c.logged), 1) << c.text;
    }
}

TEST(DBFuncsDate, UsersLocaleComesFirst) {
    // setlocale returns null and keeps the current locale when the requested one is missing.
    if (!std::setlocale(LC_TIME, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    OleDateTime date;
    const bool dotted = CDBFuncs::ParseDateTime("13.05.2010", date);
    const std::string plain = Show(date);
    const bool timed = CDBFuncs::ParseDateTime("13.05.2010 10:20:30", date);
    const std::string withTime = Show(date);
    // Both results are stored by now, so the locale can go back before the checks; the last check
    // depends on it.
    std::setlocale(LC_TIME, "C.UTF-8");
    EXPECT_TRUE(dotted);
    EXPECT_EQ(plain, "2010-05-13 00:00:00");
    EXPECT_TRUE(timed);
    EXPECT_EQ(withTime, "2010-05-13 10:20:30");
    // Outside that locale the dotted form means nothing.
    EXPECT_FALSE(CDBFuncs::ParseDateTime("13.05.2010", date));
}

}  // namespace
