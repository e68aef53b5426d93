#pragma once
// The two display formatters the report cells and the status pane need: a byte
// count and a duration as a person reads them, in the user's separators, with the
// units from the string table.

#include <string>

class CDisplayFormat {
public:
    // Bytes, kBs, MBs or GBs: a unit is taken only above ten (a hundred for GBs)
    // times `scale` of it.
    static std::string FormatFileSize(long long bytes, int scale);
    // "<n/a>" for nothing; seconds, m:ss, h:mm:ss, then days, hours and minutes.
    static std::string FormatDuration(long long microseconds);
};
