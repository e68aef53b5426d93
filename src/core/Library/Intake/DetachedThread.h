#pragma once
// A short-lived worker that owns itself: Start runs Run on a new thread of its
// own, and the object is deleted on that thread as soon as Run returns, so its
// destructor releases that thread's database connections. Whoever must be able
// to stop such a worker finds it through a registry the worker enters in its
// constructor and leaves in its destructor.

class CDetachedThread {
public:
    CDetachedThread() = default;
    virtual ~CDetachedThread() = default;
    CDetachedThread(const CDetachedThread&) = delete;
    CDetachedThread& operator=(const CDetachedThread&) = delete;

    // 0 when the thread runs (the object is no longer the caller's), -1 when no
    // thread could be made (the caller still owns the object and deletes it).
    int StartDetached();
    // True once a thread was made for the object: a worker that never ran must not
    // wait in its destructor for work it never did, nor release the database
    // connections of the thread deleting it (its creator's, still in use there).
    bool WasStarted() const { return m_Started; }

protected:
    virtual void Run() = 0;

private:
    bool m_Started = false;
};
