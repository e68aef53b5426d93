#pragma once
// A disk folder being added or edited: its title, disk path(s) joined by "|",
// description, extension list with the three kind boxes, update schedule, rating,
// subfolders, the request to choose the update tasks, and its picture. Checks on
// OK come in a fixed order, each refusing with a string id before anything is
// written; the record changes only on an accepted OK and the picture is the one
// thing stored at once.
#include <string>

#include "desktop/Dialogs/OkResult.h"
#include "desktop/Dialogs/PictureStore.h"
#include "desktop/Dialogs/TitleDescriptionRating.h"

class CDB;
class CDBItemFolder;
class IFolderNames;

class CDiskFolderPresenter {
public:
    enum Kind { kVideo, kPhoto, kMusic };
    enum Unit { kNoUnit = -1, kMinutes, kHours, kDays, kRealTime };
    static constexpr int kHelpTopic = 12;
    static constexpr long long kBuiltInPicture = 141;
    // Our own message: "|" joins the paths of a disk folder, so a folder whose path
    // holds one cannot be stored.
    static constexpr unsigned kBarInPath = 61550;

    struct View : tsm::dialogs::CTitleDescriptionRating {
        bool isNew = true;
        std::string folder, extensions;
        bool kinds[3] = {false, false, false};
        bool kindsEnabled = true;
        bool chooserEnabled = true;  // the Folder field's own chooser (new folders only)
        bool folderReadOnly = false;
        bool scheduled = false;
        std::string frequency;
        int unit = kNoUnit;
        bool unitEnabled = false, frequencyEnabled = false;
        bool subfolders = true, subfoldersEnabled = true;
        bool configure = false, configureEnabled = true;
    };

    CDiskFolderPresenter(CDBItemFolder* folder, CDB* db, IFolderNames* names);

    const View& GetView() const { return m_View; }
    const tsm::dialogs::PictureState& Picture() const { return m_Picture; }

    // A new folder's chooser answered (empty: cancelled): the Folder text, the title
    // from its last part and the folder's own cover. A path holding "|" is refused.
    tsm::dialogs::OkResult OnFolderChosen(const std::string& path);
    // "+": one more folder appended with "|" (taken as chosen). A "|" in it is refused.
    tsm::dialogs::OkResult OnFolderAdded(const std::string& path);
    void OnFolderEdited(const std::string& text);
    void OnTitleEdited(const std::string& text) { m_View.title = text; }
    void OnDescriptionEdited(const std::string& text) { m_View.description = text; }
    void OnExtensionsEdited(const std::string& text) { m_View.extensions = text; }
    void OnKindToggled(Kind kind, bool ticked);
    void OnScheduleToggled(bool ticked);
    void OnUnitChosen(int unit);
    void OnFrequencyEdited(const std::string& text) { m_View.frequency = text; }
    void OnParentalChosen(int level) { m_View.parental = level; }
    void OnSubfoldersToggled(bool ticked) { m_View.subfolders = ticked; }
    void OnConfigureToggled(bool ticked) { m_View.configure = ticked; }
    void OnPictureChanged(const tsm::dialogs::PictureState& picture) { m_Picture = picture; }

    tsm::dialogs::OkResult OnOK(const tsm::dialogs::Ask& ask);

    // Results after an accepted OK.
    const std::string& FolderText() const { return m_FolderText; }
    const std::string& ExtensionsText() const { return m_ExtensionsText; }
    bool Changed() const { return m_Changed; }
    bool ExtensionsChanged() const { return m_ExtensionsChanged; }
    bool RatingChanged() const { return m_RatingChanged; }
    bool Configure() const { return m_Configure; }

    // The Folder text as the chooser gives it: trailing "/" removed, "/" kept.
    static std::string TrimFolder(const std::string& path);
    // The title a folder path proposes: its last part.
    static std::string TitleOf(const std::string& path);

private:
    void ApplyScheduleRules();

    CDBItemFolder* m_Folder;
    CDB* m_DB;
    IFolderNames* m_Names;
    View m_View;
    tsm::dialogs::PictureState m_Picture;
    std::uint64_t m_OpeningHash = 0;
    std::string m_OpeningExtensions;
    int m_OpeningUpdateType = 0, m_OpeningUpdateFrequency = 0;
    std::string m_FolderText, m_ExtensionsText;
    bool m_Changed = false, m_ExtensionsChanged = false, m_RatingChanged = false, m_Configure = false;
};
