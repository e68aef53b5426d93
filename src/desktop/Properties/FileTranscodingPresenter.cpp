/*
 * Lists the transcoded versions recorded for one file and copies or deletes the files behind the
 * selected ones. Populate takes a small copy of the record and FillList builds the rows from it;
 * SetDevices has to come first, since without devices the list stays empty. VersionPath works out
 * where a version lies by repeating the device's format search and asking the transcoder, and Save
 * As, Delete and the button states all rest on it. The burn-in choice goes its own way: it is held
 * as a loaded and a current value and written by SaveValues.
 */
#include "desktop/Properties/FileTranscodingPresenter.h"

#include <QApplication>
#include <QString>
#include <filesystem>
#include <list>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Main/DB.h"
#include "core/Devices/Devices.h"
#include "core/Devices/DevicesFormatChoice.h"
#include "core/Records/DBItemFile.h"
#include "core/Transcoder/Transcoder.h"
#include "desktop/Base/DesktopLog.h"
#include "desktop/Base/Msg.h"
#include "desktop/Properties/BurnedInCopies.h"
#include "desktop/Report/ReportCell.h"
#include "desktop/Report/TranscodingRecord.h"
#include "desktop/Widgets/WorkerProgress.h"

namespace {
namespace fs = std::filesystem;
constexpr const char* kFileTranscodingPresenterSource = "DlgFilePPTranscoding";
constexpr long long kAllDevices = 0;

// The error code overload makes a path that cannot be examined count as missing instead of
// throwing.
bool Exists(const std::string& path) {
    std::error_code error;
    return !path.empty() && fs::exists(path, error);
}

TaskDialogContent Error(unsigned id, const std::string& content) {
    return tsm::dialogs::RefusalSpec(tsm::dialogs::OkResult::Refused(id, content));
}
}  // namespace

CFileTranscodingPresenter::CFileTranscodingPresenter(CDB& db) : m_DB(db) {}
// Defined here and not in the header, which only forward-declares CDBItemFile and
// CTranscodingRecord: the unique_ptr members need the complete types to delete them.
CFileTranscodingPresenter::~CFileTranscodingPresenter() = default;

// Both objects stay the caller's and have to outlive their use here. The list is not refilled, so
// a call after Populate shows nothing new until FillList runs.
void CFileTranscodingPresenter::SetDevices(CDevices* devices, CThreadTranscoders* transcoders) {
    m_Devices = devices;
    m_Transcoders = transcoders;
}

void CFileTranscodingPresenter::Populate(const CDBItemFile& file) {
    // Only these four fields are copied, and m_FullFile marks the copy as incomplete until
    // ReadFullFile replaces it.
    m_File = std::make_unique<CDBItemFile>();
    m_File->ID = file.ID;
    m_File->Type = file.Type;
    m_File->Path = file.Path;
    m_File->Title = file.Title;
    m_FullFile = false;
    m_FileType = file.Type;
    const bool video = m_FileType == ::kVideo;
    // The entries follow the order of Column, each with its caption's message id, its width and
    // its visibility. The third and fourth are shown for videos alone.
    m_Columns = {{406, 10, false},  {408, 160, true}, {373, 140, video},
                 {407, 100, video}, {362, 100, true}, {358, 700, true}};
    m_DeleteEnabled = m_SaveAsEnabled = false;
    FillList();
    // Both values start equal, so IsModified is false until the choice is changed, and false again
    // if it is changed back.
    m_Loaded = m_Current = m_DB.GetDeviceSubtitle(file.ID, kAllDevices);
}

void CFileTranscodingPresenter::FillList() {
    m_Rows.clear();
    m_DeleteEnabled = m_SaveAsEnabled = false;
    if (!m_File || !m_Devices) return;
    std::list<std::unique_ptr<CDBForcedFile>> versions;
    m_DB.GetForcedFilesOfFile(m_File->ID, versions);
    if (!versions.empty()) ReadFullFile();
    for (auto& version : versions) {
        // The versions of a renderer that was removed are neither listed nor handled.
        if (!m_Devices->GetDeviceDB(version->DeviceID)) continue;
        // The row takes over the version. Pointers that Version returns therefore die with the
        // next FillList.
        m_Rows.push_back(
            std::make_unique<CTranscodingRecord>(m_DB, m_FileType, std::move(version), *m_Devices, m_Transcoders));
    }
}

void CFileTranscodingPresenter::ReadFullFile() {
    // The format search needs the file's streams, which a list's row may not hold;
    // only a file with versions pays for reading them.
    if (m_FullFile) return;
    // Set before the read, so a failed one is not tried again for this file and the short copy
    // stays in use.
    m_FullFile = true;
    std::unique_ptr<CDBItemFile> stored;
    if (!m_DB.GetItemFile(m_File->ID, stored) || !stored) return;
    // The title the caller passed wins over the stored one; Save As proposes it as the name of the
    // copy.
    stored->Title = m_File->Title;
    m_File = std::move(stored);
}

const CDBForcedFile* CFileTranscodingPresenter::Version(int row) const {
    if (row < 0 || row >= static_cast<int>(m_Rows.size())) return nullptr;
    return m_Rows[static_cast<size_t>(row)]->Forced();
}

// `completed` starts as a copy of the version and is handed to the format search and the path
// lookup, so the caller also gets what they filled in. When there is no file, no device list or no
// such device, it still equals the version. `anyFormat` reaches only the video search.
std::string CFileTranscodingPresenter::VersionPath(const CDBForcedFile& version, bool anyFormat,
                                                   CDBForcedFile& completed) {
    completed = version;
    if (!m_File || !m_Devices) return {};
    ReadFullFile();
    const std::unique_ptr<CDBDevice> device = m_Devices->GetDeviceDB(version.DeviceID);
    if (!device) return {};
    CDevicesFormatChoice choice;
    CDevicesFormat* format = nullptr;
    int kind = 0;
    switch (m_File->Type) {
        case ::kMusic:
            format = m_Devices->FindTranscodingFormatAudio(*device, *m_File, choice, completed, false);
            kind = kTranscodedMusic;
            break;
        case ::kVideo:
            format =
                m_Devices->FindTranscodingFormatVideo(*device, *m_File, choice, completed, anyFormat, false, false);
            kind = kTranscodedVideo;
            break;
        case ::kPhoto:
            format = m_Devices->FindTranscodingFormatImage(*device, *m_File, choice, false, completed, false);
            kind = kTranscodedPhoto;
            break;
        default:
            return {};
    }
    CTranscoder transcoder(false, m_Transcoders);
    return transcoder.GetFilePath(*m_File, kind, *device, *m_Devices, format, choice, false, completed);
}

void CFileTranscodingPresenter::OnSelChanged(const std::vector<int>& selected) {
    // Every row overwrites both flags, so the last one in the vector decides. Delete needs just a
    // listed version, whereas Save As also needs its file on the disk.
    for (int row : selected) {
        const CDBForcedFile* version = Version(row);
        if (!version) {
            m_DeleteEnabled = m_SaveAsEnabled = false;
            continue;
        }
        CDBForcedFile completed;
        m_DeleteEnabled = true;
        m_SaveAsEnabled = Exists(VersionPath(*version, false, completed));
    }
}

void CFileTranscodingPresenter::OnSaveAs(const std::vector<int>& selected, const tsm::dialogs::Ask& ask,
                                         const SaveChooser& choose) {
    // Copied before the first dialog opens, because pointers into the rows would not survive a
    // refill of the list. A missing file or a cancelled chooser then skips one version and the
    // loop goes on with the next.
    std::vector<CDBForcedFile> versions;
    for (int row : selected)
        if (const CDBForcedFile* version = Version(row)) versions.push_back(*version);
    for (const CDBForcedFile& version : versions) {
        CDBForcedFile completed;
        const std::string path = VersionPath(version, false, completed);
        if (!Exists(path)) {
            ask(Error(kMissingFile, path));
            continue;
        }
        // The chooser has asked about replacing an existing target already.
        const std::string target = choose(m_File->Title);
        if (target.empty()) continue;
        std::error_code error;
        fs::copy_file(path, target, fs::copy_options::overwrite_existing, error);
        if (error) {
            DESKTOP_LOG(SEVERE, kFileTranscodingPresenterSource, "CDlgFilePPTranscoding::OnSaveAs",
                        "Unable to copy %s to %s: %s", path.c_str(), target.c_str(), error.message().c_str());
            ask(Error(kUnableToCopy, target + "\n" + error.message()));
        }
    }
}

bool CFileTranscodingPresenter::OnDelete(const std::vector<int>& selected, const tsm::dialogs::Ask& ask) {
    // The versions taken when the button was pressed, as the list is refilled after each.
    std::vector<std::pair<CDBForcedFile, std::string>> taken;
    // The device's caption is taken along with the version, since the row that holds it is gone
    // after the first refill. Group rows drop out here, as Version returns null for them.
    for (int row : selected)
        if (const CDBForcedFile* version = Version(row))
            taken.emplace_back(*version, CReportCell::Caption(m_Rows[static_cast<size_t>(row)]->Cell(kDevice)));
    bool changed = false;
    for (const auto& [version, device] : taken) {
        if (!DeleteVersion(version, device, ask)) continue;
        FillList();
        changed = true;
    }
    return changed;
}

// True means the list has to be filled again, not that the file is gone: a cancelled transcode
// gives true, and so does a file that could not be erased, because its rows were already deleted
// by then.
bool CFileTranscodingPresenter::DeleteVersion(const CDBForcedFile& version, const std::string& device,
                                              const tsm::dialogs::Ask& ask) {
    CDBForcedFile completed;
    const std::string path = VersionPath(version, true, completed);
    if (path.empty()) return false;
    TaskDialogContent question;
    question.icon = TaskDialogContent::kQuestion;
    question.mainInstruction = CMsg(kDeleteQuestion).Text();
    question.content = device;
    question.buttons = TaskDialogContent::YesNo();
    question.buttons.push_back({TaskDialogContent::kCancel, CMsg(335).Text()});
    if (ask(question) != tsm::dialogs::kYes) return false;

    // The page stops its own file's transcode: a queued or running one is cancelled
    // and the version stays (Linux would unlink the file under its encoder).
    if (CTranscodedFileEraser::StopWriter(path)) return true;
    // The row is deleted in both forms, as the format search may have changed fields that the
    // listed version still holds as they were.
    m_DB.DeleteForcedFile(completed);
    m_DB.DeleteForcedFile(version);
    CDBConfig* config = CDBConfig::GetDB(false, false);
    const std::string folder = config ? config->GetPathToTranscoding() : std::string();
    // A busy copy is waited for on a thread of its own, under a progress that can be cancelled.
    bool deleted = false;
    // A modal window is preferred, so the progress lies over an open dialog and not over the
    // window behind it.
    QWidget* over =
        QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
    CWorkerProgress::Run(over, QString::fromStdString(CMsg(CBurnedInCopies::kProgressText).Text()),
                         [&](CWorkerProgress::Progress& progress) {
                             deleted = m_Eraser.Erase(path, folder, [&progress] { return progress.Cancelled(); });
                         });
    if (!deleted) ask(Error(kUnableToDelete, path));
    return true;
}

bool CFileTranscodingPresenter::SaveValues() {
    if (!m_File) return true;
    m_DB.SetDeviceSubtitle(m_File->ID, kAllDevices, m_Current);
    // The stored choice becomes the new starting point, which makes IsModified false again.
    m_Loaded = m_Current;
    return true;
}
