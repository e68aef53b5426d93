#pragma once
// An external playlist being added or edited: a folder whose contents are read
// from a playlist file, with its title, description, update schedule, rating,
// sort order (the playlist's own order unless "Order by" is ticked), the code
// page the file is read in and its picture. A new one proposes its title from the
// chosen file; the file of a stored one is shown read-only.
#include <cstdint>
#include <string>
#include <vector>

#include "desktop/Base/CodePageList.h"
#include "desktop/Dialogs/FolderOpening.h"
#include "desktop/Dialogs/OkResult.h"
#include "desktop/Dialogs/PictureStore.h"
#include "desktop/Dialogs/TitleDescriptionRating.h"

class CDB;
class CDBItemFolder;
class IFolderNames;

class CExternalPlaylistPresenter {
public:
    static constexpr int kHelpTopic = 44;
    static constexpr long long kBuiltInPicture = 196;
    static constexpr int kPlaylistOrder = 200;
    static constexpr int kUtf8 = 65001;
    using CodePage = CodePageEntry;
    struct View : tsm::dialogs::CTitleDescriptionRating {
        bool isNew = true;
        std::string path;
        bool autoUpdate = false;
        std::string frequency;
        int unit = -1;  // 0 minutes, 1 hours, 2 days; -1 for none
        bool orderBy = false;
        int field = -1;
        int direction = 0;
        int codePage = -1;  // index into CodePages()
    };

    CExternalPlaylistPresenter(CDBItemFolder* folder, CDB* db, IFolderNames* names);

    // The code pages a playlist file can be read in ("Default", 0, among them), by name.
    static std::vector<CodePage> CodePages();
    // The Subtype of a playlist file by its extension (XML when unknown).
    static int SubtypeOf(const std::string& path);

    const View& GetView() const { return m_View; }
    const tsm::dialogs::PictureState& Picture() const { return m_Picture; }

    // The file chooser's answer: the path without trailing separators, and the
    // title from its name.
    void OnFileChosen(const std::string& path);
    void OnTitleEdited(const std::string& text) { m_View.title = text; }
    void OnPathEdited(const std::string& text) { m_View.path = text; }
    void OnDescriptionEdited(const std::string& text) { m_View.description = text; }
    void OnAutoUpdateToggled(bool ticked) { m_View.autoUpdate = ticked; }
    void OnFrequencyEdited(const std::string& text) { m_View.frequency = text; }
    void OnUnitChosen(int index) { m_View.unit = index; }
    void OnParentalChosen(int level) { m_View.parental = level; }
    void OnOrderByToggled(bool ticked) { m_View.orderBy = ticked; }
    void OnFieldChosen(int index) { m_View.field = index; }
    void OnDirectionChosen(int index) { m_View.direction = index; }
    void OnCodePageChosen(int index) { m_View.codePage = index; }
    void OnPictureChanged(const tsm::dialogs::PictureState& picture) { m_Picture = picture; }

    tsm::dialogs::OkResult OnOK(const tsm::dialogs::Ask& ask);

    bool Changed() const { return m_Changed; }
    bool RatingChanged() const { return m_RatingChanged; }

private:
    CDBItemFolder* m_Folder;
    CDB* m_DB;
    IFolderNames* m_Names;
    tsm::dialogs::FolderOpening m_Opening;
    int m_OpeningUpdateType, m_OpeningUpdateFrequency, m_OpeningExtraData;
    View m_View;
    tsm::dialogs::PictureState m_Picture;
    std::uint64_t m_OpeningHash = 0;
    bool m_Changed = false, m_RatingChanged = false;
};
