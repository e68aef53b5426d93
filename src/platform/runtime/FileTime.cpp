/*
 * Converts by shifting between the two epochs and scaling between ticks and seconds. The date
 * conversions go through whole Unix seconds and so drop the fraction.
 */
#include "platform/runtime/FileTime.h"

#include <time.h>

namespace tsm {

long long FileTimeNow() {
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    return FileTimeFromUnixSeconds(now.tv_sec, now.tv_nsec);
}

long long FileTimeFromUnixSeconds(long long seconds, long long nanoseconds) {
    return kFileTimeUnixEpoch + seconds * kFileTimeTicksPerSecond + nanoseconds / 100;
}

long long FileTimeToUnixSeconds(long long fileTime) {
    const long long ticks = fileTime - kFileTimeUnixEpoch;
    long long seconds = ticks / kFileTimeTicksPerSecond;
    // Division truncates toward zero: 1.5 s before 1970 is -15000000 ticks, which gives -1 and is
    // lowered to -2.
    if (ticks % kFileTimeTicksPerSecond < 0) --seconds;
    return seconds;
}

OleDateTime FileTimeToOleDateTime(long long fileTime) {
    return OleDateTime::FromUnixTime(static_cast<time_t>(FileTimeToUnixSeconds(fileTime)));
}

long long FileTimeFromOleDateTime(const OleDateTime& date) {
    time_t seconds;
    if (!date.ToUnixTime(seconds)) return 0;
    return FileTimeFromUnixSeconds(seconds);
}

}  // namespace tsm
