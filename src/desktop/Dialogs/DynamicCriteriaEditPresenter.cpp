/*
 * Renames a stored metadata value and can fold a second value of the same kind into it. The
 * choices form a chain: the kind fills the values, and the value sets the chosen id, the title and
 * the combine list, so each step resets those after it. OnOK validates, leaves the database change
 * to CMetadataValueEdit::Run, and calls the AfterCommit hooks only when that reports a commit.
 */
#include "desktop/Dialogs/DynamicCriteriaEditPresenter.h"

#include <algorithm>

#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBCriteriaQueue.h"
#include "desktop/Base/Msg.h"
#include "desktop/Dialogs/MetadataValueEdit.h"

namespace {
constexpr unsigned kSelectType = 61800;
constexpr unsigned kSelectMetadata = 319;
constexpr int kFileItem = 0;
}  // namespace

CDynamicCriteriaEditPresenter::CDynamicCriteriaEditPresenter(CDB& db, AfterCommit afterCommit)
    : m_DB(db), m_AfterCommit(std::move(afterCommit)) {
    // Artist 313, Album Artist 314, Album 315, Creator 316, Genre 317, Studio 318.
    m_Types = {{CMsg(kSelectType).Text(), 0}, {CMsg(313).Text(), 4}, {CMsg(314).Text(), 5}, {CMsg(315).Text(), 6},
               {CMsg(316).Text(), 15},        {CMsg(317).Text(), 3}, {CMsg(318).Text(), 16}};
}

void CDynamicCriteriaEditPresenter::OnSelchangeType(int index) {
    // Clamp gives -1 for an index out of range; max turns it into 0, the "<select type>" entry, so
    // m_Types can be indexed without a further check.
    m_TypeIndex = std::max(Clamp(index, m_Types.size()), 0);
    FillValueCombo();
    // The value step fills the combine combo as well.
    OnSelchangeValue(m_ValueIndex);
}

void CDynamicCriteriaEditPresenter::FillValueCombo() {
    m_Values.clear();
    m_ValueIndex = -1;
    m_ChosenID = 0;
    if (m_TypeIndex <= 0) return;
    CDBMetadataList values;
    m_DB.GetMetadataList(m_Types[static_cast<size_t>(m_TypeIndex)].second, values);
    m_Values.reserve(values.size() + 1);
    // The id 0 marks the prompt entry, and FillCombineCombo recognises it by that id.
    m_Values.emplace_back(CMsg(kSelectMetadata).Text(), 0);
    for (const auto& value : values) m_Values.emplace_back(value->Data, value->ID);
    m_ValueIndex = 0;
}

void CDynamicCriteriaEditPresenter::OnSelchangeValue(int index) {
    m_ValueIndex = Clamp(index, m_Values.size());
    m_ChosenID = m_ValueIndex > 0 ? m_Values[static_cast<size_t>(m_ValueIndex)].second : 0;
    m_Title = m_ValueIndex > 0 ? m_Values[static_cast<size_t>(m_ValueIndex)].first : std::string();
    FillCombineCombo();
}

void CDynamicCriteriaEditPresenter::FillCombineCombo() {
    // The value list read once serves both combos: the same values without the chosen one.
    m_CombineValues.clear();
    m_CombineIndex = -1;
    if (m_Values.empty()) return;
    m_CombineValues.reserve(m_Values.size());
    // The prompt is kept even while m_ChosenID is 0. With ids 0, 7, 9 and 7 chosen, the combine
    // list holds 0 and 9.
    for (const auto& entry : m_Values)
        if (entry.second == 0 || entry.second != m_ChosenID) m_CombineValues.push_back(entry);
    m_CombineIndex = 0;
}

void CDynamicCriteriaEditPresenter::OnSelchangeCombine(int index) {
    m_CombineIndex = Clamp(index, m_CombineValues.size());
}

tsm::dialogs::OkResult CDynamicCriteriaEditPresenter::OnOK() {
    using tsm::dialogs::OkResult;
    // Passing this also proves that a kind is chosen, because m_Values is filled only for a type
    // index above 0.
    if (m_ValueIndex <= 0) return OkResult::Refused(kNoValue);
    if (m_ChosenID <= 0 || m_Title.empty()) return OkResult::Refused(kEmptyName);
    if (m_CombineChecked && m_CombineIndex <= 0) return OkResult::Refused(kNoCombineValue);
    const int dataType = m_Types[static_cast<size_t>(m_TypeIndex)].second;
    // 0 stands for no folding, both for Run and for the steps after the commit.
    const long long combineID = m_CombineChecked ? m_CombineValues[static_cast<size_t>(m_CombineIndex)].second : 0;

    const CMetadataValueEdit::Outcome outcome = CMetadataValueEdit::Run(m_DB, m_ChosenID, m_Title, combineID);
    if (outcome.result == CMetadataValueEdit::Outcome::kNameTaken) return OkResult::Refused(kNameTaken);
    if (outcome.result != CMetadataValueEdit::Outcome::kCommitted) return OkResult::Refused(kNotSaved);

    // The folded value goes first, with merge true, and the rename follows. Renaming "Rok" to
    // "Rock" while folding "Rock Music" calls updateFolders with "Rock Music", "Rock", true and
    // then with "Rok", "Rock", false.
    if (combineID > 0) {
        if (m_AfterCommit.updateFolders) m_AfterCommit.updateFolders(outcome.combinedText, m_Title, dataType, true);
        if (m_AfterCommit.criteria)
            for (long long fileID : outcome.combinedFiles)
                if (fileID > 0) m_AfterCommit.criteria->AddItem(fileID, kFileItem);
    }
    if (m_AfterCommit.updateFolders) m_AfterCommit.updateFolders(outcome.oldText, m_Title, dataType, false);
    return OkResult::Accepted();
}
