/*
 * Implements a length of time held as a fractional number of days. Totals and components both go
 * through WholeUnits, which absorbs floating-point error before cutting to whole units, and
 * arithmetic carries the operands' status into the result.
 */
#include "platform/runtime/OleDateTimeSpan.h"

#include <cmath>

namespace tsm {

namespace {

constexpr double kHalfSecond = 0.5 / 86400.0;

double WholeUnits(double span, double unitsPerDay) {
    return std::trunc((span + (span < 0 ? -kHalfSecond : kHalfSecond)) * unitsPerDay);
}

}  // namespace

OleDateTimeSpan::OleDateTimeSpan(long long days, int hours, int minutes, int seconds)
    : m_Span(static_cast<double>(days) + hours / 24.0 + minutes / 1440.0 + seconds / 86400.0) {}

double OleDateTimeSpan::GetTotalDays() const { return WholeUnits(m_Span, 1.0); }
double OleDateTimeSpan::GetTotalHours() const { return WholeUnits(m_Span, 24.0); }
double OleDateTimeSpan::GetTotalMinutes() const { return WholeUnits(m_Span, 1440.0); }
double OleDateTimeSpan::GetTotalSeconds() const { return WholeUnits(m_Span, 86400.0); }

// The four components below derive from this one number, so they agree with each other. Each
// carries the span's sign: -90061 seconds read as -1 day, -1 hour, -1 minute and -1 second.
long long OleDateTimeSpan::RoundedSeconds() const { return static_cast<long long>(GetTotalSeconds()); }

long long OleDateTimeSpan::GetDays() const { return RoundedSeconds() / 86400; }
int OleDateTimeSpan::GetHours() const { return static_cast<int>(RoundedSeconds() / 3600 % 24); }
int OleDateTimeSpan::GetMinutes() const { return static_cast<int>(RoundedSeconds() / 60 % 60); }
int OleDateTimeSpan::GetSeconds() const { return static_cast<int>(RoundedSeconds() % 60); }

// Sets the status for sums and differences: invalid outranks null.
OleDateTimeSpan OleDateTimeSpan::Combined(double span, const OleDateTimeSpan& other) const {
    OleDateTimeSpan result(span);
    if (m_Status == invalid || other.m_Status == invalid) {
        result.m_Status = invalid;
    } else if (m_Status == null || other.m_Status == null) {
        result.m_Status = null;
    }
    return result;
}

OleDateTimeSpan OleDateTimeSpan::operator+(const OleDateTimeSpan& other) const {
    return Combined(m_Span + other.m_Span, other);
}

OleDateTimeSpan OleDateTimeSpan::operator-(const OleDateTimeSpan& other) const {
    return Combined(m_Span - other.m_Span, other);
}

OleDateTimeSpan OleDateTimeSpan::operator-() const {
    OleDateTimeSpan result(-m_Span);
    result.m_Status = m_Status;
    return result;
}

}  // namespace tsm
