#pragma once
// The Edit Metadata dialog without widgets: a kind, its values with "<select
// metadata>" first, the chosen value's new text, and a second value of the kind to
// fold into it. OK checks, then renames and folds in one transaction; only after
// the commit are the tree's generated folders renamed or removed and the folded
// value's files queued for their dynamic folders.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/Dialogs/OkResult.h"

class CDB;
class CDBCriteriaQueue;

class CDynamicCriteriaEditPresenter {
public:
    static constexpr int kHelpTopic = 40;
    // Errors of OK: the string ids of its messages.
    static constexpr unsigned kNoValue = 306;
    static constexpr unsigned kEmptyName = 291;
    static constexpr unsigned kNoCombineValue = 310;
    static constexpr unsigned kNameTaken = 326;
    static constexpr unsigned kNotSaved = 61891;

    // What follows a commit, outside the database.
    struct AfterCommit {
        // The generated folders named by a value: renamed, or removed when merging.
        std::function<void(const std::string& oldText, const std::string& newText, int dataType, bool merge)>
            updateFolders;
        CDBCriteriaQueue* criteria = nullptr;
    };
    // A combo's entries: text and Metadata id (0 for the "<select ...>" entry).
    using Entries = std::vector<std::pair<std::string, long long>>;

    CDynamicCriteriaEditPresenter(CDB& db, AfterCommit afterCommit);

    // The type combo: "<select type>" first (kind 0), then the six kinds.
    const std::vector<std::pair<std::string, int>>& Types() const { return m_Types; }
    int TypeIndex() const { return m_TypeIndex; }
    void OnSelchangeType(int index);
    bool ValueEnabled() const { return m_TypeIndex > 0; }

    // The value combo; the chosen id follows its selection (0 for none).
    const Entries& Values() const { return m_Values; }
    int ValueIndex() const { return m_ValueIndex; }
    long long ChosenID() const { return m_ChosenID; }
    void OnSelchangeValue(int index);

    // "Combine with:" and its combo: the values without the chosen one.
    bool CombineChecked() const { return m_CombineChecked; }
    void OnCombineClicked(bool checked) { m_CombineChecked = checked; }
    const Entries& CombineValues() const { return m_CombineValues; }
    int CombineIndex() const { return m_CombineIndex; }
    void OnSelchangeCombine(int index);

    const std::string& Title() const { return m_Title; }
    void OnChangeTitle(const std::string& text) { m_Title = text; }

    tsm::dialogs::OkResult OnOK();

private:
    void FillValueCombo();
    void FillCombineCombo();
    static int Clamp(int index, size_t size) { return index < 0 || index >= static_cast<int>(size) ? -1 : index; }

    CDB& m_DB;
    AfterCommit m_AfterCommit;
    std::vector<std::pair<std::string, int>> m_Types;
    int m_TypeIndex = 0;
    Entries m_Values;
    int m_ValueIndex = -1;
    long long m_ChosenID = 0;
    bool m_CombineChecked = false;
    Entries m_CombineValues;
    int m_CombineIndex = -1;
    std::string m_Title;
};
