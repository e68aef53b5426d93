#pragma once
// A local wall-clock date and time stored as an OLE automation date: days since
// 1899-12-30 00:00 with the time of day as the fraction. This is the value the
// databases keep in their date columns, so it must match the Windows encoding,
// including its rule for dates before 1899-12-30: the integer part counts days
// back, the fraction counts the time of day forward (-1.25 is 1899-12-29 06:00).
// Valid dates run from the year 100 to 9999; values resolve to whole seconds.

#include <compare>
#include <ctime>
#include <string>

#include "platform/runtime/OleDateTimeSpan.h"

namespace tsm {

class OleDateTime {
public:
    enum Status { valid = 0, invalid = 1, null = 2 };

    // 1899-12-30 00:00:00, valid.
    OleDateTime() = default;
    // A stored value; NaN or a value outside the valid years makes the date invalid.
    explicit OleDateTime(double value);
    OleDateTime(int year, int month, int day, int hour, int minute, int second);

    // Now, local time, whole seconds.
    static OleDateTime GetCurrentTime();
    // The local wall time of a Unix time.
    static OleDateTime FromUnixTime(time_t seconds);

    // True when the fields make a real date and time (Feb 29 only in leap years,
    // hour 0-23, minute and second 0-59); otherwise the date becomes invalid.
    bool SetDateTime(int year, int month, int day, int hour, int minute, int second);
    bool SetDate(int year, int month, int day) { return SetDateTime(year, month, day, 0, 0, 0); }

    Status GetStatus() const { return m_Status; }
    void SetStatus(Status status) { m_Status = status; }
    double Value() const { return m_Value; }

    // -1 when the date is not valid. Day of week: 1 Sunday to 7 Saturday.
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const;
    int GetDayOfYear() const;

    // strftime under the current locale; "" when the date is not valid.
    std::string Format(const char* format) const;
    // The Unix time of this local wall time (mktime decides in a daylight-saving overlap).
    bool ToUnixTime(time_t& seconds) const;

    OleDateTime operator+(const OleDateTimeSpan& span) const;
    OleDateTime operator-(const OleDateTimeSpan& span) const;
    OleDateTime& operator+=(const OleDateTimeSpan& span) { return *this = *this + span; }
    OleDateTime& operator-=(const OleDateTimeSpan& span) { return *this = *this - span; }
    OleDateTimeSpan operator-(const OleDateTime& other) const;

    bool operator==(const OleDateTime& other) const { return m_Status == other.m_Status && m_Value == other.m_Value; }
    // Orders by time, which for dates before 1899-12-30 is not the order of the stored values.
    std::partial_ordering operator<=>(const OleDateTime& other) const;

private:
    struct Fields {
        int year, month, day, hour, minute, second, dayOfWeek, dayOfYear;
    };
    static OleDateTime Invalid();
    bool GetFields(Fields& fields) const;
    int Field(int Fields::*member) const;
    bool GetTm(struct tm& out) const;

    double m_Value = 0.0;
    Status m_Status = valid;
};

}  // namespace tsm
