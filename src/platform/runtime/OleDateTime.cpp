/*
 * Converts between calendar fields, Unix times and the stored OLE day number, and does arithmetic
 * on such dates. Because stored values before day 0 do not grow with time, calculations go through
 * ToLinear and results come back through FromLinear. SetDateTime is the way in from fields and
 * GetFields the way out; the getters, Format and ToUnixTime all build on GetFields, which refuses
 * a date whose status is not valid.
 */
#include "platform/runtime/OleDateTime.h"

#include <chrono>
#include <cmath>
#include <vector>

namespace tsm {

namespace {

namespace chrono = std::chrono;

// 1899-12-30 counted from the Unix epoch.
constexpr long long kOleEpochUnixDays = -25569;
// 0100-01-01 00:00:00 and the first value after 9999-12-31 23:59:59.
constexpr double kMinValue = -657434.0;
constexpr double kMaxValue = 2958466.0;

// NaN fails both comparisons and so counts as out of range.
bool InRange(double value) { return value >= kMinValue && value < kMaxValue; }

// The stored encoding to a number that grows with time, and back.
double ToLinear(double value) {
    // From day 0 on both forms agree. Below it the fraction has to be turned round: -1.25 has day
    // -1 and fraction -0.25, giving -1 + 0.25 = -0.75, a quarter day after the start of day -1.
    if (value >= 0) return value;
    const double day = std::ceil(value);
    return day - (value - day);
}

double FromLinear(double linear) {
    // The reverse: -0.75 has floor -1 and lies 0.25 after it, giving -1 - 0.25 = -1.25.
    if (linear >= 0) return linear;
    const double day = std::floor(linear);
    return day + (day - linear);
}

}  // namespace

// An out-of-range value is kept and only marked invalid, so Value() still returns it.
OleDateTime::OleDateTime(double value) : m_Value(value), m_Status(InRange(value) ? valid : invalid) {}

// The outcome is in GetStatus(), as a constructor cannot return SetDateTime's result.
OleDateTime::OleDateTime(int year, int month, int day, int hour, int minute, int second) {
    SetDateTime(year, month, day, hour, minute, second);
}

OleDateTime OleDateTime::Invalid() {
    OleDateTime result;
    result.m_Status = invalid;
    return result;
}

OleDateTime OleDateTime::GetCurrentTime() { return FromUnixTime(std::time(nullptr)); }

OleDateTime OleDateTime::FromUnixTime(time_t seconds) {
    struct tm local;
    // The clamp below is for a leap second, which localtime_r may report as 60 and SetDateTime
    // would refuse.
    if (!::localtime_r(&seconds, &local)) return Invalid();
    OleDateTime result;
    result.SetDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                       local.tm_sec > 59 ? 59 : local.tm_sec);
    return result;
}

bool OleDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second) {
    const chrono::year_month_day date{chrono::year(year), chrono::month(static_cast<unsigned>(month)),
                                      chrono::day(static_cast<unsigned>(day))};
    // The signed arguments are checked against 1 themselves, since the casts above turn negative
    // ones into other numbers. date.ok() rejects days the month lacks, such as February 30.
    const bool possible = year >= 100 && year <= 9999 && month >= 1 && day >= 1 && date.ok() && hour >= 0 &&
                          hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
    if (!possible) {
        m_Value = 0.0;
        m_Status = invalid;
        return false;
    }
    // Subtracting the negative offset moves the count to the OLE epoch: 1970-01-01 is Unix day 0
    // and OLE day 25569. For 1899-12-29 06:00, days is -1, linear -0.75 and the stored value
    // -1.25.
    const long long days = chrono::sys_days(date).time_since_epoch().count() - kOleEpochUnixDays;
    const double linear = static_cast<double>(days) + (hour * 3600 + minute * 60 + second) / 86400.0;
    m_Value = FromLinear(linear);
    m_Status = valid;
    return true;
}

bool OleDateTime::GetFields(Fields& fields) const {
    // The range is tested again because SetStatus can mark any value as valid.
    if (m_Status != valid || !InRange(m_Value)) return false;
    // Nearest whole second, so that 0.99999999 days reads as 24:00 -> next day 00:00.
    const long long total = static_cast<long long>(std::floor(ToLinear(m_Value) * 86400.0 + 0.5));
    long long days = total / 86400;
    long long secondOfDay = total % 86400;
    // Division truncates toward zero, so times before day 0 leave a negative remainder. For -0.75
    // days, total is -64800: days 0 and remainder -64800 become day -1 and 21600, which is 06:00.
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    const chrono::sys_days date{chrono::days(days + kOleEpochUnixDays)};
    const chrono::year_month_day ymd{date};
    const chrono::sys_days newYear{chrono::year_month_day{ymd.year(), chrono::January, chrono::day(1)}};
    fields.year = static_cast<int>(ymd.year());
    fields.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    fields.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    fields.hour = static_cast<int>(secondOfDay / 3600);
    fields.minute = static_cast<int>(secondOfDay / 60 % 60);
    fields.second = static_cast<int>(secondOfDay % 60);
    // c_encoding() counts from Sunday as 0; the field counts from 1.
    fields.dayOfWeek = static_cast<int>(chrono::weekday(date).c_encoding()) + 1;
    fields.dayOfYear = static_cast<int>((date - newYear).count()) + 1;
    return true;
}

// The member pointer picks which field to return, so the getters below share one conversion and
// one failure value. Each call converts anew.
int OleDateTime::Field(int Fields::*member) const {
    Fields fields;
    return GetFields(fields) ? fields.*member : -1;
}

int OleDateTime::GetYear() const { return Field(&Fields::year); }
int OleDateTime::GetMonth() const { return Field(&Fields::month); }
int OleDateTime::GetDay() const { return Field(&Fields::day); }
int OleDateTime::GetHour() const { return Field(&Fields::hour); }
int OleDateTime::GetMinute() const { return Field(&Fields::minute); }
int OleDateTime::GetSecond() const { return Field(&Fields::second); }
int OleDateTime::GetDayOfWeek() const { return Field(&Fields::dayOfWeek); }
int OleDateTime::GetDayOfYear() const { return Field(&Fields::dayOfYear); }

// Undoes the offsets of Fields for the C library: years from 1900, months, weekdays and days of
// the year from 0. A tm_isdst of -1 leaves it to mktime to find out whether daylight saving
// applies.
bool OleDateTime::GetTm(struct tm& out) const {
    Fields fields;
    if (!GetFields(fields)) return false;
    out = {};
    out.tm_year = fields.year - 1900;
    out.tm_mon = fields.month - 1;
    out.tm_mday = fields.day;
    out.tm_hour = fields.hour;
    out.tm_min = fields.minute;
    out.tm_sec = fields.second;
    out.tm_wday = fields.dayOfWeek - 1;
    out.tm_yday = fields.dayOfYear - 1;
    out.tm_isdst = -1;
    return true;
}

std::string OleDateTime::Format(const char* format) const {
    struct tm fields;
    if (!format || !*format || !GetTm(fields)) return std::string();
    // strftime gives 0 both for "too small" and for an empty result, so grow a few times only.
    for (size_t size = 256; size <= 65536; size *= 4) {
        std::vector<char> buffer(size);
        const size_t length = std::strftime(buffer.data(), buffer.size(), format, &fields);
        if (length > 0) return std::string(buffer.data(), length);
    }
    return std::string();
}

// Reads the fields in the process's time zone. On false, seconds is left as it was.
bool OleDateTime::ToUnixTime(time_t& seconds) const {
    struct tm fields;
    if (!GetTm(fields)) return false;
    // mktime leaves tm_wday alone only when it fails; -1 is also a real time.
    fields.tm_wday = -1;
    const time_t result = std::mktime(&fields);
    if (fields.tm_wday == -1) return false;
    seconds = result;
    return true;
}

// Invalid outranks null, and a sum outside the valid years is invalid even when an operand was
// null. Adding -1 day to 0.25 gives -0.75 in linear form, stored as -1.25.
OleDateTime OleDateTime::operator+(const OleDateTimeSpan& span) const {
    if (m_Status == invalid || span.GetStatus() == OleDateTimeSpan::invalid) return Invalid();
    OleDateTime result(FromLinear(ToLinear(m_Value) + span.Value()));
    if (result.m_Status == valid && (m_Status == null || span.GetStatus() == OleDateTimeSpan::null)) {
        result.m_Status = null;
    }
    return result;
}

OleDateTime OleDateTime::operator-(const OleDateTimeSpan& span) const { return *this + (-span); }

// Subtracts in linear form: from -1.25 to 0.25 is 0.25 + 0.75 = 1 day, where the stored values
// would give 1.5.
OleDateTimeSpan OleDateTime::operator-(const OleDateTime& other) const {
    OleDateTimeSpan result(ToLinear(m_Value) - ToLinear(other.m_Value));
    if (m_Status == invalid || other.m_Status == invalid) {
        result.SetStatus(OleDateTimeSpan::invalid);
    } else if (m_Status == null || other.m_Status == null) {
        result.SetStatus(OleDateTimeSpan::null);
    }
    return result;
}

// Compares the times alone, not the status; a NaN on either side makes the result unordered.
std::partial_ordering OleDateTime::operator<=>(const OleDateTime& other) const {
    return ToLinear(m_Value) <=> ToLinear(other.m_Value);
}

}  // namespace tsm
