#pragma once
// One desktop program per data folder: the first instance holds the flock on
// "TesmarinMediaGUI.lock" in the data folder (the lock the server's "movedbs"
// waits for) and listens on a local socket of its user and data folder; a later
// instance sends "activate" there and ends.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "platform/os/LockFile.h"

class QLocalServer;

class CSingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Result { kFirst, kActivatedOther, kOtherUnreachable };
    static constexpr const char* kLockName = "TesmarinMediaGUI.lock";

    explicit CSingleInstance(const std::string& dataFolder);
    ~CSingleInstance() override;

    // Takes the lock or asks the holder to come to the front.
    Result Acquire();
    // Called on the GUI thread when another instance asks for the window.
    void SetActivateHandler(std::function<void()> handler) { m_Activate = std::move(handler); }

    QString SocketName() const { return m_SocketName; }

private:
    void OnConnection();

    tsm::os::LockFile m_Lock;
    QString m_SocketName;
    std::unique_ptr<QLocalServer> m_Server;
    std::function<void()> m_Activate;
};
