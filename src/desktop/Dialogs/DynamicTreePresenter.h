#pragma once
// A hierarchical tree playlist being added or edited: its levels (the metadata
// fields that each make one generated folder per value, top level first), the
// media kinds it is limited to, title, description, rating, sort order and
// picture. Levels and kinds are chosen only while the playlist is new; OK writes
// the folder row and, for a new one, its criteria tree.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "desktop/Dialogs/FolderOpening.h"
#include "desktop/Dialogs/OkResult.h"
#include "desktop/Dialogs/PictureStore.h"
#include "desktop/Dialogs/TitleDescriptionRating.h"

class CDB;
class CDBItemFolder;
class IFolderNames;

class CDynamicTreePresenter {
public:
    static constexpr int kHelpTopic = 34;
    static constexpr long long kBuiltInPicture = 142;
    enum Kind { kVideo, kMusic, kPhoto };
    struct Field {
        std::string label;
        int code;
    };
    struct View : tsm::dialogs::CTitleDescriptionRating {
        bool isNew = true;
        bool orderBy = false;
        int field = -1;  // index into CPlaylistPresenter::SortFields(), -1 for none
        int direction = 0;
        std::vector<int> levels;    // field codes, top level first
        int selected = -1;          // the selected level, -1 for none
        std::vector<Field> unused;  // the fields no level uses, sorted by label
        int chosen = -1;            // the field chosen in that list
        std::array<bool, 3> kinds{};
        // Enabling of the level commands and the kind boxes.
        bool canAdd = false, canRemove = false, canMoveUp = false, canMoveDown = false, kindsEnabled = true;
    };

    CDynamicTreePresenter(CDBItemFolder* folder, CDB* db, IFolderNames* names);

    const View& GetView() const { return m_View; }
    const tsm::dialogs::PictureState& Picture() const { return m_Picture; }
    // The fields a level can take; the label of a code ("<Unknown>" for others).
    static const std::vector<Field>& HierarchyFields();
    static std::string LabelOf(int code);

    void OnTitleEdited(const std::string& text) { m_View.title = text; }
    void OnDescriptionEdited(const std::string& text) { m_View.description = text; }
    void OnParentalChosen(int level) { m_View.parental = level; }
    void OnOrderByToggled(bool ticked) { m_View.orderBy = ticked; }
    void OnFieldChosen(int index) { m_View.field = index; }
    void OnDirectionChosen(int index) { m_View.direction = index; }
    void OnPictureChanged(const tsm::dialogs::PictureState& picture) { m_Picture = picture; }
    void OnKindToggled(Kind kind, bool ticked) { m_View.kinds[kind] = ticked; }

    void OnUnusedChosen(int index) { m_View.chosen = index; }
    void OnLevelSelected(int level);
    // The chosen field becomes the level directly below the selected one (the top
    // level when none is selected); the lower levels move one down.
    void OnAddLevel();
    // The levels above and below the removed one join.
    void OnRemoveLevel();
    void OnMoveLevelUp();
    void OnMoveLevelDown();

    tsm::dialogs::OkResult OnOK(const tsm::dialogs::Ask& ask);

    bool Changed() const { return m_Changed; }
    bool RatingChanged() const { return m_RatingChanged; }

private:
    void LoadLevels();
    void Update();
    void SaveCriteria();

    CDBItemFolder* m_Folder;
    CDB* m_DB;
    IFolderNames* m_Names;
    tsm::dialogs::FolderOpening m_Opening;
    View m_View;
    tsm::dialogs::PictureState m_Picture;
    std::uint64_t m_OpeningHash = 0;
    bool m_Changed = false, m_RatingChanged = false;
};
