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

    // Where a check finds the program's version and makes the download of the
    // version file (on the interface thread); none: the program's own version and
    // the download from the update address.
    struct Sources {
        std::function<std::string()> version;
        std::function<Download()> download;
    };

    // `showNewsLater` opens the forum's news page after the release-notes choice.
    CUpdateCheck(QWidget* owner, std::function<void()> showNewsLater, Sources sources);
    ~CUpdateCheck() override;

    // Starts a check; a check already under way keeps running and this one is dropped.
    void Run(bool silent);
    bool Running() const { return m_Running; }

    // The download of the version file from the update address (a setting) on
    // these tasks (null: the application's); it fetches nothing without either.
    static Download FromUpdateAddress(tsm::upnp::TaskManager* tasks);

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
    Sources m_Sources;
    std::thread m_Worker;
    bool m_Running = false;
};
