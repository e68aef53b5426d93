#pragma once
// Registered messages in the desktop program: each name gets a Qt event type of
// its own, and a post from any thread becomes that event on the receiving window.
// Worker threads hold only window handles (the window's address, registered by the
// window); a post to a handle whose window is gone is dropped.

#include <QEvent>
#include <QObject>
#include <mutex>
#include <set>

class CMessageBus {
public:
    static CMessageBus& Instance();

    // Installs the bus as the core's way of posting (tsm::msg::SetPostHandler).
    void Install();

    // A window takes posts from its registration to its unregistration.
    void* Register(QObject* window);
    void Unregister(QObject* window);

    // The event type of a registered message number (RegisterMessage's value).
    QEvent::Type EventType(unsigned message);

    // Thread-safe; does nothing for an unknown or gone window.
    void Post(void* window, unsigned message);

private:
    std::mutex m_Lock;
    std::set<const void*> m_Windows;
};
