/*
 * Reads a date text by trying one form after another until one yields a real calendar date. The
 * order decides ambiguous texts: the locale's own reading of "5/3/2010" wins before the day-first
 * rule is asked. The helpers parse into a temporary and copy it out on success, so a failed form
 * leaves the caller's date alone for the next. When no form fits, the text is logged and the date
 * marked invalid.
 */
#include "core/Records/DBFuncsDate.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/Records/DBLog.h"
#include "platform/runtime/InternetDate.h"
#include "platform/runtime/StringUtil.h"

namespace {

// strptime returns null on failure, else the first character it did not read. Demanding only white
// space there makes "2010-05-01 x" fail the plain date form.
bool OnlyWhiteSpaceFrom(const char* rest) {
    return rest && std::string_view(rest).find_first_not_of(tsm::str::kWhiteSpace) == std::string_view::npos;
}

bool SetFromTm(const struct tm& fields, tsm::OleDateTime& date) {
    tsm::OleDateTime parsed;
    // struct tm counts years from 1900 and months from 0, so 110 and 4 stand for May 2010.
    if (!parsed.SetDateTime(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min,
                            fields.tm_sec))
        return false;
    date = parsed;
    return true;
}

// The whole text in one strptime form.
bool ParseWith(const std::string& text, const char* format, tsm::OleDateTime& date) {
    // Cleared first because strptime sets just the fields its format names; a form without a clock
    // time thus means midnight.
    struct tm fields {};
    const char* rest = ::strptime(text.c_str(), format, &fields);
    return OnlyWhiteSpaceFrom(rest) && SetFromTm(fields, date);
}

// What the user would type: the ISO date, then the forms of the user's locale
// (the process's LC_TIME, which CDBFuncsFormat::SetLocale takes from the environment).
bool ParseLocaleDate(const std::string& text, tsm::OleDateTime& date) {
    for (const char* format : {"%Y-%m-%d %H:%M:%S", "%Y-%m-%d %H:%M", "%Y-%m-%d", "%x %X", "%x %H:%M", "%x"}) {
        // The whole text must fit, so "2010-05-01 12:30" fails the first form for want of seconds
        // and is taken by the second.
        if (ParseWith(text, format, date)) return true;
    }
    return false;
}

// Day first when it fits, else month first.
bool ParseSlashDate(const std::string& text, tsm::OleDateTime& date) {
    const size_t slash = text.find('/');
    if (slash == std::string::npos || slash == 0) return false;
    int first = 0;
    int second = 0;
    int third = 0;
    // sscanf ignores what follows the third number, so a clock time behind the date is accepted
    // and dropped.
    if (std::sscanf(text.c_str(), "%d/%d/%d", &first, &second, &third) != 3) return false;
    tsm::OleDateTime parsed;
    // "5/3/2010" is 5 March; "3/25/2010" goes to the other branch, as 25 is no month. Once the
    // ranges fit, a day the month lacks ends the attempt without trying the other order.
    if (first >= 1 && first <= 31 && second >= 1 && second <= 12) {
        if (!parsed.SetDate(third, second, first)) return false;
    } else if (second >= 1 && second <= 31 && first >= 1 && first <= 12) {
        if (!parsed.SetDate(third, first, second)) return false;
    } else {
        return false;
    }
    date = parsed;
    return true;
}

}  // namespace

bool CDBFuncsDate::ParseDateTime(std::string text, tsm::OleDateTime& date) {
    if (ParseLocaleDate(text, date)) return true;

    // Characters 4 and 7 are replaced whatever they are, and the edited text is what the later
    // steps and the log see.
    if (tsm::str::Utf8CharCount(text) == 19) {
        for (const size_t index : {4, 7}) {
            // Character positions are turned into byte offsets because a UTF-8 character can take
            // several bytes.
            const size_t begin = tsm::str::Utf8ByteOffset(text, index);
            const size_t end = tsm::str::Utf8ByteOffset(text, index + 1);
            text = text.substr(0, begin) + "-" + text.substr(end);
        }
        if (ParseLocaleDate(text, date)) return true;
    }

    if (tsm::str::Utf8CharCount(text) == 4) {
        // atoi gives 0 for a text without a leading number, which the range test then rejects.
        const int year = std::atoi(text.c_str());
        if (year > 1900 && year < 2100 && date.SetDate(year, 1, 1)) return true;
    }

    if (ParseSlashDate(text, date)) return true;

    tsm::DateFields fields;
    if (tsm::ParseInternetDate(text, fields)) {
        tsm::OleDateTime parsed;
        if (parsed.SetDateTime(fields.year, fields.month, fields.day, fields.hour, fields.minute, fields.second)) {
            date = parsed;
            return true;
        }
    }

    DB_LOG(SEVERE, "CDBFuncs::ParseDateTime", "Unable to parse date: %s", text.c_str());
    date.SetStatus(tsm::OleDateTime::invalid);
    return false;
}

bool CDBFuncsDate::ParseDateTimeString(std::string text, tsm::OleDateTime& date) {
    return ParseDateTime(std::move(text), date);
}
