/*
 * Offers the library's ready-made folders as sorted lines and keeps what the chosen one means for
 * the caller. The constructor builds the lines once, and OnLineChosen takes an index into that
 * order and fills number, texts and metadata flag together. Later edits reach the view alone, so
 * the number still names the chosen entry after its title is retyped.
 */
#include "desktop/Dialogs/PredefinedPlaylistPresenter.h"

#include <algorithm>

#include "core/Database/Main/DBFuncs.h"
#include "core/Records/DBItemTypeCodes.h"
#include "desktop/Base/Msg.h"
#include "desktop/Dialogs/FolderMessages.h"
#include "desktop/Dialogs/NameCollision.h"
#include "platform/runtime/StringUtil.h"

using tsm::dialogs::OkResult;

namespace {
using tsm::dialogs::kEmptyName;

std::string KindWord(int mediaType) {
    switch (mediaType) {
        case kVideo:
            return CMsg(373).Text();
        case kPhoto:
            return CMsg(375).Text();
        default:
            return CMsg(374).Text();
    }
}
}  // namespace

std::vector<CPredefinedPlaylistPresenter::Line> CPredefinedPlaylistPresenter::Lines() {
    std::vector<Line> lines;
    for (int index = 0; index < CDBFuncs::kDefaultFolderCount; ++index) {
        const std::string title = CDBFuncs::GetDefaultTitle(index);
        // The empty entries separate the kinds in the table; they are no folders.
        if (title.empty()) continue;
        lines.push_back({KindWord(CDBFuncs::GetFolderType(index)) + ": " + title, CDBFuncs::GetDefaultFolder(index)});
    }
    // Stable, so lines that differ in case alone keep the table's order.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line& a, const Line& b) { return tsm::str::CompareNoCase(a.text, b.text) < 0; });
    return lines;
}

CPredefinedPlaylistPresenter::CPredefinedPlaylistPresenter(long long parentID, IFolderNames* names)
    : m_ParentID(parentID), m_Names(names), m_Lines(Lines()) {}

void CPredefinedPlaylistPresenter::OnLineChosen(int index) {
    // An index out of range, such as -1 for no selection, leaves the earlier choice and its texts
    // in place.
    if (index < 0 || index >= static_cast<int>(m_Lines.size())) return;
    m_View.line = index;
    m_Number = m_Lines[index].number;
    m_View.title = CDBFuncs::GetDefaultTitle(m_Number);
    m_View.description = CDBFuncs::GetDefaultDescription(m_Number);
    m_Metadata = CDBFuncs::GetDefaultFolderMetadata(m_Number);
}

OkResult CPredefinedPlaylistPresenter::OnOK(const tsm::dialogs::Ask& ask) {
    if (m_View.title.empty()) return OkResult::Refused(kEmptyName);
    if (!tsm::dialogs::ResolveNameCollision(*m_Names, m_ParentID, m_View.title, ask)) return OkResult::Kept();
    // Taken over on acceptance, so Parental() stays -1 until then, while Number() and Metadata()
    // follow the choice at once.
    m_Parental = m_View.parental;
    return OkResult::Accepted();
}
