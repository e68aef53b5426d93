#pragma once
// A named signal that every program working on one data folder can raise and
// wait on. Each waiter binds a Unix datagram socket of its own in the folder of the
// signal's name (<data folder>/Signals/<name>/<pid>-<n>); a raise sends one byte to
// every socket there. So:
//   - a raise reaches every waiter of the name, in any process, and is dropped
//     when nobody waits;
//   - the raiser never waits: the sends do not block, and a full queue means the
//     waiter has a raise pending already;
//   - a waiter killed without a word leaves a socket nobody reads: the next raise
//     finds it refused and removes it;
//   - who may raise is who may write the sockets: the folders and sockets take the
//     data folder's group and sharing (see SharedFolder), whichever program made
//     them, so a service user and a desktop user of its group share them, and
//     nobody else. A socket is bound under a temporary name (a leading "."; raises
//     pass such names by), given its group and mode, and only then takes its name;
//   - nothing below the data folder is reached through a symbolic link: the folders
//     are opened one by one without following one, and each socket is reached
//     through the descriptor of the entry itself. A link planted there is refused
//     (ELOOP): no folder or socket it names is made, written to or removed.

#include <string>

namespace tsm::os {

class SharedSignal {
public:
    SharedSignal() = default;
    ~SharedSignal();
    SharedSignal(const SharedSignal&) = delete;
    SharedSignal& operator=(const SharedSignal&) = delete;

    // Starts waiting on `name` under `root` (<data folder>/Signals; both folders made
    // when missing). False with the errno in `error` when the socket cannot be made or bound.
    bool Open(const std::string& root, const std::string& name, int* error = nullptr);
    // Stops waiting: the socket leaves the folder.
    void Close();
    bool IsOpen() const { return m_Fd >= 0; }
    // The socket to poll for input.
    int Fd() const { return m_Fd; }
    // Takes every raise that arrived; true when there was at least one.
    bool Take();

    // Raises `name` under `root`: true when it was delivered or nobody waits; false
    // with the errno in `error` when the folder or a waiter's socket refused it
    // (a raiser without the right to write them, a symbolic link on the way).
    static bool Raise(const std::string& root, const std::string& name, int* error = nullptr);

private:
    int m_Fd = -1;
    int m_FolderFd = -1;  // the folder of the name, as it was opened
    std::string m_File;   // the socket's name in it
};

}  // namespace tsm::os
