/*
 * Boils the list's selection down to counts, shared values and file IDs, and keeps the result
 * until a signal or a caller has it forgotten. Read walks the selection on first use; OneFile and
 * FilesWithoutBurnedIn build on that summary, and the latter keeps its own count beside it. The
 * getters are const and fill mutable members, so nothing is computed until a rule asks.
 */
#include "desktop/Library/MediaListSelection.h"

#include <QItemSelectionModel>
#include <algorithm>
#include <unordered_set>

#include "core/Database/Main/DB.h"
#include "core/Records/DBItemTypeCodes.h"
#include "desktop/Base/DesktopSide.h"
#include "desktop/Library/TesmarinMediaView.h"

namespace {
// Up to this many files the library is asked file by file; beyond, once for the renderers' whole choice.
constexpr int kAskedOneByOne = 16;
}  // namespace

CMediaListSelection::CMediaListSelection(const CTesmarinMediaView& list) : m_List(list) {
    const auto forget = [this] { Forget(); };
    // Connected once, to the models the list has now, so both must be set before this object is
    // made. m_Connections is the context object: its destruction ends the connections, and with
    // them the use of `this`.
    QObject::connect(list.selectionModel(), &QItemSelectionModel::selectionChanged, &m_Connections, forget);
    const QAbstractItemModel* rows = list.model();
    QObject::connect(rows, &QAbstractItemModel::modelReset, &m_Connections, forget);
    QObject::connect(rows, &QAbstractItemModel::layoutChanged, &m_Connections, forget);
    QObject::connect(rows, &QAbstractItemModel::rowsInserted, &m_Connections, forget);
    QObject::connect(rows, &QAbstractItemModel::rowsRemoved, &m_Connections, forget);
    QObject::connect(rows, &QAbstractItemModel::dataChanged, &m_Connections, forget);
}

void CMediaListSelection::Forget() const {
    m_Summary.reset();
    // The count is derived from the summary's file IDs, so the two must go together.
    m_WithoutBurnedIn.reset();
}

const CMediaListSelection::Summary& CMediaListSelection::Read() const {
    if (!m_Summary) m_Summary = ReadSelection();
    return *m_Summary;
}

const CMediaListModel::RowFacts* CMediaListSelection::OneFile() const {
    const Summary& selected = Read();
    // The pointer leads into the kept summary and is good only until the next Forget.
    return selected.rows == 1 && selected.first.file ? &selected.first : nullptr;
}

CMediaListSelection::Summary CMediaListSelection::ReadSelection() const {
    Summary summary;
    const QItemSelectionModel* model = m_List.selectionModel();
    const CMediaListModel* rows = m_List.Model();
    if (!model || !rows) return summary;
    const QItemSelection ranges = model->selection();
    const int count = rows->rowCount();
    const int lastColumn = rows->columnCount() - 1;
    // The ranges of a row selection hold whole rows and seldom overlap; a row is counted once all the same.
    std::vector<bool> seen(ranges.size() > 1 ? static_cast<size_t>(count) : 0);
    bool rankingsDiffer = false, parentalsDiffer = false;
    const auto take = [&](int row) {
        const CMediaListModel::RowFacts facts = rows->Facts(row);
        ++summary.rows;
        if (facts.folder) {
            ++summary.folders;
        } else if (facts.file) {
            ++summary.files;
            summary.fileIDs.push_back(facts.id);
            if (facts.type == kOnlineURL || facts.type == kCapturedStream) ++summary.streams;
            if (facts.type == kVideo) ++summary.videos;
            if (facts.type == kMusic) ++summary.music;
            // The first file sets the value and later ones are compared with it: rankings 3, 3, 5
            // raise the flag at the third file, and the value is unset after the walk.
            if (summary.files == 1)
                summary.ranking = facts.rating;
            else if (summary.ranking != facts.rating)
                rankingsDiffer = true;
        } else {
            // A row that is neither folder nor file still counts in `rows`, which makes
            // OnlyFiles() false, but has no say in the shared values.
            return;
        }
        if (summary.folders + summary.files == 1)
            summary.parental = facts.parental;
        else if (summary.parental != facts.parental)
            parentalsDiffer = true;
    };
    int firstRow = -1;
    for (const QItemSelectionRange& range : ranges) {
        if (range.parent().isValid()) continue;
        const bool wholeRows = range.left() == 0 && range.right() == lastColumn;
        // Clamped to the model's rows, which also keeps the index into `seen` within its size.
        for (int row = std::max(range.top(), 0); row <= range.bottom() && row < count; ++row) {
            if (!seen.empty()) {
                if (seen[static_cast<size_t>(row)]) continue;
                seen[static_cast<size_t>(row)] = true;
            }
            // A range of some columns only: the row counts when all its columns are selected.
            if (!wholeRows && !model->isRowSelected(row, QModelIndex())) continue;
            // Ranges need not come in list order, so the lowest row is tracked rather than the
            // first one met.
            if (firstRow < 0 || row < firstRow) firstRow = row;
            take(row);
        }
    }
    if (firstRow >= 0) summary.first = rows->Facts(firstRow);
    if (rankingsDiffer) summary.ranking.reset();
    if (parentalsDiffer) summary.parental.reset();
    return summary;
}

int CMediaListSelection::FilesWithoutBurnedIn() const {
    if (m_WithoutBurnedIn) return *m_WithoutBurnedIn;
    const Summary& selected = Read();
    int without = 0;
    CDB* db = CDB::GetDB(tsm::desktop::kServerFlag);
    // A negative answer means burning in is off for that file.
    if (db && selected.files <= kAskedOneByOne) {
        // A file without a choice of its own burns the first track in (0).
        for (long long id : selected.fileIDs)
            if (db->GetDeviceSubtitle(id, 0) < 0) ++without;
    } else if (db) {
        const std::vector<long long> off = db->GetFilesWithDeviceSubtitleOff(0);
        // The library's answer is not limited to the selection, so it is intersected with the
        // selected IDs; the set keeps each lookup short.
        const std::unordered_set<long long> offSet(off.begin(), off.end());
        for (long long id : selected.fileIDs)
            if (offSet.count(id) != 0) ++without;
    }
    m_WithoutBurnedIn = without;
    return without;
}
