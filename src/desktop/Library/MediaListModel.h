#pragma once
// The media list's rows: the sub-folders and files of one folder as report rows,
// the files as the library's light rows (no object per file until a file's record
// is asked for, as the rows in view ask). Sorting and the Quick Filter work on an
// index vector in memory and read nothing; the details and the markup captions are
// made only for the rows that come into view, the captions once per row and set
// of column widths. The filter's texts are read in the background once the rows
// are shown; a filter set before they arrive matches the files' own texts and is
// applied again when they arrive.

#include <QAbstractTableModel>
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/Records/DBItemFile.h"
#include "core/Records/DBItemFolder.h"
#include "core/Records/DBListedFiles.h"
#include "desktop/Library/MediaListDescriptions.h"
#include "desktop/Library/MediaListFilterTexts.h"
#include "desktop/Report/ReportRecord.h"

class CMediaListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumns = CMediaListDescriptions::kColumns;
    // Details are read for the rows in view and this many around them.
    static constexpr int kDetailBatch = 64;

    explicit CMediaListModel(QObject* parent = nullptr);
    ~CMediaListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order) override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

    // Shows these rows (folders first), in the current sort and filter, and starts
    // reading the files' filter texts.
    void Reset(CDBItemFolderList folders, CDBListedFiles files);
    // Whether the files' filter texts have arrived (a filter then sees their
    // artists, genres and creators too).
    bool FilterTextsReady() const { return m_FilterTexts && m_FilterTexts->people; }
    // Back to the order the library gave.
    void ClearSort();
    int SortColumn() const { return m_SortColumn; }
    Qt::SortOrder SortOrder() const { return m_SortOrder; }
    // Keeps the rows one of whose plain texts contains the text, case ignored.
    void SetFilter(const QString& text);

    const CReportRecord* Record(int row) const;
    // What the commands' rules ask of a shown row, read without making its record.
    struct RowFacts {
        bool folder = false;
        bool file = false;
        long long id = 0;
        int type = 0;
        int subtype = 0;
        int rating = 0;
        int parental = 0;
    };
    RowFacts Facts(int row) const;
    // Rows shown, and rows the folder has (the filter hides some).
    int RecordCount() const { return static_cast<int>(m_Rows.size()); }
    // The id of a shown file row; 0 for a folder row or none.
    long long FileID(int row) const;
    // The shown row of a file or folder; -1 when it has none.
    int FindFileRow(long long fileID) const;
    int FindFolderRow(long long folderID) const;
    // A file's record was changed in place: its cells are made again.
    void RefreshFile(long long fileID);

    // The first and last column of the merged range a cell belongs to.
    static std::pair<int, int> MergedRange(ReportRowKind kind, int column);
    // The markup caption of a cell (empty: the cell shows its own text).
    const std::string& Caption(int row, int column) const;
    void SetWidths(const CMediaListDescriptions::Widths& widths);
    const CMediaListDescriptions::Widths& Widths() const { return m_Widths; }
    // Reads the streams and metadata of the shown rows first..last that lack them.
    void EnsureDetails(int first, int last);
    // The Type line's link: shows or hides the row's stream list.
    void ToggleStreams(int row);
    bool StreamsShown(int row) const;

    // Statements the model ran on the library (details reads), for the benchmark.
    long long DetailReads() const { return m_DetailReads; }

signals:
    // The filter texts arrived (after a filter set before them was applied again).
    void FilterTextsArrived();

private:
    struct Row {
        // A folder's record comes with it; a file's is made when first asked for.
        mutable std::unique_ptr<CReportRecord> record;
        long long id = 0;
        int listed = -1;        // the file's light row; -1 for a folder
        bool streams = false;   // the file's streams were read
        bool metadata = false;  // its artists, genres, creators ... were read
        bool streamsShown = false;
    };
    const CReportRecord* RecordOf(const Row& row) const;
    void Refilter();
    bool Passes(const Row& row, size_t index) const;
    void OnFilterTexts(std::shared_ptr<const CMediaListFilterTexts::Texts> texts, unsigned generation);
    // Reads what the rows lack of streams (when asked) and metadata.
    void ReadDetails(const std::vector<int>& rows, bool streams);

    std::vector<Row> m_Rows;  // in the library's order
    std::shared_ptr<const CDBListedFiles> m_Listed;
    std::vector<int> m_Order;                                           // all rows in sort order
    std::vector<int> m_Shown;                                           // rows that pass the filter, in sort order
    std::vector<int> m_ShownAt;                                         // row index -> shown position or -1
    std::vector<std::pair<long long, int>> m_Files;                     // (file id, row index), by id
    std::unordered_map<long long, int> m_Folders;                       // id -> row index
    std::vector<std::string> m_FolderTexts;                             // the folder rows' filter texts
    std::shared_ptr<const CMediaListFilterTexts::Texts> m_FilterTexts;  // by light row
    CMediaListFilterTexts m_FilterReader;
    unsigned m_Generation = 0;  // of the rows, so texts of rows gone are dropped
    int m_SortColumn = -1;
    Qt::SortOrder m_SortOrder = Qt::AscendingOrder;
    std::string m_Filter;  // lower case
    CMediaListDescriptions::Widths m_Widths{};
    mutable std::unordered_map<int, std::array<std::string, kColumns>> m_Captions;  // row index -> captions
    long long m_DetailReads = 0;
};
