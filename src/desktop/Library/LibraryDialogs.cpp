/*
 * Opens the dialogs behind the library commands and turns each outcome into a plain result: a
 * struct, a bool or the caller's own record. Callers reach the methods through Instance, which
 * hands out one shared, replaceable object. Apart from TranscodeFiles, the methods build their
 * dialog on the stack, run it modally and read its answers only after OK.
 */
#include "desktop/Library/LibraryDialogs.h"

#include <QString>

#include "core/Records/DBItemFolder.h"
#include "desktop/Dialogs/DlgAddFile.h"
#include "desktop/Dialogs/DlgDynamicList.h"
#include "desktop/Dialogs/DlgDynamicTree.h"
#include "desktop/Dialogs/DlgExternalPlaylist.h"
#include "desktop/Dialogs/DlgPredefinedPlaylist.h"
#include "desktop/Dialogs/DlgUpdateFolder.h"
#include "desktop/Transcode/DlgTranscodeFiles.h"
#include "desktop/Widgets/DlgEdit.h"

namespace {
// A function-local static is made on first use, so Instance and Install work however early they
// are called.
std::unique_ptr<CLibraryDialogs>& Slot() {
    static std::unique_ptr<CLibraryDialogs> dialogs;
    return dialogs;
}
}  // namespace

CLibraryDialogs& CLibraryDialogs::Instance() {
    // An empty slot is filled here, on the first call and again after Install was given null.
    if (!Slot()) Slot() = std::make_unique<CLibraryDialogs>();
    return *Slot();
}

// The previous object is destroyed by this assignment, so a reference from Instance must not be
// kept across it.
void CLibraryDialogs::Install(std::unique_ptr<CLibraryDialogs> dialogs) { Slot() = std::move(dialogs); }

namespace {
// The result of a folder dialog that closed: OK with its two flags, or Cancel.
template <typename Dialog>
LibraryDialogResult Closed(Dialog& dialog) {
    // After Cancel the result keeps its initial values: not ok and nothing changed.
    LibraryDialogResult result;
    result.ok = dialog.DoModal() == Dialog::IDOK;
    if (result.ok) {
        result.changed = dialog.Presenter().Changed();
        result.ratingChanged = dialog.Presenter().RatingChanged();
    }
    return result;
}
}  // namespace

LibraryDialogResult CLibraryDialogs::DynamicTree(QWidget* parent, CDBItemFolder& folder) {
    CDlgDynamicTree dialog(&folder, parent);
    return Closed(dialog);
}
LibraryDialogResult CLibraryDialogs::DynamicList(QWidget* parent, CDBItemFolder& folder) {
    CDlgDynamicList dialog(&folder, parent);
    return Closed(dialog);
}
LibraryDialogResult CLibraryDialogs::ExternalPlaylist(QWidget* parent, CDBItemFolder& folder) {
    CDlgExternalPlaylist dialog(&folder, parent);
    LibraryDialogResult result = Closed(dialog);
    // The path is read from the record that the dialog was given, and only after OK.
    if (result.ok) result.path = folder.Path;
    return result;
}
PredefinedPlaylistChoice CLibraryDialogs::PredefinedPlaylist(QWidget* parent, long long parentID) {
    CDlgPredefinedPlaylist dialog(parentID, parent);
    PredefinedPlaylistChoice choice;
    if (dialog.DoModal() != CDlgPredefinedPlaylist::IDOK) return choice;
    const CPredefinedPlaylistPresenter& chosen = dialog.Presenter();
    choice.ok = true;
    choice.number = chosen.Number();
    choice.title = chosen.GetView().title;
    choice.description = chosen.GetView().description;
    choice.parental = chosen.Parental();
    choice.buildsSubfolders = chosen.Metadata();
    return choice;
}
bool CLibraryDialogs::AddFile(QWidget* parent, CDBItemFileList& files) {
    // The dialog fills a list of its own, so Cancel leaves the caller's records untouched and OK
    // adds behind those already there.
    CAddFilePresenter::FileList chosen;
    CDlgAddFile dialog(&chosen, parent);
    if (dialog.DoModal() != CDlgAddFile::IDOK) return false;
    for (auto& file : chosen) files.push_back(std::move(file));
    return true;
}
bool CLibraryDialogs::TranscodeFiles(QWidget* parent, const std::vector<long long>& fileIDs) {
    return CDlgTranscodeFiles::Run(fileIDs, parent);
}
bool CLibraryDialogs::EditLine(QWidget* parent, std::string& text) {
    CDlgEdit dialog(parent, QString::fromStdString(text));
    if (dialog.DoModal() != CDlgEdit::IDOK) return false;
    // The text is replaced only after OK; a cancelled edit keeps the caller's string.
    text = dialog.Text().toStdString();
    return true;
}
bool CLibraryDialogs::UpdateTasks(QWidget* parent, CDBUpdateFolderSettings& settings) {
    CDlgUpdateFolder dialog(&settings, parent);
    return dialog.DoModal() == CDlgUpdateFolder::IDOK;
}
