#pragma once
// A length of time in days (the difference of two OleDateTime values), with the
// whole-unit reading the library's update schedule relies on.

#include <compare>

namespace tsm {

class OleDateTimeSpan {
public:
    enum Status { valid = 0, invalid = 1, null = 2 };

    OleDateTimeSpan() = default;
    explicit OleDateTimeSpan(double days) : m_Span(days) {}
    OleDateTimeSpan(long long days, int hours, int minutes, int seconds);

    Status GetStatus() const { return m_Status; }
    void SetStatus(Status status) { m_Status = status; }
    double Value() const { return m_Span; }

    // Whole units: the span is moved half a second away from zero and the fraction
    // of the unit is cut off, so 59.5 seconds read as one whole minute.
    double GetTotalDays() const;
    double GetTotalHours() const;
    double GetTotalMinutes() const;
    double GetTotalSeconds() const;
    // The parts of the span; negative spans give negative parts.
    long long GetDays() const;
    int GetHours() const;
    int GetMinutes() const;
    int GetSeconds() const;

    OleDateTimeSpan operator+(const OleDateTimeSpan& other) const;
    OleDateTimeSpan operator-(const OleDateTimeSpan& other) const;
    OleDateTimeSpan operator-() const;
    bool operator==(const OleDateTimeSpan& other) const { return m_Status == other.m_Status && m_Span == other.m_Span; }
    std::partial_ordering operator<=>(const OleDateTimeSpan& other) const { return m_Span <=> other.m_Span; }

private:
    // Whole seconds after the half-second rounding.
    long long RoundedSeconds() const;
    OleDateTimeSpan Combined(double span, const OleDateTimeSpan& other) const;

    double m_Span = 0.0;
    Status m_Status = valid;
};

}  // namespace tsm
