#pragma once
// The behaviour of a report cell by its kind: the caption a list shows, the order
// of two rows when the user sorts by the column, the text drawn by the cells that
// draw their own, and the group a date falls into.

#include <optional>
#include <string>

#include "desktop/Report/ReportCellValue.h"

class QLocale;
class QString;

class CReportCell {
public:
    static std::string Caption(const ReportCellValue& cell);
    // -1, 0 or 1 (a check or an invalid date may give any integer); 0 against a
    // cell of an unrelated kind, so the rows keep their order.
    static int Compare(const ReportCellValue& cell, const ReportCellValue& other);
    // What the size cell draws whatever caption is set; the caption for the others
    // (the path cell's shortening to its width is the delegate's).
    static std::string DrawnText(const ReportCellValue& cell);

    // The group caption of a date cell, against the given local "now".
    static std::string DateGroupCaption(const ReportCellValue& cell, const tsm::OleDateTime& now);
    static int DateGroupCompare(const ReportCellValue& cell, const ReportCellValue& other);

    static std::string DurationCaption(long long microseconds);

    // A date typed into a date cell, read in the user's locale (long or short
    // form, with or without a time) or as ISO 8601; nothing when it is no date.
    static std::optional<tsm::OleDateTime> ParseTypedDate(const QString& text, const QLocale& locale);
};
