/*
 * Turns a cell value into the text a list shows, its place in a sort and its date group, choosing
 * by the cell's kind. Caption is the base: DrawnText hands most kinds on to it, and Compare uses
 * it for plain texts and empty cells, so a caption set by a list changes their order too. Numbers,
 * dates, checks and natural-order texts sort by their stored value, whatever they show.
 * ParseTypedDate goes the other way, from typed text to a date.
 */
#include "desktop/Report/ReportCell.h"

#include <QDateTime>
#include <QLocale>
#include <cmath>

#include "core/Records/DBFuncsFormat.h"
#include "core/Records/DBFuncsItemTypes.h"
#include "core/Records/NaturalSort.h"
#include "desktop/Base/DisplayFormat.h"
#include "desktop/Base/Msg.h"

namespace {

using Kind = ReportCellKind;

bool IsInt64Family(Kind kind) { return kind == Kind::kInt64 || kind == Kind::kDuration || kind == Kind::kSize; }
bool IsIntFamily(Kind kind) { return kind == Kind::kInt || kind == Kind::kRating || kind == Kind::kParental; }
bool IsNaturalFamily(Kind kind) { return kind == Kind::kNaturalSort || kind == Kind::kFileName; }
// A check counts as a text here, so a natural-order cell compares with its text field, which
// Check() leaves empty.
bool IsTextKind(Kind kind) { return kind == Kind::kText || IsNaturalFamily(kind) || kind == Kind::kCheck; }
bool IsCaptionKind(Kind kind) { return kind == Kind::kText || kind == Kind::kEmpty; }

// Compares rather than subtracts: the difference of two 64-bit numbers can overflow, and cut down
// to int it can lose its sign.
int Sign(long long a, long long b) { return a == b ? 0 : (a > b ? 1 : -1); }

}  // namespace

// Parts of a second are cut off: 59999999 gives 59 and the form with a unit, 3725000000 gives 3725
// seconds and so 1:02:05. Zero and negative durations show nothing, but half a second shows as 0
// with the unit.
std::string CReportCell::DurationCaption(long long microseconds) {
    if (microseconds <= 0) return {};
    const long long s = microseconds / 1000000;
    if (s <= 59) return CDBFuncsFormat::FormatString("%lld %s", s, CMsg(653).c_str());
    if (s < 3600) return CDBFuncsFormat::FormatString("%lld:%02lld", s / 60, s % 60);
    return CDBFuncsFormat::FormatString("%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
}

std::string CReportCell::Caption(const ReportCellValue& cell) {
    switch (cell.kind) {
        case Kind::kInt64:
        case Kind::kSize:
            return cell.caption ? *cell.caption : CDBFuncsFormat::FormatStringEnglish("%lld", cell.number);
        case Kind::kInt:
            return cell.caption ? *cell.caption
                                : CDBFuncsFormat::FormatStringEnglish("%d", static_cast<int>(cell.number));
        // Duration, rating and parental level ignore a caption set by the list; the other kinds
        // that show text prefer it to their value.
        case Kind::kDuration:
            return DurationCaption(cell.number);
        case Kind::kRating:
            return cell.number > 0 ? CDBFuncsFormat::FormatStringEnglish("%d / 10", static_cast<int>(cell.number))
                                   : std::string();
        case Kind::kParental:
            return cell.number > 0 ? CDBFuncsItemTypes::GetParentalRatingName(static_cast<int>(cell.number))
                                   : std::string();
        case Kind::kDate:
            if (cell.caption) return *cell.caption;
            // A zero value stands for no date, as it does in DateGroupCaption.
            if (cell.date.Value() == 0) return {};
            return cell.date.Format(cell.withTime ? "%a %x %X" : "%a %x");
        case Kind::kCheck:
            return {};
        case Kind::kThumbnail:
            return {};
        case Kind::kEmpty:
        case Kind::kText:
        case Kind::kNaturalSort:
        case Kind::kFileName:
            return cell.caption ? *cell.caption : cell.text;
    }
    return {};
}

int CReportCell::Compare(const ReportCellValue& cell, const ReportCellValue& other) {
    // Kinds of one family compare by number, so a duration does order against a size.
    if (IsInt64Family(cell.kind)) return IsInt64Family(other.kind) ? Sign(cell.number, other.number) : 0;
    if (IsIntFamily(cell.kind))
        return IsIntFamily(other.kind) ? Sign(static_cast<int>(cell.number), static_cast<int>(other.number)) : 0;
    if (IsNaturalFamily(cell.kind)) {
        // A cell of a kind without text counts as the empty string. The conditional makes a
        // temporary either way, which the reference keeps alive to the end of the block.
        const std::string& otherText = IsTextKind(other.kind) ? other.text : std::string();
        const int order = NaturalSortCompareUtf8(cell.text.c_str(), otherText.c_str());
        return order == 0 ? 0 : (order > 0 ? 1 : -1);
    }
    if (IsCaptionKind(cell.kind)) {
        if (!IsCaptionKind(other.kind)) return 0;
        // A cell without an order of its own sorts by what it shows: the caption a
        // list set (a device's title, a URL's status), else its text.
        const int order = NaturalSortCompareUtf8(Caption(cell).c_str(), Caption(other).c_str());
        return order == 0 ? 0 : (order > 0 ? 1 : -1);
    }
    if (cell.kind == Kind::kCheck) return other.kind == Kind::kCheck ? static_cast<int>(cell.number - other.number) : 0;
    if (cell.kind == Kind::kDate) {
        if (other.kind != Kind::kDate) return 0;
        const tsm::OleDateTime& a = cell.date;
        const tsm::OleDateTime& b = other.date;
        // Equal as the date type sees it: the same status and values within half a second.
        if (a.GetStatus() == b.GetStatus() && std::fabs(a.Value() - b.Value()) < 0.5 / 86400.0) return 0;
        // Without two valid dates only the whole days between the raw values count: 2.75 against
        // 1.0 gives 1, and a gap below one day gives 0.
        if (a.GetStatus() != tsm::OleDateTime::valid || b.GetStatus() != tsm::OleDateTime::valid)
            return static_cast<int>(a.Value() - b.Value());
        return a > b ? 1 : -1;
    }
    return 0;
}

std::string CReportCell::DrawnText(const ReportCellValue& cell) {
    if (cell.kind == Kind::kSize) return CDisplayFormat::FormatFileSize(cell.number, 1);
    if (cell.kind == Kind::kFileName) return cell.text;
    return Caption(cell);
}

std::string CReportCell::DateGroupCaption(const ReportCellValue& cell, const tsm::OleDateTime& now) {
    if (cell.date.Value() == 0) return "No date";
    // The day of the date at now's time of day, so that whole days count calendar days.
    tsm::OleDateTime day;
    if (!day.SetDateTime(cell.date.GetYear(), cell.date.GetMonth(), cell.date.GetDay(), now.GetHour(), now.GetMinute(),
                         now.GetSecond()))
        return "No date";
    if (day.GetYear() == now.GetYear() && day.GetMonth() == now.GetMonth() && day.GetDay() == now.GetDay())
        return "Today";
    // At 23:00 on 10 March, a date of 01:00 on 12 March has been moved to 23:00, so n is 2 and the
    // group is "Next 7 days". The unmoved gap of 26 hours would count as one day.
    if (day > now) {
        const long long n = (day - now).GetDays();
        if (n <= 1) return "Tomorrow";
        // The limits rise, so the first that holds is the narrowest group: 8 days fails here and
        // becomes "Next 14 days".
        if (n <= 7) return "Next 7 days";
        if (n <= 14) return "Next 14 days";
        if (n <= 30) return "Next 30 days";
        if (n <= 90) return "Next 90 days";
        return "Future";
    }
    const long long n = (now - day).GetDays();
    if (n <= 1) return "Yesterday";
    if (n <= 7) return "Last 7 days";
    if (n <= 14) return "Last 14 days";
    if (n <= 30) return "Last 30 days";
    return "Past";
}

// Orders by the exact value, not by group: two times on one day differ although they share a group
// caption, and there is no half-second tolerance as in Compare.
int CReportCell::DateGroupCompare(const ReportCellValue& cell, const ReportCellValue& other) {
    const double a = cell.date.Value(), b = other.date.Value();
    return a == b ? 0 : (a > b ? 1 : -1);
}

std::optional<tsm::OleDateTime> CReportCell::ParseTypedDate(const QString& typed, const QLocale& locale) {
    const QString text = typed.trimmed();
    // Gives nothing for an invalid Qt value or a date that SetDateTime refuses, so the next form
    // is tried.
    const auto make = [](const QDateTime& value) -> std::optional<tsm::OleDateTime> {
        if (!value.isValid()) return std::nullopt;
        const QDate day = value.date();
        const QTime time = value.time();
        tsm::OleDateTime date;
        if (!date.SetDateTime(day.year(), day.month(), day.day(), time.hour(), time.minute(), time.second()))
            return std::nullopt;
        return date;
    };
    // Qt reads a two-digit year as 19xx; typed dates take the usual window instead:
    // 00-29 are this century's, 30-99 the last one's.
    const auto windowed = [](QDateTime value, const QString& format) {
        // With a two-digit format, 29 is read as 1929 and becomes 2029, while 30 stays 1930. A
        // yyyy format is left alone, so a typed 1925 keeps its century.
        if (value.isValid() && !format.contains(QLatin1String("yyyy")) && value.date().year() < 1930)
            value = value.addYears(100);
        return value;
    };
    // The first form that gives a valid date wins. Within each form the date with a time comes
    // before the date alone, which is taken as midnight.
    for (const QLocale::FormatType form : {QLocale::ShortFormat, QLocale::LongFormat}) {
        if (auto date = make(windowed(locale.toDateTime(text, form), locale.dateTimeFormat(form)))) return date;
        if (auto date = make(windowed(QDateTime(locale.toDate(text, form), QTime(0, 0)), locale.dateFormat(form))))
            return date;
    }
    if (auto date = make(QDateTime::fromString(text, Qt::ISODate))) return date;
    return make(QDateTime(QDate::fromString(text, Qt::ISODate), QTime(0, 0)));
}
