/*
 * Edits a folder whose subfolders are generated from an ordered list of metadata fields. The
 * constructor reads levels and media kinds out of the criteria tree; the level commands change the
 * list and the selection and then call Update, which recomputes the unused fields and the flags
 * those commands test on entry. OnOK fills and stores the folder row, and for a new folder
 * SaveCriteria writes the tree in the shape LoadLevels reads.
 */
#include "desktop/Dialogs/DynamicTreePresenter.h"

#include <algorithm>
#include <memory>

#include "core/Database/Main/DB.h"
#include "core/Records/DBItemFolder.h"
#include "core/Records/DBItemTypeCodes.h"
#include "desktop/Dialogs/FolderMessages.h"
#include "desktop/Dialogs/NameCollision.h"
#include "platform/runtime/StringUtil.h"

using tsm::dialogs::OkResult;

namespace {
constexpr int kKindField = 1;
constexpr int kIs = 1;
// The operator a level node carries: the library reads it as "has a value".
constexpr int kLevelOperand = 3;
constexpr int kAnd = 1;
constexpr int kOr = 2;
using tsm::dialogs::kEmptyName;
constexpr unsigned kEmptyTree = 61683;
// The media kind codes of the Video, Music and Photo boxes.
constexpr int kKindCodes[] = {kVideo, kMusic, kPhoto};

// Sets neither Folders nor Child; the caller fills those in while linking the nodes.
std::unique_ptr<CDBCriteria> Node(long long folderID, int type, int op, long long value, int sibling, int child) {
    auto node = std::make_unique<CDBCriteria>();
    node->FolderID = folderID;
    node->Type = type;
    node->Operand = op;
    node->NumericValue = value;
    node->RelationSibling = sibling;
    node->RelationChild = child;
    return node;
}
}  // namespace

// Built once, in label order. Update filters this list front to back, which is what keeps the
// unused fields sorted.
const std::vector<CDynamicTreePresenter::Field>& CDynamicTreePresenter::HierarchyFields() {
    static const std::vector<Field> fields = {
        {"Album", 6},  {"Album Artist", 5},    {"Artist", 4},  {"Creator", 15}, {"Extension", 2}, {"Genre", 3},
        {"Month", 10}, {"Parental Rating", 8}, {"Ranking", 7}, {"Studio", 16},  {"Year", 9},
    };
    return fields;
}

std::string CDynamicTreePresenter::LabelOf(int code) {
    for (const Field& field : HierarchyFields())
        if (field.code == code) return field.label;
    return "<Unknown>";
}

CDynamicTreePresenter::CDynamicTreePresenter(CDBItemFolder* folder, CDB* db, IFolderNames* names)
    : m_Folder(folder), m_DB(db), m_Names(names), m_Opening(*folder) {
    if (!tsm::dialogs::LoadPicture(*db, folder->ThumbnailID, m_Picture)) m_Picture = {0, true, {}};
    m_OpeningHash = m_Picture.hash;
    m_View.isNew = folder->ID < 1;
    m_View.Open(*folder, View::kUntitledWhenEmpty);
    if (folder->SortAttribute != 0) {
        m_View.orderBy = true;
        m_View.field = tsm::dialogs::SortFieldIndex(folder->SortAttribute);
        m_View.direction = folder->SortAscending ? 0 : 1;
    }
    // Criteria already held by the record are used as they are. A new folder is not looked up,
    // since it has no id yet.
    if (!m_View.isNew && folder->CriteriaList.empty()) db->GetFolderCriteria(folder->CriteriaList, folder);
    LoadLevels();
    Update();
}

void CDynamicTreePresenter::LoadLevels() {
    // A level is a node that makes folders; the kinds are the "Type is" tests; each
    // top-level node is followed down its first children.
    for (const auto& top : m_Folder->CriteriaList) {
        // Walking down the Child links meets the levels from the top one to the lowest, the order
        // m_View.levels needs.
        for (const CDBCriteria* node = top.get(); node; node = node->Child.get()) {
            if (node->Folders) {
                m_View.levels.push_back(node->Type);
            } else if (node->Type == kKindField && node->Operand == kIs) {
                // The position in kKindCodes is also the index into m_View.kinds, so both must
                // keep the order of enum Kind.
                for (int kind = 0; kind < 3; ++kind)
                    if (node->NumericValue == kKindCodes[kind]) m_View.kinds[kind] = true;
            }
        }
    }
    // Starts on the lowest level, so the next added level goes below all the others.
    if (!m_View.levels.empty()) m_View.selected = static_cast<int>(m_View.levels.size()) - 1;
}

// Has to run after each change to the levels or the selection: the commands rely on its flags
// instead of checking their indexes again.
void CDynamicTreePresenter::Update() {
    View& v = m_View;
    v.unused.clear();
    for (const Field& field : HierarchyFields())
        if (std::find(v.levels.begin(), v.levels.end(), field.code) == v.levels.end()) v.unused.push_back(field);
    v.chosen = v.unused.empty() || !v.isNew ? -1 : 0;
    const int count = static_cast<int>(v.levels.size());
    // With no levels left, count is 0 and the selection becomes -1.
    if (v.selected >= count) v.selected = count - 1;
    v.kindsEnabled = v.isNew;
    v.canAdd = v.isNew && !v.unused.empty();
    v.canRemove = v.isNew && v.selected >= 0;
    v.canMoveUp = v.isNew && v.selected > 0;
    // With 3 levels, selection 1 can move down (2 < 3) but selection 2 cannot.
    v.canMoveDown = v.isNew && v.selected >= 0 && v.selected + 1 < count;
}

void CDynamicTreePresenter::OnLevelSelected(int level) {
    m_View.selected = level >= 0 && level < static_cast<int>(m_View.levels.size()) ? level : -1;
    // Update puts the choice back to the first unused field. Selecting a level does not change the
    // unused list, so the user's choice is restored afterwards.
    const int chosen = m_View.chosen;
    Update();
    if (chosen < static_cast<int>(m_View.unused.size()) && m_View.isNew) m_View.chosen = chosen;
}

void CDynamicTreePresenter::OnAddLevel() {
    View& v = m_View;
    // OnUnusedChosen stores its index unchecked, so the range is tested here before it is used.
    if (!v.canAdd || v.chosen < 0 || v.chosen >= static_cast<int>(v.unused.size())) return;
    // No selection is -1, which gives 0, the top. With levels 4, 6 and selection 0, adding 3 gives
    // 4, 3, 6 and selects index 1.
    const int at = v.selected + 1;
    v.levels.insert(v.levels.begin() + at, v.unused[v.chosen].code);
    v.selected = at;
    Update();
}

void CDynamicTreePresenter::OnRemoveLevel() {
    View& v = m_View;
    if (!v.canRemove) return;
    // canRemove implies a selection from 0 up, and Update keeps it below the level count, so the
    // iterator is valid.
    v.levels.erase(v.levels.begin() + v.selected);
    // The level that took its place, or the one above when it was the lowest.
    if (v.selected >= static_cast<int>(v.levels.size())) v.selected = static_cast<int>(v.levels.size()) - 1;
    Update();
}

void CDynamicTreePresenter::OnMoveLevelUp() {
    View& v = m_View;
    if (!v.canMoveUp) return;
    std::swap(v.levels[v.selected], v.levels[v.selected - 1]);
    // The selection follows the moved level, so repeated clicks carry the same level further up.
    --v.selected;
    Update();
}

void CDynamicTreePresenter::OnMoveLevelDown() {
    View& v = m_View;
    if (!v.canMoveDown) return;
    std::swap(v.levels[v.selected], v.levels[v.selected + 1]);
    ++v.selected;
    Update();
}

OkResult CDynamicTreePresenter::OnOK(const tsm::dialogs::Ask& ask) {
    if (m_View.title.empty()) return OkResult::Refused(kEmptyName);
    // This check also protects SaveCriteria, which would otherwise add a null node to the criteria
    // list.
    if (m_View.levels.empty()) return OkResult::Refused(kEmptyTree);
    if (m_View.isNew && !tsm::dialogs::ResolveNameCollision(*m_Names, m_Folder->ParentID, m_View.title, ask))
        return OkResult::Kept();

    CDBItemFolder& folder = *m_Folder;
    folder.Type = kDynamicFolder;
    folder.Subtype = kHierarchicalFolder;
    m_View.Store(folder);
    if (m_View.orderBy) {
        folder.SortAttribute = tsm::dialogs::SortFieldCode(m_View.field);
        folder.SortAscending = m_View.direction == 0;
    } else {
        folder.SortAttribute = 0;
    }
    if (m_View.TextsChanged(folder) || m_Opening.Differs(folder)) m_Changed = true;
    if (m_View.RatingChanged(folder)) m_Changed = m_RatingChanged = true;
    // Done before the row is written, so that an update of an existing folder already carries the
    // new ThumbnailID.
    const bool pictureStored = tsm::dialogs::StorePicture(*m_DB, m_OpeningHash, m_Picture, folder.ThumbnailID);
    if (pictureStored) m_Changed = true;
    // Levels and kinds are fixed once the playlist exists, so its criteria are left untouched.
    if (!m_View.isNew) {
        m_DB->UpdateFolder(&folder);
        return OkResult::Accepted();
    }
    // Copied before the insert, which can replace the ID in the record.
    const long long thumbnailID = folder.ThumbnailID;
    const long long id = m_DB->AddFolder(&folder, nullptr, true);
    if (id <= 0) return OkResult::Kept();
    folder.ID = id;
    if (pictureStored) {
        // The insert set the picture it found by the (empty) path.
        folder.ThumbnailID = thumbnailID;
        m_DB->UpdateFolder(&folder);
    }
    // Must follow the assignment of folder.ID, because each node and the stored tree carry that
    // id.
    SaveCriteria();
    return OkResult::Accepted();
}

void CDynamicTreePresenter::SaveCriteria() {
    const long long id = m_Folder->ID;
    m_DB->DeleteFolderCriteria(id);
    m_Folder->CriteriaList.clear();
    std::unique_ptr<CDBCriteria> kinds;
    for (int kind = 0; kind < 3; ++kind) {
        if (!m_View.kinds[kind]) continue;
        // Each new node takes the chain so far as its child. Ticking Video and Photo gives a Photo
        // node with the Video node below it.
        auto node = Node(id, kKindField, kIs, kKindCodes[kind], 0, kOr);
        node->Child = std::move(kinds);
        kinds = std::move(node);
    }
    if (kinds) {
        // A node of type 0 holds the kind tests together as one top-level entry beside the levels.
        // With no box ticked it is left out.
        auto over = Node(id, 0, 0, 0, kAnd, kOr);
        over->Child = std::move(kinds);
        m_Folder->CriteriaList.push_back(std::move(over));
    }
    std::unique_ptr<CDBCriteria> levels;
    // Built from the lowest level up, because each node takes ownership of the one below it.
    // Levels 4, 6 first make node 6, then node 4 with 6 as its child, and node 4 goes into the
    // list.
    for (auto level = m_View.levels.rbegin(); level != m_View.levels.rend(); ++level) {
        auto node = Node(id, *level, kLevelOperand, 0, kAnd, 0);
        node->Folders = true;
        node->Child = std::move(levels);
        levels = std::move(node);
    }
    m_Folder->CriteriaList.push_back(std::move(levels));
    m_DB->AddFolderCriteria(m_Folder->CriteriaList, id);
}
