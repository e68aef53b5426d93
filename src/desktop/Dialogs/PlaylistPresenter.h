#pragma once
// A static playlist (or one of the three top-level kind folders) being added or
// edited: title ("<Untitled>" for a new one), description, rating, an optional
// sort order and its picture. OK refuses an empty title and asks about a
// sibling's title; the record changes only on an accepted OK.
#include <cstdint>
#include <string>
#include <vector>

#include "desktop/Base/CriteriaFieldList.h"
#include "desktop/Dialogs/FolderOpening.h"
#include "desktop/Dialogs/OkResult.h"
#include "desktop/Dialogs/PictureStore.h"
#include "desktop/Dialogs/TitleDescriptionRating.h"

class CDB;
class CDBItemFolder;
class IFolderNames;

class CPlaylistPresenter {
public:
    static constexpr int kHelpTopic = 20;
    using SortField = CriteriaFieldEntry;
    struct View : tsm::dialogs::CTitleDescriptionRating {
        bool isNew = true;
        bool orderBy = false;
        int field = -1;     // index into SortFields(), -1 for none
        int direction = 0;  // 0 ascending, 1 descending
        bool combosEnabled = false;
    };

    CPlaylistPresenter(CDBItemFolder* folder, CDB* db, IFolderNames* names);

    const View& GetView() const { return m_View; }
    const tsm::dialogs::PictureState& Picture() const { return m_Picture; }
    long long BuiltInPicture() const { return m_BuiltInPicture; }
    // The sort fields, sorted by their text, as the sorted combo shows them.
    static std::vector<SortField> SortFields();
    // The built-in picture of a playlist of that subtype.
    static long long BuiltInPictureOf(int subtype);

    void OnTitleEdited(const std::string& text) { m_View.title = text; }
    void OnDescriptionEdited(const std::string& text) { m_View.description = text; }
    void OnParentalChosen(int level) { m_View.parental = level; }
    void OnOrderByToggled(bool ticked);
    void OnFieldChosen(int index) { m_View.field = index; }
    void OnDirectionChosen(int index) { m_View.direction = index; }
    void OnPictureChanged(const tsm::dialogs::PictureState& picture) { m_Picture = picture; }

    tsm::dialogs::OkResult OnOK(const tsm::dialogs::Ask& ask);

    bool Changed() const { return m_Changed; }
    bool RatingChanged() const { return m_RatingChanged; }

private:
    CDBItemFolder* m_Folder;
    CDB* m_DB;
    IFolderNames* m_Names;
    View m_View;
    long long m_BuiltInPicture;
    tsm::dialogs::PictureState m_Picture;
    std::uint64_t m_OpeningHash = 0;
    tsm::dialogs::FolderOpening m_Opening;
    bool m_Changed = false, m_RatingChanged = false;
};
