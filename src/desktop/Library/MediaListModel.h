#pragma once
// The media list's rows: the sub-folders and files of one folder as report rows,
// read without their streams and metadata. Sorting and the Quick Filter work on an
// index vector in memory and read nothing; the details and the markup captions are
// made only for the rows that come into view, the captions once per row and set
// of column widths.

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
#include "desktop/Library/MediaListDescriptions.h"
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

    // Shows these rows (folders first), in the current sort and filter.
    void Reset(CDBItemFolderList folders, CDBItemFileList files);
    // Back to the order the library gave.
    void ClearSort();
    int SortColumn() const { return m_SortColumn; }
    Qt::SortOrder SortOrder() const { return m_SortOrder; }
    // Keeps the rows one of whose plain texts contains the text, case ignored.
    void SetFilter(const QString& text);

    const CReportRecord* Record(int row) const;
    // Rows shown, and rows the folder has (the filter hides some).
    int RecordCount() const { return static_cast<int>(m_Rows.size()); }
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

private:
    struct Row {
        std::unique_ptr<CReportRecord> record;
        long long id = 0;
        bool streams = false;   // the file's streams were read
        bool metadata = false;  // its artists, genres, creators ... were read
        bool streamsShown = false;
        bool filterReady = false;
        std::string filterText;  // lower case; made when a filter first needs it
    };
    void Refilter();
    // Reads what the rows lack of streams (when asked) and metadata.
    void ReadDetails(const std::vector<int>& rows, bool streams);
    void BuildFilterText(Row& row) const;
    static void AddPlain(std::string& text, std::string_view value);

    std::vector<Row> m_Rows;             // in the library's order
    std::vector<int> m_Order;            // all rows in sort order
    std::vector<int> m_Shown;            // rows that pass the filter, in sort order
    std::vector<int> m_ShownAt;          // row index -> shown position or -1
    std::unordered_map<long long, int> m_Files, m_Folders;  // id -> row index
    int m_SortColumn = -1;
    Qt::SortOrder m_SortOrder = Qt::AscendingOrder;
    std::string m_Filter;  // lower case
    CMediaListDescriptions::Widths m_Widths{};
    mutable std::unordered_map<int, std::array<std::string, kColumns>> m_Captions;  // row index -> captions
    long long m_DetailReads = 0;
};
