#pragma once
// Deletes the transcoded copies of a device's overridden files. The library rows
// go first, on the caller's connection; the copies then go where the caller runs
// the deletion (a worker thread in the program), by the one rule for transcoded
// copies (CTranscodedFileEraser): a copy a transcode still writes has that
// transcode stopped and is left, a busy one is tried again after a pause (50 ms
// unless set), up to 2000 times.

#include <functional>
#include <string>
#include <vector>

class CDB;
class CDBConfig;

class CTranscodedFilesRemover {
public:
    static constexpr int kMaxRetries = 2000;

    CTranscodedFilesRemover(CDB& db, CDBConfig& config);
    void SetPause(std::function<void()> pause) { m_Pause = std::move(pause); }
    // The deletion of one path: 0, or the error number.
    void SetRemove(std::function<int(const std::string&)> remove) { m_Remove = std::move(remove); }

    // Takes the device's overrides out of the library; the copies of their files to delete.
    std::vector<std::string> TakeOverrides(long long deviceId);
    // Deletes the copies, stopping early when `cancelled` says so; the number deleted.
    int RemoveCopies(const std::vector<std::string>& paths, const std::function<bool()>& cancelled = {}) const;
    // Both steps at once, on the calling thread.
    int RemoveForDevice(long long deviceId) { return RemoveCopies(TakeOverrides(deviceId)); }

private:
    CDB& m_DB;
    CDBConfig& m_Config;
    std::string m_Folder;
    std::function<void()> m_Pause;
    std::function<int(const std::string&)> m_Remove;
};
