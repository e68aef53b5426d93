#pragma once
// One row of a report list. Its kind tells the list what it shows; it owns the
// data record it was built from and makes its cells from it on demand, in the
// list's column order. A list sets captions on cells of the row; those stay with
// the row. Lists reach the data through the typed accessors, which answer null
// for the rows of other kinds.

#include <map>
#include <optional>
#include <string>

#include "desktop/Report/ReportCellValue.h"

class CDBItemFile;
class CDBItemFolder;
class CDBDevice;
class CDBForcedFile;

enum class ReportRowKind { kFile, kFolder, kDevice, kStatus, kTranscoding, kPlayer, kOnlineURL, kIncompatibleFile };

// A text colour a row asks for; unset keeps the list's.
struct ReportRowColour {
    int red, green, blue;
};

class CReportRecord {
public:
    virtual ~CReportRecord() = default;
    CReportRecord(const CReportRecord&) = delete;
    CReportRecord& operator=(const CReportRecord&) = delete;

    virtual ReportRowKind Kind() const = 0;
    // 0 when the row was made without its data record.
    virtual int CellCount() const = 0;
    // The cell with any caption the list set on it; an empty cell past the end.
    ReportCellValue Cell(int index) const;
    void SetCaption(int index, std::string caption) { m_Captions[index] = std::move(caption); }
    // A date the user typed into a date cell; it stays with the row like a caption.
    void SetTypedDate(int index, const tsm::OleDateTime& date) { m_TypedDates[index] = date; }

    // The row's description line (file and folder rows).
    virtual std::string Preview() const { return {}; }
    // Whether the row shades its odd rows (all cells), and its text colour.
    virtual bool ShadesOddRows() const { return false; }
    virtual std::optional<ReportRowColour> TextColour() const { return std::nullopt; }
    // Ticks or clears the check cell at `index`; false for a row without one there.
    virtual bool SetCheck(int /*index*/, bool /*ticked*/) { return false; }

    virtual const CDBItemFile* File() const { return nullptr; }
    virtual const CDBItemFolder* Folder() const { return nullptr; }
    virtual const CDBDevice* Device() const { return nullptr; }
    virtual const CDBForcedFile* Forced() const { return nullptr; }

protected:
    CReportRecord() = default;
    virtual ReportCellValue MakeCell(int index) const = 0;

private:
    std::map<int, std::string> m_Captions;
    std::map<int, tsm::OleDateTime> m_TypedDates;
};
