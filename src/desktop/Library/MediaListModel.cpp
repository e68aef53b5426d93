#include "desktop/Library/MediaListModel.h"

#include <QColor>
#include <QMimeData>
#include <QString>
#include <algorithm>
#include <numeric>

#include "core/Database/Main/DB.h"
#include "desktop/App/Msg.h"
#include "desktop/Library/MediaListMime.h"
#include "desktop/Report/FileRecord.h"
#include "desktop/Report/FolderRecord.h"
#include "desktop/Report/ReportCell.h"
#include "desktop/Report/ReportCellDelegate.h"
#include "desktop/Report/ReportModel.h"

namespace {
const unsigned kCaptionIds[CMediaListModel::kColumns] = {0,   363, 569, 354, 362, 313, 315, 316, 314, 317,
                                                         361, 359, 360, 353, 366, 357, 821, 358, 570, 571};
const std::string kNoCaption;
// Captions of rows long out of view are dropped past this many rows.
constexpr size_t kCaptionRows = 4096;
}  // namespace

CMediaListModel::CMediaListModel(QObject* parent) : QAbstractTableModel(parent) {}
CMediaListModel::~CMediaListModel() = default;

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

const CReportRecord* CMediaListModel::Record(int row) const {
    if (row < 0 || static_cast<size_t>(row) >= m_Shown.size()) return nullptr;
    return m_Rows[static_cast<size_t>(m_Shown[static_cast<size_t>(row)])].record.get();
}

QVariant CMediaListModel::data(const QModelIndex& index, int role) const {
    const CReportRecord* record = Record(index.row());
    if (!record) return {};
    switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(CReportCell::Caption(record->Cell(index.column())));
    case Qt::ToolTipRole: {
        // The title's tooltip is the plain title, never markup.
        const CDBItem* item = record->File() ? static_cast<const CDBItem*>(record->File()) : record->Folder();
        if (index.column() == 1 && item) return QString::fromStdString(item->Title);
        return {};
    }
    case Qt::BackgroundRole:
        return index.row() % 2 == 1 ? QVariant(CReportModel::OddRowColour()) : QVariant();
    case CReportCellDelegate::kRecordRole: return QVariant::fromValue(reinterpret_cast<quintptr>(record));
    default: return {};
    }
}

std::pair<int, int> CMediaListModel::MergedRange(ReportRowKind kind, int column) {
    static const std::vector<std::pair<int, int>> fileRanges{{1, 2}, {3, 4}, {6, 7}, {10, 11}, {12, 13}, {14, 15}, {18, 19}};
    static const std::vector<std::pair<int, int>> folderRanges{{1, 9}, {10, 11}, {12, 16}, {18, 19}};
    const auto& ranges = kind == ReportRowKind::kFolder ? folderRanges : fileRanges;
    for (const auto& range : ranges)
        if (column >= range.first && column <= range.second) return range;
    return {column, column};
}

void CMediaListModel::AddPlain(std::string& text, std::string_view value) {
    if (value.empty()) return;
    const bool ascii = std::all_of(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) < 128; });
    if (ascii) {
        for (char c : value) text += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    } else {
        text += QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())).toLower().toStdString();
    }
    text += '\n';  // no match runs across two values
}

void CMediaListModel::BuildFilterText(Row& row) const {
    row.filterText.clear();
    row.filterReady = true;
    if (const CDBItemFolder* folder = row.record->Folder()) {
        AddPlain(row.filterText, folder->Title);
        AddPlain(row.filterText, folder->Path);
        return;
    }
    const CDBItemFile* file = row.record->File();
    if (!file) return;
    for (const std::string* value : {&file->Title, &file->Path, &file->Container, &file->Album})
        AddPlain(row.filterText, *value);
    for (const CDBMetadataList* list : {&file->Artists, &file->Genres, &file->Authors})
        for (const auto& value : *list) AddPlain(row.filterText, value->Data);
}

void CMediaListModel::Reset(CDBItemFolderList folders, CDBItemFileList files) {
    beginResetModel();
    m_Rows.clear();
    m_Files.clear();
    m_Folders.clear();
    m_Captions.clear();
    m_Rows.reserve(folders.size() + files.size());
    for (auto& folder : folders) {
        Row row;
        row.id = folder->ID;
        row.streams = row.metadata = true;
        m_Folders.emplace(row.id, static_cast<int>(m_Rows.size()));
        row.record = std::make_unique<CFolderRecord>(std::move(folder));
        m_Rows.push_back(std::move(row));
    }
    for (auto& file : files) {
        Row row;
        row.id = file->ID;
        m_Files.emplace(row.id, static_cast<int>(m_Rows.size()));
        row.record = std::make_unique<CFileRecord>(std::move(file));
        m_Rows.push_back(std::move(row));
    }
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
    Refilter();
    endResetModel();
}

void CMediaListModel::Refilter() {
    if (!m_Filter.empty()) {
        // The plain texts are made the first time a filter needs them. The artists,
        // genres and creators of rows never shown come as bare texts in one read;
        // their metadata lists stay unread until the rows come into view.
        std::vector<long long> lacking;
        for (Row& row : m_Rows) {
            if (row.filterReady) continue;
            BuildFilterText(row);
            if (!row.metadata) lacking.push_back(row.id);
        }
        if (!lacking.empty()) {
            ++m_DetailReads;
            CDB::GetDB(false)->ReadFilePeopleTexts(lacking, [this](long long fileID, std::string_view text) {
                const auto found = m_Files.find(fileID);
                if (found != m_Files.end()) AddPlain(m_Rows[static_cast<size_t>(found->second)].filterText, text);
            });
        }
    }
    m_Shown.clear();
    m_ShownAt.assign(m_Rows.size(), -1);
    for (int index : m_Order) {
        const Row& row = m_Rows[static_cast<size_t>(index)];
        if (!m_Filter.empty() && row.filterText.find(m_Filter) == std::string::npos) continue;
        m_ShownAt[static_cast<size_t>(index)] = static_cast<int>(m_Shown.size());
        m_Shown.push_back(index);
    }
}

void CMediaListModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= kColumns) return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int> held;
    for (const QModelIndex& index : before)
        held.push_back(index.row() < rowCount() ? m_Shown[static_cast<size_t>(index.row())] : -1);

    // The column's values once per row; the comparisons then only read them.
    std::vector<ReportCellValue> keys;
    keys.reserve(m_Rows.size());
    for (const Row& row : m_Rows) keys.push_back(row.record->Cell(column));
    std::iota(m_Order.begin(), m_Order.end(), 0);
    std::stable_sort(m_Order.begin(), m_Order.end(), [&](int a, int b) {
        const int compared = CReportCell::Compare(keys[static_cast<size_t>(a)], keys[static_cast<size_t>(b)]);
        return order == Qt::AscendingOrder ? compared < 0 : compared > 0;
    });
    m_SortColumn = column;
    m_SortOrder = order;
    Refilter();

    QModelIndexList after;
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
    const std::string filter = text.toLower().toStdString();
    if (filter == m_Filter) return;
    beginResetModel();
    m_Filter = filter;
    Refilter();
    endResetModel();
}

int CMediaListModel::FindFileRow(long long fileID) const {
    const auto found = m_Files.find(fileID);
    return found == m_Files.end() ? -1 : m_ShownAt[static_cast<size_t>(found->second)];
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

const std::string& CMediaListModel::Caption(int row, int column) const {
    if (row < 0 || static_cast<size_t>(row) >= m_Shown.size() || column < 0 || column >= kColumns) return kNoCaption;
    const int index = m_Shown[static_cast<size_t>(row)];
    auto found = m_Captions.find(index);
    if (found == m_Captions.end()) {
        if (m_Captions.size() >= kCaptionRows) m_Captions.clear();
        std::array<std::string, kColumns> captions;
        const CMediaListDescriptions builder(m_Widths);
        const Row& data = m_Rows[static_cast<size_t>(index)];
        if (const CDBItemFolder* folder = data.record->Folder()) {
            for (int c : {1, 10}) captions[static_cast<size_t>(c)] = builder.BuildFolderMarkup(c, *folder);
        } else if (const CDBItemFile* file = data.record->File()) {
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
    first = std::max(0, first - kDetailBatch / 2);
    last = std::min(static_cast<int>(m_Shown.size()) - 1, last + kDetailBatch / 2);
    std::vector<int> rows;
    for (int i = first; i <= last; ++i) {
        const int index = m_Shown[static_cast<size_t>(i)];
        if (!m_Rows[static_cast<size_t>(index)].streams) rows.push_back(index);
    }
    ReadDetails(rows, true);
}

void CMediaListModel::ReadDetails(const std::vector<int>& rows, bool streams) {
    std::vector<CDBItemFile*> withStreams, withMetadata;
    for (int index : rows) {
        Row& row = m_Rows[static_cast<size_t>(index)];
        // The record owns the file; only its detail lists are filled here.
        auto* file = const_cast<CDBItemFile*>(row.record->File());
        if (!file) continue;
        if (streams && !row.streams) withStreams.push_back(file);
        if (!row.metadata) withMetadata.push_back(file);
        row.streams = row.streams || streams;
        if (!row.metadata) row.filterReady = false;
        row.metadata = true;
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
    const auto found = m_Files.find(fileID);
    if (found == m_Files.end()) return;
    m_Captions.erase(found->second);
    m_Rows[static_cast<size_t>(found->second)].filterReady = false;
    const int row = FindFileRow(fileID);
    if (row >= 0) emit dataChanged(index(row, 0), index(row, kColumns - 1));
}

void CMediaListModel::ToggleStreams(int row) {
    if (row < 0 || static_cast<size_t>(row) >= m_Shown.size()) return;
    Row& data = m_Rows[static_cast<size_t>(m_Shown[static_cast<size_t>(row)])];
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
        if (!seen.insert(index.row()).second) continue;
        const CReportRecord* record = Record(index.row());
        if (!record) continue;
        if (record->Folder()) folders.push_back(record->Folder()->ID);
        else if (record->File()) files.push_back(record->File()->ID);
    }
    return CMediaListMime::Make(folders, files);
}
