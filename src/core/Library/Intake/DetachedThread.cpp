/*
 * Runs a worker on a detached thread that deletes it afterwards.
 */
#include "core/Library/Intake/DetachedThread.h"

#include <system_error>
#include <thread>

int CDetachedThread::StartDetached() {
    // Set before the thread is made, because a quick worker may already have deleted this object
    // afterwards.
    m_Started = true;
    try {
        std::thread([this] {
            Run();
            delete this;
        }).detach();
    } catch (const std::system_error&) {
        m_Started = false;
        return -1;
    }
    return 0;
}
