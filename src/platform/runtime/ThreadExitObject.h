#pragma once
// One object per thread, made on the thread's first use and destroyed when the
// thread ends, as a thread_local one would be, but held under a pthread key.
// Registering the destructor of a thread_local takes the dynamic loader's lock,
// which a library load on another thread holds for its whole length (FFmpeg's
// libraries take a second or more): every new thread's first use would wait for
// it. Unlike a thread_local, the main thread's object is not destroyed at exit.

#include <pthread.h>

namespace tsm {

template <class T>
class ThreadExitObject {
public:
    ThreadExitObject() {
        ::pthread_key_create(&m_Key, [](void* object) { delete static_cast<T*>(object); });
    }
    // Kept for the life of the process: threads may end after the object's owner.
    ~ThreadExitObject() = default;
    ThreadExitObject(const ThreadExitObject&) = delete;
    ThreadExitObject& operator=(const ThreadExitObject&) = delete;

    // The calling thread's object, made by `make` (returning a new T) the first time.
    template <class Make>
    T& Get(Make make) {
        auto* object = static_cast<T*>(::pthread_getspecific(m_Key));
        if (!object) {
            object = make();
            ::pthread_setspecific(m_Key, object);
        }
        return *object;
    }
    T& Get() {
        return Get([] { return new T(); });
    }
    // Lets go of the calling thread's object without destroying it.
    void Forget() { ::pthread_setspecific(m_Key, nullptr); }

private:
    pthread_key_t m_Key;
};

}  // namespace tsm
