/*
 * Serves folder and file rows to a view and keeps their sort, filter, captions and details in
 * step. A row index is a fixed place in m_Rows, while a row number from the view is a place in
 * m_Shown, so each lookup goes through m_Shown first and m_ShownAt leads back. Reset fills the
 * rows and starts the background read of filter texts. Sorting rewrites m_Order, and Refilter then
 * derives m_Shown and m_ShownAt from it. After any change to the rows, the order or the filter,
 * Refilter must run before the view reads again.
 */
#include "desktop/Library/MediaListModel.h"

#include <QColor>
#include <QMimeData>
#include <QString>
#include <algorithm>
#include <numeric>

#include "core/Database/Main/DB.h"
#include "desktop/Base/Msg.h"
#include "desktop/Library/MediaListMime.h"
#include "desktop/Report/FileRecord.h"
#include "desktop/Report/FolderRecord.h"
#include "desktop/Report/ReportCell.h"
#include "desktop/Report/ReportCellDelegate.h"
#include "desktop/Report/ReportModel.h"
#include "platform/runtime/LargeBufferAllocator.h"

namespace {
// Message ids by column. Column 0 has no caption: headerData turns it away before the lookup.
const unsigned kCaptionIds[CMediaListModel::kColumns] = {0,   363, 569, 354, 362, 313, 315, 316, 314, 317,
                                                         361, 359, 360, 353, 366, 357, 821, 358, 570, 571};
// Caption returns a reference, so its answer for a cell out of range has to outlive the call.
const std::string kNoCaption;
// Captions of rows long out of view are dropped past this many rows.
constexpr size_t kCaptionRows = 4096;
}  // namespace

CMediaListModel::CMediaListModel(QObject* parent) : QAbstractTableModel(parent) {}
CMediaListModel::~CMediaListModel() = default;

// The table is flat: a valid parent is a cell, and cells have no children.
int CMediaListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_Shown.size());
}
int CMediaListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant CMediaListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 1 || section >= kColumns) return {};
    return QString::fromStdString(CMsg(kCaptionIds[section]));
}

Qt::ItemFlags CMediaListModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled : Qt::NoItemFlags;
}

// Makes a file's record on first use and keeps it in the row, which is why the member is mutable.
// A folder row has had its record since Reset, so its listed of -1 never reaches m_Listed.
const CReportRecord* CMediaListModel::RecordOf(const Row& row) const {
    if (!row.record && row.listed >= 0)
        row.record = std::make_unique<CFileRecord>(m_Listed->Record(static_cast<size_t>(row.listed)));
    return row.record.get();
}

const CReportRecord* CMediaListModel::Record(int row) const {
    if (row < 0 || static_cast<size_t>(row) >= m_Shown.size()) return nullptr;
    return RecordOf(m_Rows[static_cast<size_t>(m_Shown[static_cast<size_t>(row)])]);
}

// A row out of range gives the default facts, with neither folder nor file set, so callers can
// test those two flags instead of the range.
CMediaListModel::RowFacts CMediaListModel::Facts(int row) const {
    RowFacts facts;
    if (row < 0 || static_cast<size_t>(row) >= m_Shown.size()) return facts;
    const Row& data = m_Rows[static_cast<size_t>(m_Shown[static_cast<size_t>(row)])];
    // A record made already may have been edited in place: it is the row's truth then.
    if (data.record) {
        if (const CDBItemFolder* folder = data.record->Folder()) {
            facts.folder = true;
            facts.id = folder->ID;
            facts.parental = folder->Parental;
        } else if (const CDBItemFile* file = data.record->File()) {
            facts.file = true;
            facts.id = file->ID;
            facts.type = file->Type;
            facts.subtype = file->Subtype;
            facts.rating = file->Rating;
            facts.parental = file->Parental;
        }
        return facts;
    }
    if (data.listed < 0) return facts;
    const CDBListedFiles::Row& file = m_Listed->At(static_cast<size_t>(data.listed));
    facts.file = true;
    facts.id = file.ID;
    facts.type = file.Type;
    facts.subtype = file.Subtype;
    facts.rating = file.Rating;
    facts.parental = file.Parental;
    return facts;
}

long long CMediaListModel::FileID(int row) const {
    if (row < 0 || static_cast<size_t>(row) >= m_Shown.size()) return 0;
    const Row& data = m_Rows[static_cast<size_t>(m_Shown[static_cast<size_t>(row)])];
    return data.listed >= 0 ? data.id : 0;
}

QVariant CMediaListModel::data(const QModelIndex& index, int role) const {
    // Asking for any role makes the row's record, so code that walks many rows should use Facts or
    // FileID.
    const CReportRecord* record = Record(index.row());
    if (!record) return {};
    switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(CReportCell::Caption(record->Cell(index.column())));
        case Qt::ToolTipRole: {
            // The title's tooltip is the plain title, never markup.
            const CDBItem* item = record->File() ? static_cast<const CDBItem*>(record->File()) : record->Folder();
            if (index.column() == 1 && item) return QString::fromStdString(item->Title);
            return {};
        }
        case Qt::BackgroundRole:
            return index.row() % 2 == 1 ? QVariant(CReportModel::OddRowColour()) : QVariant();
        // The pointer travels as a plain integer and the model still owns the record. It is good
        // until Reset clears m_Rows, so it must not be kept beyond that.
        case CReportCellDelegate::kRecordRole:
            return QVariant::fromValue(reinterpret_cast<quintptr>(record));
        default:
            return {};
    }
}

// Column 5 of a folder row gives {1, 9}; column 7 of a file row gives {6, 7}. A column in none of
// the ranges, such as 5 for a file, stands alone as {5, 5}.
std::pair<int, int> CMediaListModel::MergedRange(ReportRowKind kind, int column) {
    static const std::vector<std::pair<int, int>> fileRanges{{1, 2},   {3, 4},   {6, 7},  {10, 11},
                                                             {12, 13}, {14, 15}, {18, 19}};
    static const std::vector<std::pair<int, int>> folderRanges{{1, 9}, {10, 11}, {12, 16}, {18, 19}};
    const auto& ranges = kind == ReportRowKind::kFolder ? folderRanges : fileRanges;
    for (const auto& range : ranges)
        if (column >= range.first && column <= range.second) return range;
    return {column, column};
}

void CMediaListModel::Reset(CDBItemFolderList folders, CDBListedFiles files) {
    beginResetModel();
    // Stops the old read before its rows go. A result it has already queued for this thread can't
    // be stopped that way; the raised generation makes OnFilterTexts drop it.
    m_FilterReader.Cancel();
    ++m_Generation;
    m_FilterTexts.reset();
    m_Rows.clear();
    // Nothing of the old rows is shown while the new ones are sorted: the sort below
    // keeps no view's rows, which the reset drops anyway, and reads no stale index.
    m_Shown.clear();
    m_ShownAt.clear();
    m_Files.clear();
    m_Folders.clear();
    m_FolderTexts.clear();
    m_Captions.clear();
    m_Listed = std::make_shared<const CDBListedFiles>(std::move(files));
    m_Rows.resize(folders.size() + m_Listed->Size());
    m_Files.reserve(m_Listed->Size());
    size_t index = 0;
    for (auto& folder : folders) {
        Row& row = m_Rows[index];
        row.id = folder->ID;
        // Marked as read so that EnsureDetails never queues a folder for a file's details.
        row.streams = row.metadata = true;
        m_Folders.emplace(row.id, static_cast<int>(index));
        std::string text;
        CMediaListFilterTexts::AddPlain(text, folder->Title);
        CMediaListFilterTexts::AddPlain(text, folder->Path);
        // Pushed in step with m_Rows, so a folder's row index is also its place in m_FolderTexts.
        // Passes depends on this, and so on folders coming first.
        m_FolderTexts.push_back(std::move(text));
        row.record = std::make_unique<CFolderRecord>(std::move(folder));
        ++index;
    }
    for (size_t file = 0; file < m_Listed->Size(); ++file, ++index) {
        Row& row = m_Rows[index];
        row.id = m_Listed->At(file).ID;
        // With 2 folders, light row 3 sits at row index 5: listed holds 3, and m_Files pairs the
        // id with 5.
        row.listed = static_cast<int>(file);
        m_Files.emplace_back(row.id, static_cast<int>(index));
    }
    // FindFileRow and RefreshFile search this list by halves, so it must be in id order before
    // either runs.
    std::sort(m_Files.begin(), m_Files.end());
    m_Order.resize(m_Rows.size());
    std::iota(m_Order.begin(), m_Order.end(), 0);
    if (m_SortColumn >= 0) {
        // Sorted again as the header shows it; the signals come with the reset.
        const int column = m_SortColumn;
        m_SortColumn = -1;
        blockSignals(true);
        sort(column, m_SortOrder);
        blockSignals(false);
    }
    // Needed even when no sort ran above, as m_Shown is still empty then.
    Refilter();
    endResetModel();

    // The texts arrive on the list's thread; those of rows replaced meanwhile are dropped.
    const unsigned generation = m_Generation;
    // The callback runs on the reading thread, so it touches no member and only queues a call to
    // the model's own thread. It carries the generation by value, to be compared with the current
    // one on arrival.
    m_FilterReader.Start(m_Listed, [this, generation](std::shared_ptr<const CMediaListFilterTexts::Texts> texts) {
        QMetaObject::invokeMethod(
            this,
            [this, texts = std::move(texts), generation]() mutable { OnFilterTexts(std::move(texts), generation); },
            Qt::QueuedConnection);
    });
}

void CMediaListModel::OnFilterTexts(std::shared_ptr<const CMediaListFilterTexts::Texts> texts, unsigned generation) {
    if (generation != m_Generation || !texts) return;
    // Refilter may have picked up these same texts through Latest while this call was queued. The
    // filter has then been applied with them, and a second reset would only disturb the view.
    const bool applied = m_FilterTexts == texts;
    m_FilterTexts = std::move(texts);
    if (!m_Filter.empty() && !applied) {
        beginResetModel();
        Refilter();
        endResetModel();
    }
    emit FilterTextsArrived();
}

// The index is the row's place in m_Rows and is used for folders only; a file's text is found by
// its light row. For a file m_FilterTexts must be set, which Refilter sees to before it calls
// here.
bool CMediaListModel::Passes(const Row& row, size_t index) const {
    if (row.listed < 0) return m_FolderTexts[index].find(m_Filter) != std::string::npos;
    return m_FilterTexts->Of(static_cast<size_t>(row.listed)).find(m_Filter) != std::string_view::npos;
}

void CMediaListModel::Refilter() {
    // The texts the background read has made so far, whole or the files' own.
    // A filter typed before the background read made any: the files' own texts, made
    // here; the whole texts apply the filter again when they arrive.
    if (!m_Filter.empty() && !(m_FilterTexts && m_FilterTexts->people)) {
        if (auto latest = m_FilterReader.Latest()) m_FilterTexts = std::move(latest);
        if (!m_FilterTexts && m_Listed) m_FilterTexts = CMediaListFilterTexts::OwnTexts(*m_Listed);
    }
    m_Shown.clear();
    // Starts with every row hidden. With m_Order {2, 0, 1} and row 0 failing the filter, m_Shown
    // becomes {2, 1} and m_ShownAt {-1, 1, 0}.
    m_ShownAt.assign(m_Rows.size(), -1);
    for (int index : m_Order) {
        const Row& row = m_Rows[static_cast<size_t>(index)];
        if (!m_Filter.empty() && !Passes(row, static_cast<size_t>(index))) continue;
        m_ShownAt[static_cast<size_t>(index)] = static_cast<int>(m_Shown.size());
        m_Shown.push_back(index);
    }
}

void CMediaListModel::sort(int column, Qt::SortOrder order) {
    // A column of -1 changes nothing here; ClearSort is the way back to the library's order.
    if (column < 0 || column >= kColumns) return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Taken after layoutAboutToBeChanged, since a view may save its selection as persistent
    // indexes in answer to that signal.
    const QModelIndexList before = persistentIndexList();
    std::vector<int> held;
    // Remembers each held index by its row index, which sorting doesn't change, because its shown
    // position is about to. In Reset m_Shown is empty at this point, so each entry becomes -1.
    for (const QModelIndex& index : before)
        held.push_back(index.row() < rowCount() ? m_Shown[static_cast<size_t>(index.row())] : -1);

    // The column's values once per row; the comparisons then only read them.
    // A file row's values come through one scratch record, so no record is made per
    // file (the texts no column shows are left out).
    // A key per row, megabytes at 100k rows: mapped with huge pages (LargeBufferAllocator.h).
    std::vector<ReportCellValue, tsm::LargeBufferAllocator<ReportCellValue>> keys;
    keys.reserve(m_Rows.size());
    auto scratch = std::make_unique<CDBItemFile>();
    CDBItemFile* scratchFile = scratch.get();
    const CFileRecord scratchRecord(std::move(scratch));
    for (const Row& row : m_Rows) {
        // A row with a record is keyed from it, since the record may have been edited after the
        // light row was read.
        if (row.record) {
            keys.push_back(row.record->Cell(column));
        } else {
            m_Listed->CopyTo(static_cast<size_t>(row.listed), *scratchFile, false);
            keys.push_back(scratchRecord.Cell(column));
        }
    }
    // Starting from the library's order and sorting stably keeps equal rows in that order in both
    // directions. Keys b, a, b give 1, 0, 2 ascending and 0, 2, 1 descending.
    std::iota(m_Order.begin(), m_Order.end(), 0);
    std::stable_sort(m_Order.begin(), m_Order.end(), [&](int a, int b) {
        const int compared = CReportCell::Compare(keys[static_cast<size_t>(a)], keys[static_cast<size_t>(b)]);
        return order == Qt::AscendingOrder ? compared < 0 : compared > 0;
    });
    m_SortColumn = column;
    m_SortOrder = order;
    Refilter();

    QModelIndexList after;
    // Moves each held index to its row's new position and keeps its column. A row that isn't shown
    // gets an invalid index, and the list stays parallel to the old one, as
    // changePersistentIndexList requires.
    for (size_t i = 0; i < held.size(); ++i) {
        const int shown = held[i] >= 0 ? m_ShownAt[static_cast<size_t>(held[i])] : -1;
        after.push_back(shown >= 0 ? index(shown, before[static_cast<qsizetype>(i)].column()) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void CMediaListModel::ClearSort() {
    beginResetModel();
    m_SortColumn = -1;
    std::iota(m_Order.begin(), m_Order.end(), 0);
    Refilter();
    endResetModel();
}

void CMediaListModel::SetFilter(const QString& text) {
    // Lower case to match the stored texts, since Passes compares bytes as they are.
    const std::string filter = text.toLower().toStdString();
    if (filter == m_Filter) return;
    beginResetModel();
    m_Filter = filter;
    Refilter();
    endResetModel();
}

int CMediaListModel::FindFileRow(long long fileID) const {
    // Row indexes are never negative, so (id, 0) sorts at or before any entry of that id. With
    // {(4, 3), (9, 2)}, a search for 9 lands on (9, 2) and one for 5 lands there too, which the id
    // check turns into -1. A file hidden by the filter also gives -1, from m_ShownAt.
    const auto found = std::lower_bound(m_Files.begin(), m_Files.end(), std::make_pair(fileID, 0));
    return found == m_Files.end() || found->first != fileID ? -1 : m_ShownAt[static_cast<size_t>(found->second)];
}

int CMediaListModel::FindFolderRow(long long folderID) const {
    const auto found = m_Folders.find(folderID);
    return found == m_Folders.end() ? -1 : m_ShownAt[static_cast<size_t>(found->second)];
}

void CMediaListModel::SetWidths(const CMediaListDescriptions::Widths& widths) {
    if (widths == m_Widths) return;
    m_Widths = widths;
    m_Captions.clear();  // laid out again for the new widths; nothing is read
}

// The reference points into the cache and dies when the entry is dropped: by new widths, a detail
// read, RefreshFile, Reset or a full cache. Copy the text if it must last longer.
const std::string& CMediaListModel::Caption(int row, int column) const {
    if (row < 0 || static_cast<size_t>(row) >= m_Shown.size() || column < 0 || column >= kColumns) return kNoCaption;
    const int index = m_Shown[static_cast<size_t>(row)];
    auto found = m_Captions.find(index);
    if (found == m_Captions.end()) {
        // The whole cache goes at once, before the new entry is added, so it never holds more than
        // kCaptionRows rows. Rows still in view are built again when next asked for.
        if (m_Captions.size() >= kCaptionRows) m_Captions.clear();
        std::array<std::string, kColumns> captions;
        const CMediaListDescriptions builder(m_Widths);
        const CReportRecord* record = RecordOf(m_Rows[static_cast<size_t>(index)]);
        if (const CDBItemFolder* folder = record->Folder()) {
            // Columns 1 and 10 each begin a merged folder range in MergedRange; the other captions
            // stay empty.
            for (int c : {1, 10}) captions[static_cast<size_t>(c)] = builder.BuildFolderMarkup(c, *folder);
        } else if (const CDBItemFile* file = record->File()) {
            for (int c = 0; c < kColumns; ++c)
                if (CMediaListDescriptions::FileColumnHasCaption(c, file->Type))
                    captions[static_cast<size_t>(c)] = builder.BuildFileMarkup(c, *file, RecordCount());
        }
        found = m_Captions.emplace(index, std::move(captions)).first;
    }
    return found->second[static_cast<size_t>(column)];
}

void CMediaListModel::EnsureDetails(int first, int last) {
    if (m_Shown.empty()) return;
    // Half a batch is added on each side and cut to the rows shown. For rows 100 to 130 of 150
    // this gives 68 to 149, so a short scroll finds its details already read.
    first = std::max(0, first - kDetailBatch / 2);
    last = std::min(static_cast<int>(m_Shown.size()) - 1, last + kDetailBatch / 2);
    std::vector<int> rows;
    for (int i = first; i <= last; ++i) {
        const int index = m_Shown[static_cast<size_t>(i)];
        if (!m_Rows[static_cast<size_t>(index)].streams) rows.push_back(index);
    }
    ReadDetails(rows, true);
}

// Takes row indexes, not shown positions. Streams and metadata are gathered apart, so a row that
// has one of them is read only for the other.
void CMediaListModel::ReadDetails(const std::vector<int>& rows, bool streams) {
    std::vector<CDBItemFile*> withStreams, withMetadata;
    for (int index : rows) {
        Row& row = m_Rows[static_cast<size_t>(index)];
        // The record owns the file; only its detail lists are filled here.
        auto* file = const_cast<CDBItemFile*>(RecordOf(row)->File());
        if (!file) continue;
        if (streams && !row.streams) withStreams.push_back(file);
        if (!row.metadata) withMetadata.push_back(file);
        // Set as the row is queued, so an index given twice is read once. A call without streams
        // leaves the flag as it was.
        row.streams = row.streams || streams;
        row.metadata = true;
        // Captions built before the read lack the new details, so the next request must build them
        // again.
        m_Captions.erase(index);
    }
    CDB* db = CDB::GetDB(false);
    if (!withStreams.empty()) {
        ++m_DetailReads;
        db->ReadFileDetails(withStreams, true, false);
    }
    if (!withMetadata.empty()) {
        ++m_DetailReads;
        db->ReadFileDetails(withMetadata, false, true);
    }
}

void CMediaListModel::RefreshFile(long long fileID) {
    // The row's record was edited in place: its captions are made again. The filter
    // keeps the texts it read until the list is filled again.
    const auto found = std::lower_bound(m_Files.begin(), m_Files.end(), std::make_pair(fileID, 0));
    if (found == m_Files.end() || found->first != fileID) return;
    // Dropped even when the filter hides the row, so an old caption can't come back when the row
    // is shown again.
    m_Captions.erase(found->second);
    const int row = m_ShownAt[static_cast<size_t>(found->second)];
    if (row >= 0) emit dataChanged(index(row, 0), index(row, kColumns - 1));
}

void CMediaListModel::ToggleStreams(int row) {
    if (row < 0 || static_cast<size_t>(row) >= m_Shown.size()) return;
    Row& data = m_Rows[static_cast<size_t>(m_Shown[static_cast<size_t>(row)])];
    // Kept in the row itself, so the choice survives sorting and filtering and ends with Reset. No
    // signal is sent from here.
    data.streamsShown = !data.streamsShown;
}

bool CMediaListModel::StreamsShown(int row) const {
    if (row < 0 || static_cast<size_t>(row) >= m_Shown.size()) return false;
    return m_Rows[static_cast<size_t>(m_Shown[static_cast<size_t>(row)])].streamsShown;
}

QStringList CMediaListModel::mimeTypes() const { return {QString::fromLatin1(CMediaListMime::kFormat)}; }

QMimeData* CMediaListModel::mimeData(const QModelIndexList& indexes) const {
    std::vector<long long> folders, files;
    std::unordered_set<int> seen;
    for (const QModelIndex& index : indexes) {
        // A selected row brings one index per cell, and its id must go into the drag once. The ids
        // keep the order in which their rows first appear in the list.
        if (!seen.insert(index.row()).second) continue;
        if (index.row() < 0 || index.row() >= rowCount()) continue;
        const Row& row = m_Rows[static_cast<size_t>(m_Shown[static_cast<size_t>(index.row())])];
        (row.listed >= 0 ? files : folders).push_back(row.id);
    }
    return CMediaListMime::Make(folders, files);
}
