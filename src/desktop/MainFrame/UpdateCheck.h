#pragma once
// The update check: the version file is fetched on a worker thread, so the
// window keeps answering however long the download takes; its dialogs are shown
// on the interface thread when the download ends. It only ever opens a web page.
#include <QObject>
#include <QPointer>
#include <functional>
#include <string>
#include <thread>

class QWidget;
namespace tsm::upnp {
class TaskManager;
}

class CUpdateCheck : public QObject {
    Q_OBJECT
public:
    // Fetches the version file into a new temporary file and returns its path, ""
    // when nothing came. It runs on the worker thread.
    using Download = std::function<std::string()>;

    // `showNewsLater` opens the forum's news page after the release-notes choice.
    CUpdateCheck(QWidget* owner, std::function<void()> showNewsLater);
    ~CUpdateCheck() override;

    // Starts a check; a check already under way keeps running and this one is dropped.
    void Run(bool silent);
    bool Running() const { return m_Running; }

    // Tests: the download and the program's own version come from here.
    static void SetDownloadForTesting(std::function<Download()> factory);
    static void SetVersionForTesting(std::function<std::string()> version);
    // Tests without the program's services: the real download runs on this task manager.
    static void SetTaskManagerForTesting(tsm::upnp::TaskManager* tasks);

    static constexpr int kLinkDownloadAndNotes = 103;
    static constexpr int kLinkDownload = 101;
    static constexpr int kLinkNotes = 102;

signals:
    void Finished();

private:
    void OnDownloaded(bool silent, const std::string& current, const std::string& file);
    void OpenDownloadPage(const std::string& current);

    QWidget* m_Owner;
    std::function<void()> m_ShowNewsLater;
    std::thread m_Worker;
    bool m_Running = false;
};
