/*
 * Writes a time as the GMT date text used in HTTP header fields, taking the English day and month
 * names from its own tables.
 */
#include "platform/http/HttpDate.h"

#include <cstdio>

namespace tsm::http {

std::string FormatHttpDate(std::time_t time) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm utc{};
    ::gmtime_r(&time, &utc);
    char text[40];
    // tm counts years from 1900 and months from 0, so time 0 gives "Thu, 01 Jan 1970 00:00:00
    // GMT".
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[utc.tm_wday % 7], utc.tm_mday,
                  kMonths[utc.tm_mon % 12], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

std::string FormatHttpDateNow() { return FormatHttpDate(std::time(nullptr)); }

}  // namespace tsm::http
