/*
 * Carries a numbered message from the posting thread to a QObject as a bare QEvent: the number
 * selects an event type, the pointer is looked up among the registered windows, and Qt queues the
 * event. One mutex guards the window set and another the type map; Post takes them one after the
 * other, never nested.
 */
#include "desktop/Base/MessageBus.h"

#include <QCoreApplication>
#include <map>

#include "common/RegisteredMessages.h"

CMessageBus& CMessageBus::Instance() {
    static CMessageBus bus;
    return bus;
}

void CMessageBus::Install() {
    tsm::msg::SetPostHandler([](void* window, unsigned message) { CMessageBus::Instance().Post(window, message); });
}

// Post casts the handle straight back to QObject*, so callers must pass on the returned pointer;
// with multiple inheritance the derived object's own address may differ.
void* CMessageBus::Register(QObject* window) {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Windows.insert(window);
    return window;
}

void CMessageBus::Unregister(QObject* window) {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Windows.erase(window);
}

// The first request for a number reserves a Qt type and later ones return the same, so receivers
// compare an event's type with this result.
QEvent::Type CMessageBus::EventType(unsigned message) {
    static std::mutex typesLock;
    static std::map<unsigned, QEvent::Type> types;
    std::lock_guard<std::mutex> lock(typesLock);
    auto found = types.find(message);
    if (found == types.end())
        found = types.emplace(message, static_cast<QEvent::Type>(QEvent::registerEventType())).first;
    return found->second;
}

void CMessageBus::Post(void* window, unsigned message) {
    const QEvent::Type type = EventType(message);
    // Under the lock: a window unregisters before it is destroyed, and Qt drops the
    // events still queued for an object that is deleted.
    std::lock_guard<std::mutex> lock(m_Lock);
    // The set is searched by address alone, before the cast, so a handle that is no longer
    // registered is not dereferenced.
    if (!window || !m_Windows.count(window)) return;
    QCoreApplication::postEvent(static_cast<QObject*>(window), new QEvent(type));
}
