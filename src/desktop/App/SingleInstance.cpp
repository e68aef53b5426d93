#include "desktop/App/SingleInstance.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

namespace {
constexpr int kConnectMs = 2000;
constexpr const char* kActivate = "activate\n";
}  // namespace

CSingleInstance::CSingleInstance(const std::string& dataFolder) : m_Lock(dataFolder + kLockName) {
    // Per user and data folder; the name is a hash so any folder fits a socket name.
    const QByteArray key =
        QByteArray::number(static_cast<qulonglong>(::getuid())) + ":" + QByteArray::fromStdString(dataFolder);
    m_SocketName = "TesmarinMediaGUI-" +
                   QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16));
}

CSingleInstance::~CSingleInstance() = default;

CSingleInstance::Result CSingleInstance::Acquire() {
    if (m_Lock.TryLock()) {
        m_Server = std::make_unique<QLocalServer>();
        m_Server->setSocketOptions(QLocalServer::UserAccessOption);
        // A socket file left by an instance that crashed is ours now: the lock says so.
        QLocalServer::removeServer(m_SocketName);
        m_Server->listen(m_SocketName);
        connect(m_Server.get(), &QLocalServer::newConnection, this, &CSingleInstance::OnConnection);
        return Result::kFirst;
    }
    QLocalSocket socket;
    socket.connectToServer(m_SocketName);
    if (!socket.waitForConnected(kConnectMs)) return Result::kOtherUnreachable;
    socket.write(kActivate);
    const bool sent = socket.waitForBytesWritten(kConnectMs);
    socket.disconnectFromServer();
    return sent ? Result::kActivatedOther : Result::kOtherUnreachable;
}

void CSingleInstance::OnConnection() {
    while (QLocalSocket* socket = m_Server->nextPendingConnection()) {
        const auto read = [this, socket] {
            // Only the one word is understood; a peer gets no more than 64 bytes read.
            const QByteArray line = socket->read(64);
            if (line.startsWith("activate") && m_Activate) m_Activate();
            socket->disconnectFromServer();
        };
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, read);
        // A short-lived peer may have written and gone before the accept.
        if (socket->bytesAvailable() > 0) read();
    }
}
