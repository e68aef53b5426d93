/*
 * Tries four parsers in turn, each walking its own Cursor over the text through a chain of steps,
 * where the first step that fails ends that form. Steps move the position forward and are not
 * undone on failure; the next parser starts again from the beginning. A form counts only when the
 * whole text is used up, apart from white space at the end.
 */
#include "platform/runtime/InternetDate.h"

#include <array>

#include "platform/runtime/StringUtil.h"

namespace tsm {

namespace {

constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};

// Reads a text from left to right; every step either consumes what it expects or fails.
class Cursor {
public:
    explicit Cursor(std::string_view text) : m_Text(text) {}

    bool Char(char c) {
        if (m_Pos >= m_Text.size() || m_Text[m_Pos] != c) return false;
        ++m_Pos;
        return true;
    }
    bool Peek(char c) const { return m_Pos < m_Text.size() && m_Text[m_Pos] == c; }

    // At least `minimum` blanks.
    bool Blanks(size_t minimum = 1) {
        size_t count = 0;
        while (Char(' ')) ++count;
        // A run of blanks counts as one separator, which lets a day padded with a second blank
        // pass.
        return count >= minimum;
    }

    // Between minDigits and maxDigits digits, value within [low, high].
    bool Number(size_t minDigits, size_t maxDigits, int low, int high, int& value) {
        // Stops at maxDigits even when more digits follow: "123" read with a maximum of two leaves
        // "3" for the next step to reject. The callers ask for at most nine digits, which an int
        // holds.
        size_t digits = 0;
        int result = 0;
        while (digits < maxDigits && m_Pos < m_Text.size() && IsDigit(m_Text[m_Pos])) {
            result = result * 10 + (m_Text[m_Pos++] - '0');
            ++digits;
        }
        if (digits < minDigits || result < low || result > high) return false;
        value = result;
        return true;
    }

    template <size_t N>
    bool Name(const std::array<std::string_view, N>& names, int* index = nullptr) {
        for (size_t i = 0; i < N; ++i) {
            const std::string_view rest = m_Text.substr(m_Pos);
            // Only the start is compared, so "Sun" also matches "Sunday"; the step that follows
            // has to reject the rest.
            if (str::StartsWithNoCase(rest, names[i])) {
                m_Pos += names[i].size();
                if (index) *index = static_cast<int>(i);
                return true;
            }
        }
        return false;
    }

    // A zone: "GMT", "UT", "EST", "Z" or an offset "+0100" / "-01:00".
    bool Zone() {
        if (Char('+') || Char('-')) {
            int ignored = 0;
            if (!Number(2, 2, 0, 23, ignored)) return false;
            // The result is dropped because the colon may be absent.
            Char(':');
            return Number(2, 2, 0, 59, ignored);
        }
        size_t letters = 0;
        while (m_Pos < m_Text.size() && IsLetter(m_Text[m_Pos])) ++m_Pos, ++letters;
        return letters > 0;
    }

    bool Clock(DateFields& fields, bool secondsOptional) {
        if (!Number(2, 2, 0, 23, fields.hour) || !Char(':') || !Number(2, 2, 0, 59, fields.minute)) return false;
        // Once a colon follows the minutes the seconds are required, even where they are optional:
        // "08:49:" fails.
        if (Char(':')) return Number(2, 2, 0, 59, fields.second);
        return secondsOptional;
    }

    // Only white space is left.
    bool End() {
        while (m_Pos < m_Text.size() && str::kWhiteSpace.find(m_Text[m_Pos]) != std::string_view::npos) ++m_Pos;
        return m_Pos == m_Text.size();
    }

private:
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    static bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

    std::string_view m_Text;
    size_t m_Pos = 0;
};

bool ParseAnsiC(std::string_view text, DateFields& fields) {
    Cursor c(text);
    int month = 0;
    if (!c.Name(kDays) || !c.Blanks() || !c.Name(kMonths, &month) || !c.Blanks() ||
        !c.Number(1, 2, 1, 31, fields.day) || !c.Blanks() || !c.Clock(fields, false) || !c.Blanks() ||
        !c.Number(4, 4, 0, 9999, fields.year))
        return false;
    // Name counts from 0, so "Nov" gives 10 and the month becomes 11.
    fields.month = month + 1;
    return c.End();
}

bool ParseW3C(std::string_view text, DateFields& fields) {
    Cursor c(text);
    if (!c.Number(4, 4, 0, 9999, fields.year) || !c.Char('-') || !c.Number(2, 2, 1, 12, fields.month) || !c.Char('-') ||
        !c.Number(2, 2, 1, 31, fields.day))
        return false;
    // A date without a time leaves hour, minute and second at the 0 they started with.
    if (c.Char('T')) {
        if (!c.Clock(fields, true)) return false;
        if (c.Char('.')) {
            int ignored = 0;
            if (!c.Number(1, 9, 0, 999999999, ignored)) return false;
        }
        // With neither "Z" nor a sign there is no zone, and End decides whether anything else
        // follows.
        if (!c.Char('Z') && (c.Peek('+') || c.Peek('-')) && !c.Zone()) return false;
    }
    return c.End();
}

bool ParseRfc1123(std::string_view text, DateFields& fields) {
    Cursor c(text);
    int month = 0;
    if (!c.Name(kDays) || !c.Char(',') || !c.Blanks() || !c.Number(1, 2, 1, 31, fields.day) || !c.Blanks() ||
        !c.Name(kMonths, &month) || !c.Blanks() || !c.Number(4, 4, 0, 9999, fields.year) || !c.Blanks() ||
        !c.Clock(fields, false))
        return false;
    fields.month = month + 1;
    // A text that stops right after the clock passes. After blanks, whatever is left must be a
    // zone, and End below then rejects anything behind it.
    if (c.Blanks() && !c.End() && !c.Zone()) return false;
    return c.End();
}

bool ParseRfc1036(std::string_view text, DateFields& fields) {
    Cursor c(text);
    int month = 0;
    int year = 0;
    // The long names reach this form because the parsers with short names match "Sun" and then
    // fail on the "d" of "Sunday".
    if (!c.Name(kWeekdays) || !c.Char(',') || !c.Blanks() || !c.Number(2, 2, 1, 31, fields.day) || !c.Char('-') ||
        !c.Name(kMonths, &month) || !c.Char('-') || !c.Number(2, 2, 0, 99, year) || !c.Blanks() ||
        !c.Clock(fields, false))
        return false;
    fields.month = month + 1;
    fields.year = year < 70 ? 2000 + year : 1900 + year;
    if (c.Blanks() && !c.End() && !c.Zone()) return false;
    return c.End();
}

}  // namespace

bool ParseInternetDate(std::string_view text, DateFields& fields) {
    for (auto parse : {ParseAnsiC, ParseW3C, ParseRfc1123, ParseRfc1036}) {
        // A new candidate for each form keeps fields read before a failure out of the next try;
        // the caller's fields stay untouched unless a form matches.
        DateFields candidate;
        if (parse(text, candidate)) {
            fields = candidate;
            return true;
        }
    }
    return false;
}

}  // namespace tsm
