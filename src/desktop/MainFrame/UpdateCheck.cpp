/*
 * Fetches the published version on a worker thread and compares it with the running one on the
 * interface thread. Run takes the current version, builds the download and starts the thread; the
 * thread posts the path of the fetched file back to OnDownloaded, which reads and deletes it,
 * shows the outcome and emits Finished. A silent check keeps quiet about a failed download or an
 * up-to-date program. The worker itself never touches m_Running.
 */
#include "desktop/MainFrame/UpdateCheck.h"

#include <QCoreApplication>
#include <QUrlQuery>
#include <QWidget>
#include <cerrno>
#include <cstdio>

#include "core/Records/DBFuncsDownload.h"
#include "core/Records/DBFuncsVersion.h"
#include "desktop/App/TesmarinMediaApp.h"
#include "desktop/Base/DesktopLog.h"
#include "desktop/Base/Msg.h"
#include "desktop/MainFrame/MakerAddresses.h"
#include "desktop/MainFrame/VersionCompare.h"
#include "desktop/MainFrame/VersionFile.h"
#include "desktop/Widgets/DialogService.h"

namespace {

constexpr const char* kUpdateCheckSource = "MainFrm";
constexpr const char* kUpdateCheckFunction = "CMainFrame::CheckForUpdates";

}  // namespace

// Made on the interface thread (the address is a setting): an address that is
// not http or https fails as a download would.
CUpdateCheck::Download CUpdateCheck::FromUpdateAddress(tsm::upnp::TaskManager* tasks) {
    const std::optional<QUrl> address = CMakerAddresses::Page(CMakerAddresses::kUpdate);
    if (!tasks)
        if (CTesmarinMediaApp* app = CTesmarinMediaApp::Get()) tasks = app->GetTaskManager();
    if (!address || !tasks) return [] { return std::string(); };
    // The address is turned into plain text here, so the worker never reads the setting. The task
    // manager is held by bare pointer and must outlive the worker.
    return [url = address->toString().toStdString(), tasks] { return CDBFuncsDownload::DoDownload(*tasks, url, ""); };
}

CUpdateCheck::CUpdateCheck(QWidget* owner, std::function<void()> showNewsLater, Sources sources)
    : QObject(owner), m_Owner(owner), m_ShowNewsLater(std::move(showNewsLater)), m_Sources(std::move(sources)) {}

CUpdateCheck::~CUpdateCheck() {
    // The download is bounded by its own time-outs; its result is dropped.
    if (m_Worker.joinable()) m_Worker.join();
}

void CUpdateCheck::Run(bool silent) {
    if (m_Running) return;
    const std::string current = m_Sources.version ? m_Sources.version() : CDBFuncsVersion::GetFileVersion();
    // Without a current version there is nothing to compare with. The error is shown even for a
    // silent check; as nothing starts, m_Running stays false and Finished is not emitted.
    if (current.empty()) {
        CDialogService::Instance().ShowError(m_Owner, "Internal error: unable to retrieve current version!");
        return;
    }
    Download download = m_Sources.download ? m_Sources.download() : FromUpdateAddress(nullptr);
    // The last worker has already posted its result, or m_Running would still be set, so this join
    // hardly waits. It is needed because assigning to a joinable std::thread ends the program.
    if (m_Worker.joinable()) m_Worker.join();
    m_Running = true;
    QPointer<CUpdateCheck> self(this);
    m_Worker = std::thread([self, download = std::move(download), silent, current] {
        const std::string file = download();
        // The application is the context rather than this object, so the call still runs after the
        // check is destroyed; self is then null and the temporary file is removed there instead of
        // being left behind.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, silent, current, file] {
                if (self)
                    self->OnDownloaded(silent, current, file);
                else if (!file.empty())
                    std::remove(file.c_str());
            },
            Qt::QueuedConnection);
    });
}

void CUpdateCheck::OnDownloaded(bool silent, const std::string& current, const std::string& file) {
    m_Running = false;
    if (file.empty()) {
        if (!silent) {
            TaskDialogContent spec;
            spec.icon = TaskDialogContent::kWarning;
            spec.mainInstruction = CMsg(617).Text();
            spec.content = "Error code: 1";
            spec.buttons = {{1, "OK"}};
            CDialogService::Instance().ShowTaskDialog(m_Owner, spec);
        }
        emit Finished();
        return;
    }
    const std::string published = CVersionFile::ReadPublishedVersion(file);
    std::remove(file.c_str());
    if (CVersionCompare::IsNewer(published, current)) {
        TaskDialogContent spec;
        spec.icon = TaskDialogContent::kInformation;
        spec.mainInstruction = CMsg::Format(622, {published});
        spec.content = CMsg::Format(623, {current});
        spec.buttons = {{kLinkDownloadAndNotes, CMsg(618).Text()},
                        {kLinkDownload, CMsg(619).Text()},
                        {kLinkNotes, CMsg(620).Text()},
                        {TaskDialogContent::kCancel, CMsg(621).Text()}};
        const int choice = CDialogService::Instance().ShowTaskDialog(m_Owner, spec);
        // The choice of both passes both tests, so it opens the download page and then the news;
        // cancelling passes neither.
        if (choice == kLinkDownload || choice == kLinkDownloadAndNotes) OpenDownloadPage(current);
        if (choice == kLinkNotes || choice == kLinkDownloadAndNotes) m_ShowNewsLater();
    } else if (!silent) {
        TaskDialogContent spec;
        spec.icon = TaskDialogContent::kInformation;
        spec.mainInstruction = CMsg(624).Text();
        spec.content = CMsg::Format(623, {current});
        spec.buttons = {{1, "OK"}};
        CDialogService::Instance().ShowTaskDialog(m_Owner, spec);
    }
    emit Finished();
}

void CUpdateCheck::OpenDownloadPage(const std::string& current) {
    std::optional<QUrl> site = CMakerAddresses::Page(CMakerAddresses::kSite);
    if (!site) {
        DESKTOP_LOG(SEVERE, kUpdateCheckSource, kUpdateCheckFunction, "Execution error: %ld",
                    static_cast<long>(ENOENT));
        return;
    }
    // Resolving replaces whatever follows the last slash of the site's path: /a/ gives
    // /a/download.php, while /a gives /download.php.
    QUrl page = site->resolved(QUrl("download.php"));
    QUrlQuery query;
    query.addQueryItem("rsn", "upd");
    query.addQueryItem("v", QString::fromStdString(current));
    page.setQuery(query);
    CDialogService::Instance().OpenUrl(page);
}
