#pragma once
// What one cell of a report row holds: its behaviour (the kind, which decides the
// caption, the sort comparison, the drawn text and the date group) and its value.
// Records make these on demand from the data record they own, so a list of many
// rows keeps no object per cell.

#include <optional>
#include <string>

#include "platform/runtime/OleDateTime.h"

enum class ReportCellKind {
    kEmpty,  // no value; shows the caption a list sets, else nothing
    kText,   // a plain text
    kInt64,
    kDuration,  // microseconds
    kSize,      // bytes; draws the size as a person reads it
    kInt,
    kRating,    // 1 to 10
    kParental,  // a parental level
    kDate,
    kNaturalSort,  // a text sorted in natural order
    kFileName,     // a path drawn shortened in the middle
    kCheck,
    kThumbnail,
};

// The picture of a thumbnail cell: a stored Thumbnails row, or a picture of the
// program's own by its resource id (a device without a picture of its own).
struct ReportPicture {
    long long pictureID = 0;
    long long itemID = 0;
    int itemKind = 0;
    int folderSubtype = 0;
    bool stock = false;  // pictureID names one of the program's pictures
    bool shadeOddRows = true;
    bool centreVertically = true;
};

struct ReportCellValue {
    ReportCellKind kind = ReportCellKind::kEmpty;
    long long number = 0;  // Int64 family, Int family, check state
    tsm::OleDateTime date;
    bool withTime = true;
    std::string text;
    ReportPicture picture;
    std::optional<std::string> caption;  // set by the list that shows the row

    static ReportCellValue Empty() { return {}; }
    static ReportCellValue Number(ReportCellKind kind, long long value) {
        ReportCellValue cell;
        cell.kind = kind;
        cell.number = value;
        return cell;
    }
    static ReportCellValue Text(ReportCellKind kind, std::string value) {
        ReportCellValue cell;
        cell.kind = kind;
        cell.text = std::move(value);
        return cell;
    }
    static ReportCellValue Date(const tsm::OleDateTime& value, bool withTime = true) {
        ReportCellValue cell;
        cell.kind = ReportCellKind::kDate;
        cell.date = value;
        cell.withTime = withTime;
        return cell;
    }
    static ReportCellValue Check(bool ticked) { return Number(ReportCellKind::kCheck, ticked ? 1 : 0); }
    static ReportCellValue Thumbnail(const ReportPicture& picture) {
        ReportCellValue cell;
        cell.kind = ReportCellKind::kThumbnail;
        cell.picture = picture;
        return cell;
    }
};
