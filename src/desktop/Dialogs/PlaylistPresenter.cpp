#include "desktop/Dialogs/PlaylistPresenter.h"

#include <algorithm>

#include "core/Records/DBItemFolder.h"
#include "desktop/Base/Msg.h"
#include "desktop/Dialogs/ComboFinder.h"
#include "desktop/Dialogs/FolderMessages.h"
#include "desktop/Dialogs/NameCollision.h"
#include "platform/runtime/StringUtil.h"

using tsm::dialogs::OkResult;

namespace {
constexpr int kPlaylistType = 30;
using tsm::dialogs::kEmptyName;
using tsm::dialogs::kUntitled;

// The sort fields with the string id of their text (0: no id, the text as given).
struct SortFieldText {
    unsigned id;
    const char* text;
    int code;
};
constexpr SortFieldText kSortFields[] = {
    {351, "Bitrate", 21},     {352, "Date Added", 17},     {0, "Date Created", 25}, {0, "Date Modified", 26},
    {353, "Date Played", 22}, {354, "Duration", 20},       {356, "Height", 13},     {357, "Month", 10},
    {358, "Path", 18},        {359, "Parental Rating", 8}, {360, "Play Count", 14}, {0, "Random", 201},
    {361, "Ranking", 7},      {362, "Size", 11},           {363, "Title", 19},      {821, "Track", 27},
    {364, "Type", 1},         {365, "Width", 12},          {366, "Year", 9},
};
}  // namespace

const std::vector<CPlaylistPresenter::SortField>& CPlaylistPresenter::SortFields() {
    static const std::vector<SortField> fields = [] {
        std::vector<SortField> list;
        for (const SortFieldText& field : kSortFields)
            list.push_back({field.id ? CMsg(field.id).Text() : std::string(field.text), field.code});
        std::stable_sort(list.begin(), list.end(), [](const SortField& a, const SortField& b) {
            return tsm::str::CompareNoCase(a.text, b.text) < 0;
        });
        return list;
    }();
    return fields;
}

long long CPlaylistPresenter::BuiltInPictureOf(int subtype) {
    switch (subtype) {
        case 1:
            return 139;
        case 2:
            return 140;
        case 3:
            return 138;
        default:
            return 136;
    }
}

CPlaylistPresenter::CPlaylistPresenter(CDBItemFolder* folder, CDB* db, IFolderNames* names)
    : m_Folder(folder), m_DB(db), m_Names(names), m_BuiltInPicture(BuiltInPictureOf(folder->Subtype)) {
    if (!tsm::dialogs::LoadPicture(*db, folder->ThumbnailID, m_Picture)) m_Picture = {0, true, {}};
    m_OpeningHash = m_Picture.hash;
    m_View.isNew = folder->ID < 1;
    m_View.title = folder->Title.empty() ? CMsg(kUntitled).Text() : folder->Title;
    m_View.description = folder->Description;
    m_View.parental = folder->Parental;
    m_OpeningTitle = folder->Title;
    m_OpeningDescription = folder->Description;
    m_OpeningParental = folder->Parental;
    m_OpeningSortAttribute = folder->SortAttribute;
    m_OpeningSortAscending = folder->SortAscending;
    if (folder->SortAttribute != 0) {
        m_View.orderBy = true;
        std::vector<std::int64_t> codes;
        for (const SortField& field : SortFields()) codes.push_back(field.code);
        m_View.field = tsm::dialogs::FindItemData(codes, folder->SortAttribute);
        m_View.direction = folder->SortAscending ? 0 : 1;
    }
    m_View.combosEnabled = m_View.orderBy;
}

void CPlaylistPresenter::OnOrderByToggled(bool ticked) {
    m_View.orderBy = ticked;
    m_View.combosEnabled = ticked;
}

OkResult CPlaylistPresenter::OnOK(const tsm::dialogs::Ask& ask) {
    if (m_View.title.empty()) return OkResult::Refused(kEmptyName);
    if (m_View.isNew && !tsm::dialogs::ResolveNameCollision(*m_Names, m_Folder->ParentID, m_View.title, ask))
        return OkResult::Kept();

    CDBItemFolder& folder = *m_Folder;
    folder.Type = kPlaylistType;
    folder.Title = m_View.title;
    folder.SortTitle = m_View.title;
    folder.Description = m_View.description;
    folder.Parental = m_View.parental;
    if (m_View.orderBy) {
        // No field chosen stores the combo's no-selection value.
        folder.SortAttribute = m_View.field >= 0 ? SortFields()[m_View.field].code : -1;
        folder.SortAscending = m_View.direction == 0;
    } else {
        folder.SortAttribute = 0;
    }
    if (folder.Title != m_OpeningTitle || folder.Description != m_OpeningDescription ||
        folder.SortAttribute != m_OpeningSortAttribute || folder.SortAscending != m_OpeningSortAscending)
        m_Changed = true;
    if (folder.Parental != m_OpeningParental) m_Changed = m_RatingChanged = true;
    if (tsm::dialogs::StorePicture(*m_DB, m_OpeningHash, m_Picture, folder.ThumbnailID)) m_Changed = true;
    return OkResult::Accepted();
}
