#pragma once
// Deletes the transcoded copies of a device's overridden files. The folder is a
// setting: only regular files named "<file id>-..." with a transcoding
// extension are deleted, and links are never followed, so that a folder set to
// a home folder cannot lose a user's files. A copy that stays locked is retried
// after a pause (50 ms unless set) up to 2000 times.

#include <functional>
#include <string>

class CDB;
class CDBConfig;

class CTranscodedFilesRemover {
public:
    static constexpr int kMaxRetries = 2000;

    CTranscodedFilesRemover(CDB& db, CDBConfig& config);
    void SetPause(std::function<void()> pause) { m_Pause = std::move(pause); }
    void SetRemove(std::function<bool(const std::string&)> remove) { m_Remove = std::move(remove); }

    // The overrides of the device and the copies of their files; the number of files deleted.
    int RemoveForDevice(long long deviceId);
    static bool IsTranscodedCopy(const std::string& path, long long fileId);

private:
    void RemoveCopy(const std::string& path, int& removed);

    CDB& m_DB;
    CDBConfig& m_Config;
    std::function<void()> m_Pause;
    std::function<bool(const std::string&)> m_Remove;
};
