#pragma once
// A named lock that ends with its holder: an exclusive flock on a file. The kernel
// drops it when the holding process ends in any way, so a crash never leaves it set.

#include <string>

namespace tsm::os {

class LockFile {
public:
    explicit LockFile(std::string path) : m_Path(std::move(path)) {}
    ~LockFile();
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    // Takes the lock without waiting; false when another holder has it (error
    // EWOULDBLOCK) or the file cannot be opened (its errno).
    bool TryLock(int* error = nullptr);
    void Unlock();
    bool IsHeld() const { return m_Fd >= 0; }
    const std::string& Path() const { return m_Path; }
    // The open file while the lock is held, -1 otherwise.
    int Fd() const { return m_Fd; }

private:
    std::string m_Path;
    int m_Fd = -1;
};

}  // namespace tsm::os
