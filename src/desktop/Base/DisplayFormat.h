#pragma once
// Bit rates, byte counts and durations as the program shows them, with the unit
// words of the string table and the user's separators.

#include <cstdint>
#include <string>

class CDisplayFormat {
public:
    // " (1,234 kB/s)": note the leading space and the brackets.
    static std::string FormatBitrate(int64_t bitsPerSecond);
    // "10.5 MBs"; `scale` raises every threshold (callers pass 1, the status view 10).
    static std::string FormatFileSize(int64_t bytes, int64_t scale);
    // "<n/a>", "59 seconds", "4:05", "1:00:00", "1 day 1 hour 1 minute".
    static std::string FormatDuration(int64_t microseconds);
};
