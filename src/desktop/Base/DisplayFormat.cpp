/*
 * Turns raw numbers into display text by picking a unit from the size of the value, dividing by it
 * and adding the unit's word from the string table. Bit rates are cut to whole units, while file
 * sizes above the lowest unit keep a fraction.
 */
#include "desktop/Base/DisplayFormat.h"

#include "core/Database/Main/DBFuncs.h"
#include "desktop/Base/Msg.h"

namespace {

std::string Words(long long count, unsigned one, unsigned many) {
    return std::to_string(count) + " " + CMsg(count == 1 ? one : many).Text();
}

}  // namespace

std::string CDisplayFormat::FormatBitrate(int64_t v) {
    long long number = v;
    unsigned unit = 663;
    // Each step starts above eight of its unit, so the integer division still leaves a useful
    // number: 8192 stays as it is, and 1264000 / 1024 gives 1,234.
    if (v > 8589934592LL) {
        number = v / 1073741824LL;
        unit = 660;
    } else if (v > 8388608) {
        number = v / 1048576;
        unit = 661;
    } else if (v > 8192) {
        number = v / 1024;
        unit = 662;
    }
    return " (" + CDBFuncs::FormatInt64(number) + " " + CMsg(unit).Text() + ")";
}

std::string CDisplayFormat::FormatFileSize(int64_t v, int64_t k) {
    // The thresholds in floating point: a large scale must not overflow them.
    const double scale = static_cast<double>(k);
    const double value = static_cast<double>(v);
    // The scale moves only the thresholds, not the divisor: 11010048 bytes give 10.5 in unit 665
    // at scale 1, but 10752 in unit 666 at scale 10.
    auto scaled = [&](double divisor, unsigned unit) {
        return CDBFuncs::FormatFloat(static_cast<float>(v) / static_cast<float>(divisor)) + " " + CMsg(unit).Text();
    };
    if (value > scale * 107374182400.0) return scaled(1073741824.0, 664);
    if (value > scale * 10485760.0) return scaled(1048576.0, 665);
    if (value > scale * 10240.0) return scaled(1024.0, 666);
    return CDBFuncs::FormatInt64(v) + " " + CMsg(667).Text();
}

std::string CDisplayFormat::FormatDuration(int64_t d) {
    if (d <= 0) return "<n/a>";
    // Whole seconds only, so a positive duration below one second shows as 0 seconds.
    const long long s = d / 1000000;
    char buffer[64];
    if (s <= 59) return std::to_string(s) + " " + CMsg(653).Text();
    if (s <= 3599) {
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld", s / 60, s % 60);
        return buffer;
    }
    if (s <= 86399) {
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
        return buffer;
    }
    // From a day on, seconds are dropped and zero parts left out: 90061 s gives 1 day, 1 hour and
    // 1 minute.
    std::string text = Words(s / 86400, 656, 397);
    if (const long long hours = s / 3600 % 24; hours > 0) text += " " + Words(hours, 657, 396);
    if (const long long minutes = s / 60 % 60; minutes > 0) text += " " + Words(minutes, 658, 395);
    return text;
}
