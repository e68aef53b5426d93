/*
 * Turns byte counts and microsecond durations into display text. Both functions choose a unit by
 * testing the value against a chain of limits, format the number through CDBFuncsFormat and fetch
 * unit words by id through CMsg. Neither keeps state between calls.
 */
#include "desktop/Report/DisplayFormat.h"

#include "core/Records/DBFuncsFormat.h"
#include "desktop/App/Msg.h"

std::string CDisplayFormat::FormatFileSize(long long bytes, int scale) {
    const long long k = scale;
    std::string number;
    unsigned unit;
    // At scale 1 this limit is 100 GB, so 50 GB is still given as 51200 MBs. The tests are strict:
    // exactly 10240 bytes stay bytes.
    if (bytes > k * 107374182400LL) {
        number = CDBFuncsFormat::FormatFloat(static_cast<float>(bytes) / 1073741824.0f);
        unit = 664;
    } else if (bytes > k * 10485760LL) {
        number = CDBFuncsFormat::FormatFloat(static_cast<float>(bytes) / 1048576.0f);
        unit = 665;
    } else if (bytes > k * 10240LL) {
        number = CDBFuncsFormat::FormatFloat(static_cast<float>(bytes) / 1024.0f);
        unit = 666;
    } else {
        number = CDBFuncsFormat::FormatInt64(bytes);
        unit = 667;
    }
    return number + " " + CMsg(unit).Text();
}

std::string CDisplayFormat::FormatDuration(long long microseconds) {
    if (microseconds <= 0) return "<n/a>";
    // Rounds down, so 1999999 gives 1 second.
    const long long s = microseconds / 1000000;
    if (s <= 59) return CDBFuncsFormat::FormatString("%lld %s", s, CMsg(653).c_str());
    if (s <= 3599) return CDBFuncsFormat::FormatString("%lld:%02lld", s / 60, s % 60);
    if (s <= 86399) return CDBFuncsFormat::FormatString("%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
    // Seconds are dropped from here on: 90061 s becomes 1 day, 1 hour, 1 minute. Zero hours or
    // minutes are left out.
    const long long days = s / 86400, hours = (s / 3600) % 24, minutes = (s / 60) % 60;
    std::string text = CDBFuncsFormat::FormatString("%lld %s", days, CMsg(days == 1 ? 656 : 397).c_str());
    if (hours > 0) text += CDBFuncsFormat::FormatString(" %lld %s", hours, CMsg(hours == 1 ? 657 : 396).c_str());
    if (minutes > 0)
        text += CDBFuncsFormat::FormatString(" %lld %s", minutes, CMsg(minutes == 1 ? 658 : 395).c_str());
    return text;
}
