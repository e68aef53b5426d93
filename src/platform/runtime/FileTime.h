#pragma once
// Windows FILETIME values: 100-nanosecond intervals since 1601-01-01 00:00 UTC,
// held as a 64-bit integer. The library keeps the time a file was added this way.

#include "platform/runtime/OleDateTime.h"

namespace tsm {

// The Unix epoch as a FILETIME.
inline constexpr long long kFileTimeUnixEpoch = 116444736000000000LL;
inline constexpr long long kFileTimeTicksPerSecond = 10000000LL;

long long FileTimeNow();
long long FileTimeFromUnixSeconds(long long seconds, long long nanoseconds = 0);
// Whole seconds, rounded down.
long long FileTimeToUnixSeconds(long long fileTime);

// The local wall time of the instant, to the whole second below.
OleDateTime FileTimeToOleDateTime(long long fileTime);
// The instant of a local wall time; 0 when the date is not valid.
long long FileTimeFromOleDateTime(const OleDateTime& date);

}  // namespace tsm
