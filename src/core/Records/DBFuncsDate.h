#pragma once
// Turns the many date texts of media tags, picture data and metadata files into a
// date value. Accepted, tried in this order:
//  1. the user's locale: "YYYY-MM-DD" with an optional " hh:mm" or " hh:mm:ss",
//     then the locale's own date form (strptime "%x", optionally followed by the
//     locale's clock time "%X" or "hh:mm");
//  2. a 19-character picture time stamp "YYYY:MM:DD hh:mm:ss" (its colons at
//     character 4 and 7 read as "-"), again through 1;
//  3. a year alone, 1901 to 2099 (1 January);
//  4. "d/m/y", else "m/d/y";
//  5. the Internet forms of platform/runtime/InternetDate.h (ANSI C, W3C,
//     RFC 1123, RFC 1036), with the clock time as written and any zone ignored.
// A form only counts when its fields make a real calendar date: 31/04/2010 is no
// date and falls through to the next form.

#include <string>

#include "platform/runtime/OleDateTime.h"

class CDBFuncsDate {
public:
    // True with the date set; false, logged, with the date invalid.
    static bool ParseDateTime(std::string text, tsm::OleDateTime& date);
    // The same for texts of metadata files.
    static bool ParseDateTimeString(std::string text, tsm::OleDateTime& date);
};
