#pragma once
// The Add Metadata dialog without widgets: a kind, the values of that kind with
// "<add new metadata>" first, the text typed selecting the first value it begins,
// and OK's three checks. It stores nothing: the caller takes the kind and text.
#include <string>
#include <vector>

#include "desktop/Dialogs/OkResult.h"

class CDB;

class CDynamicCriteriaAddPresenter {
public:
    static constexpr int kHelpTopic = 36;

    // The kind given by the caller is chosen when the combo offers it.
    CDynamicCriteriaAddPresenter(CDB& db, int dataType);

    // The combo's texts with their kinds ("<select type>" first, kind 0).
    const std::vector<std::pair<std::string, int>>& Types() const { return m_Types; }
    int TypeIndex() const { return m_TypeIndex; }
    void OnSelchangeType(int index);
    bool ListEnabled() const { return m_TypeIndex > 0; }

    // The list: "<add new metadata>" then the kind's values (none without a kind).
    const std::vector<std::string>& Values() const { return m_Values; }
    int SelectedValue() const { return m_Selected; }
    void OnSelchangeValue(int row);

    // The title edit: its text and whether it takes input.
    const std::string& Title() const { return m_Title; }
    bool TitleEnabled() const { return m_TitleEnabled; }
    void OnChangeTitle(const std::string& text);

    tsm::dialogs::OkResult OnOK();
    // What OK accepted.
    int ResultType() const { return m_ResultType; }
    const std::string& ResultData() const { return m_ResultData; }

private:
    void FillValueList();

    CDB& m_DB;
    std::vector<std::pair<std::string, int>> m_Types;
    std::vector<std::string> m_Values;
    std::vector<std::string> m_LowerValues;
    int m_TypeIndex = 0;
    int m_Selected = -1;
    std::string m_Title;
    bool m_TitleEnabled = true;
    int m_ResultType = 0;
    std::string m_ResultData;
};
