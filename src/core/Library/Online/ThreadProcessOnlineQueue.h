#pragma once
// Empties the helper database's OnlineQueue: about once a second it takes at most
// one lookup, product-search rows first, each service no more often than every
// two seconds (the spacing is kept in the shared file, so both programs together
// keep it), and starts a CThreadProcessOnline for it. Not detached: its program
// deletes it, which waits a while for the lookups still running.

#include <memory>

#include "platform/runtime/Event.h"
#include "platform/runtime/Thread.h"

class CDBOnlineQueueItem;
class COnlineLookupRegistry;
class CDBCriteriaQueue;
class CThreadProcessOnline;
namespace tsm::upnp {
class TaskManager;
}

class CThreadProcessOnlineQueue : public tsm::Thread {
public:
    // The criteria thread may be null.
    CThreadProcessOnlineQueue(bool serverFlag, tsm::upnp::TaskManager* taskManager, CDBCriteriaQueue* criteria);
    ~CThreadProcessOnlineQueue() override;

    // 0 on success.
    int Start();
    void Stop();
    void SetQuit();
    bool IsQuit() const;
    int GetQueueCount();
    // Takes one row and starts its lookup.
    void ProcessOnlineThreads();
    // Takes the next row of the source when the source is due: the read, the delete
    // and the new send time are one transaction, as both programs take rows.
    bool TakeNextRow(std::unique_ptr<CDBOnlineQueueItem>& item, int source);

    void AddThread(CThreadProcessOnline* lookup);
    void RemoveThread(CThreadProcessOnline* lookup);
    const std::shared_ptr<COnlineLookupRegistry>& GetRegistry() const { return m_Registry; }

    // Pauses of the loop and of the destructor's wait; tests shorten them.
    static inline int s_WakeIntervalMs = 1000;
    static inline int s_StopPauseMs = 50;
    static inline int s_StopAttempts = 3000;

protected:
    void Run() override;

private:
    const bool m_ServerFlag;
    tsm::upnp::TaskManager* m_TaskManager;
    CDBCriteriaQueue* m_Criteria;
    std::shared_ptr<COnlineLookupRegistry> m_Registry;
    tsm::Event m_Wake{true};
};
