/*
 * Lets the user choose a metadata kind and then a stored value or typed text of that kind.
 * Choosing a kind refills the list, which resets the selection and the title; typing moves the
 * selection but leaves the text alone. The selection is -1 for none, 0 for the add-new row and
 * above 0 for a stored value, and the title and OK both depend on that. The database is only read
 * here.
 */
#include "desktop/Dialogs/DynamicCriteriaAddPresenter.h"

#include "core/Database/Main/DB.h"
#include "desktop/Base/Msg.h"
#include "desktop/Dialogs/FolderMessages.h"
#include "desktop/Dialogs/MetadataTypeEntries.h"
#include "platform/runtime/StringUtil.h"

namespace {
constexpr unsigned kNoType = 322;
using tsm::dialogs::kEmptyName;
constexpr unsigned kExists = 326;
constexpr unsigned kAddNew = 328;
}  // namespace

CDynamicCriteriaAddPresenter::CDynamicCriteriaAddPresenter(CDB& db, int dataType)
    : m_DB(db), m_Types(CMetadataTypeEntries::Entries()) {
    // Index 0 is the entry without a kind, so a dataType that matches no entry opens the dialog
    // with no kind chosen.
    int chosen = 0;
    for (size_t i = 0; i < m_Types.size(); ++i)
        if (m_Types[i].second == dataType) chosen = static_cast<int>(i);
    OnSelchangeType(chosen);
}

void CDynamicCriteriaAddPresenter::OnSelchangeType(int index) {
    // An index out of range becomes 0, so m_TypeIndex stays usable as a subscript of m_Types.
    m_TypeIndex = index < 0 || index >= static_cast<int>(m_Types.size()) ? 0 : index;
    FillValueList();
}

void CDynamicCriteriaAddPresenter::FillValueList() {
    m_Values.clear();
    m_LowerValues.clear();
    m_Selected = -1;
    if (m_TypeIndex > 0) {
        CDBMetadataList values;
        m_DB.GetMetadataList(m_Types[static_cast<size_t>(m_TypeIndex)].second, values);
        m_Values.reserve(values.size() + 1);
        m_Values.push_back(CMsg(kAddNew).Text());
        for (const auto& value : values) m_Values.push_back(value->Data);
        // Kept once, so that each typed letter compares without converting the list.
        m_LowerValues.reserve(m_Values.size());
        // Row for row parallel to m_Values, add-new row included, so an index found here is also
        // the row to select.
        for (const std::string& value : m_Values) m_LowerValues.push_back(tsm::str::ToLowerAscii(value));
        m_Selected = 0;
    }
    // Going through the selection handler also clears the title and enables it, so no text of the
    // former kind remains.
    OnSelchangeValue(m_Selected);
}

void CDynamicCriteriaAddPresenter::OnSelchangeValue(int row) {
    // With 3 rows, row 2 is kept and fills a locked title, while row 3 becomes -1 and leaves the
    // title empty and editable.
    m_Selected = row < 0 || row >= static_cast<int>(m_Values.size()) ? -1 : row;
    m_TitleEnabled = m_Selected <= 0;
    m_Title = m_Selected <= 0 ? std::string() : m_Values[static_cast<size_t>(m_Selected)];
}

void CDynamicCriteriaAddPresenter::OnChangeTitle(const std::string& text) {
    m_Title = text;
    // Dropped first, so that empty text or text that begins no value leaves no row selected.
    m_Selected = -1;
    if (text.empty()) return;
    const std::string lower = tsm::str::ToLowerAscii(text);
    for (size_t i = 0; i < m_LowerValues.size(); ++i) {
        // Compares only the first lower.size() characters: "Ro" becomes "ro" and matches "rock". A
        // value shorter than the text cannot match.
        if (m_LowerValues[i].compare(0, lower.size(), lower) == 0) {
            m_Selected = static_cast<int>(i);
            return;
        }
    }
}

tsm::dialogs::OkResult CDynamicCriteriaAddPresenter::OnOK() {
    if (m_TypeIndex <= 0) return tsm::dialogs::OkResult::Refused(kNoType);
    const int kind = m_Types[static_cast<size_t>(m_TypeIndex)].second;
    if (m_Selected <= 0 && m_Title.empty()) return tsm::dialogs::OkResult::Refused(kEmptyName);
    if (m_Selected == 0 && m_DB.GetMetadataID(kind, m_Title) > 0) return tsm::dialogs::OkResult::Refused(kExists);
    // Written only after the checks pass, so a refused OK leaves the former results in place.
    m_ResultType = kind;
    m_ResultData = m_Title;
    return tsm::dialogs::OkResult::Accepted();
}
