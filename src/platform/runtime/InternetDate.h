#pragma once
// The date texts of Internet protocols and the W3C profile of ISO 8601, as they
// appear in HTTP headers, feeds and tag data:
//   ANSI C     "Sun Nov  6 08:49:37 1994"
//   W3C        "1994-11-06", "1994-11-06T08:49:37.25+01:00" (seconds, fraction and zone optional)
//   RFC 1123   "Sun, 06 Nov 1994 08:49:37 GMT"
//   RFC 1036   "Sunday, 06-Nov-94 08:49:37 GMT" (two-digit years 70-99 are 19xx, 00-69 20xx)
// Names are English whatever the locale. The clock time is returned as written:
// a zone or offset in the text is read over but not applied.

#include <string_view>

namespace tsm {

struct DateFields {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Tries the four forms in the order above; fields are range-checked (month 1-12,
// day 1-31, hour 0-23, minute and second 0-59) but not against the calendar.
bool ParseInternetDate(std::string_view text, DateFields& fields);

}  // namespace tsm
