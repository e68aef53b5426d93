#include "desktop/Library/LibraryDialogs.h"

#include <QString>

#include "desktop/App/DialogService.h"
#include "desktop/dialogs/DlgEdit.h"

namespace {
constexpr int kOk = 1;

std::unique_ptr<CLibraryDialogs>& Slot() {
    static std::unique_ptr<CLibraryDialogs> dialogs;
    return dialogs;
}
}  // namespace

CLibraryDialogs& CLibraryDialogs::Instance() {
    if (!Slot()) Slot() = std::make_unique<CLibraryDialogs>();
    return *Slot();
}

void CLibraryDialogs::Install(std::unique_ptr<CLibraryDialogs> dialogs) { Slot() = std::move(dialogs); }

LibraryDialogResult CLibraryDialogs::AskService(QWidget* parent, const std::string& dialogClass) {
    LibraryDialogResult result;
    result.ok = CDialogService::Instance().RunDialog(parent, dialogClass) == kOk;
    result.changed = result.ok;
    return result;
}

LibraryDialogResult CLibraryDialogs::DynamicTree(QWidget* parent, CDBItemFolder&) {
    return AskService(parent, "CDlgDynamicTree");
}
LibraryDialogResult CLibraryDialogs::DynamicList(QWidget* parent, CDBItemFolder&) {
    return AskService(parent, "CDlgDynamicList");
}
LibraryDialogResult CLibraryDialogs::ExternalPlaylist(QWidget* parent, CDBItemFolder&) {
    return AskService(parent, "CDlgExternalPlaylist");
}
PredefinedPlaylistChoice CLibraryDialogs::PredefinedPlaylist(QWidget* parent, long long) {
    AskService(parent, "CDlgPredefinedPlaylist");
    return {};  // the stand-in chooses no definition
}
bool CLibraryDialogs::AddFile(QWidget* parent, CDBItemFileList&) { return AskService(parent, "CDlgAddFile").ok; }
LibraryDialogResult CLibraryDialogs::OnlineUrl(QWidget* parent, CDBItemFile&) {
    return AskService(parent, "CDlgOnlineURL");
}
LibraryDialogResult CLibraryDialogs::CapturedStream(QWidget* parent, CDBItemFile&) {
    return AskService(parent, "CDlgVideoStream");
}
LibraryDialogResult CLibraryDialogs::FileProperties(QWidget* parent, CDBItemFile&) {
    return AskService(parent, "CDlgFile");
}
void CLibraryDialogs::FileInformation(QWidget* parent, const CDBItemFile&) {
    AskService(parent, "CDlgGetFileInformation");
}
TranscodeChoice CLibraryDialogs::TranscodeFiles(QWidget* parent, const std::vector<long long>& fileIDs) {
    TranscodeChoice choice;
    choice.ok = AskService(parent, "CDlgTranscodeFiles").ok;
    choice.fileIDs = fileIDs;
    return choice;
}
bool CLibraryDialogs::EditLine(QWidget* parent, std::string& text) {
    CDlgEdit dialog(parent, QString::fromStdString(text));
    if (dialog.DoModal() != CDlgEdit::IDOK) return false;
    text = dialog.Text().toStdString();
    return true;
}
