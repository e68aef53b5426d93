#pragma once
// A dynamic file list being added or edited: title, description, its criteria
// rows, an optional item limit and sort order, its rating and picture. OK checks
// the title, the rows, a sibling's title (new list) and the limit, then writes the
// folder row and its criteria tree itself; the caller reads the two flags.
#include <cstdint>
#include <string>

#include "desktop/Dialogs/CriteriaRows.h"
#include "desktop/Dialogs/FolderOpening.h"
#include "desktop/Dialogs/OkResult.h"
#include "desktop/Dialogs/PictureStore.h"
#include "desktop/Dialogs/TitleDescriptionRating.h"

class CDB;
class CDBItemFolder;
class IFolderNames;

class CDynamicListPresenter {
public:
    static constexpr int kHelpTopic = 35;
    static constexpr long long kBuiltInPicture = 142;
    struct View : tsm::dialogs::CTitleDescriptionRating {
        bool isNew = true;
        bool limit = false;
        std::string limitText;
        bool orderBy = false;
        int field = -1;     // index into CPlaylistPresenter::SortFields(), -1 for none
        int direction = 0;  // 0 ascending, 1 descending
    };

    // An existing list's rows come from its criteria, read from the library when
    // the record holds none.
    CDynamicListPresenter(CDBItemFolder* folder, CDB* db, IFolderNames* names);

    const View& GetView() const { return m_View; }
    tsm::criteria::CCriteriaRows& Rows() { return m_Rows; }
    const tsm::criteria::CCriteriaRows& Rows() const { return m_Rows; }
    const tsm::dialogs::PictureState& Picture() const { return m_Picture; }

    void OnTitleEdited(const std::string& text) { m_View.title = text; }
    void OnDescriptionEdited(const std::string& text) { m_View.description = text; }
    void OnParentalChosen(int level) { m_View.parental = level; }
    void OnLimitToggled(bool ticked) { m_View.limit = ticked; }
    void OnLimitEdited(const std::string& text) { m_View.limitText = text; }
    void OnOrderByToggled(bool ticked) { m_View.orderBy = ticked; }
    void OnFieldChosen(int index) { m_View.field = index; }
    void OnDirectionChosen(int index) { m_View.direction = index; }
    void OnPictureChanged(const tsm::dialogs::PictureState& picture) { m_Picture = picture; }

    tsm::dialogs::OkResult OnOK(const tsm::dialogs::Ask& ask);

    bool Changed() const { return m_Changed; }
    bool RatingChanged() const { return m_RatingChanged; }

private:
    void SaveCriteria();

    CDBItemFolder* m_Folder;
    CDB* m_DB;
    IFolderNames* m_Names;
    View m_View;
    tsm::criteria::CCriteriaRows m_Rows;
    std::vector<tsm::criteria::CriteriaRow> m_OpeningRows;
    tsm::dialogs::PictureState m_Picture;
    std::uint64_t m_OpeningHash = 0;
    tsm::dialogs::FolderOpening m_Opening;
    int m_OpeningLimitType = 0, m_OpeningLimitValue = 0;
    bool m_Changed = false, m_RatingChanged = false;
};
