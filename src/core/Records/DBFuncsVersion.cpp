/*
 * Reports on the host and the program: kernel release, privileges, service state, file version and
 * one-line or multi-line descriptions of library files. Both service getters go through
 * QueryService, which logs the cause of a failure, so they need only turn false into -1. The
 * cached version string is the one piece of state kept here, and GetFileVersion fills it under a
 * mutex.
 */
#include "core/Records/DBFuncsVersion.h"

#include <grp.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <vector>

#include "core/Records/DBFuncsFormat.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBLog.h"
#include "platform/os/ProgramVersion.h"
#include "platform/os/ServiceManager.h"
#include "platform/runtime/StringUtil.h"

std::string CDBFuncsVersion::s_FileVersion;

namespace {

// Guards s_FileVersion inside GetFileVersion. The member is public, so code that changes it
// directly bypasses this lock and must not run alongside that function.
std::mutex s_FileVersionLock;

using tsm::os::ServiceManager;

bool InAdminGroup(uid_t uid) {
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    const int rc = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
    // getpwuid_r returns its error number instead of setting errno; an unknown user is no error
    // but gives 0 with a null `found`.
    if (rc != 0) throw rc;
    // An account without a name has no group list to look at.
    if (!found) return false;
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    // When the array is too small the call fails and stores the needed number in `count`: with 70
    // groups the second try gets 70 places.
    if (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<size_t>(count));
        if (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) throw ENOMEM;
    }
    // Drops the unused places. They hold 0, which would otherwise pass for membership in a group
    // with ID 0.
    groups.resize(static_cast<size_t>(count));
    for (const char* name : {"sudo", "wheel", "admin"}) {
        std::vector<char> groupBuffer(16384);
        struct group group;
        struct group* groupFound = nullptr;
        // A group that does not exist on this system, or cannot be looked up, does not end the
        // search.
        if (::getgrnam_r(name, &group, groupBuffer.data(), groupBuffer.size(), &groupFound) != 0 || !groupFound)
            continue;
        for (gid_t gid : groups) {
            if (gid == groupFound->gr_gid) return true;
        }
    }
    return false;
}

// Asks the service manager about the server's unit; false, logged under the
// caller's name, when the manager or the unit cannot be reached.
bool QueryService(const char* function, tsm::os::ServiceInfo& info) {
    int error = 0;
    switch (ServiceManager::Instance().Query(CDBFuncsVersion::kServiceName, info, error)) {
        case ServiceManager::Result::kManagerUnavailable:
            DB_LOG(SEVERE, function, "Service manager unavailable (%d)\n", error);
            return false;
        case ServiceManager::Result::kUnitNotFound:
            DB_LOG(SEVERE, function, "OpenService failed (%d)\n", error);
            return false;
        case ServiceManager::Result::kOk:
            break;
    }
    return true;
}

}  // namespace

int CDBFuncsVersion::GetVersionInfo() {
    struct utsname name;
    int major = 0;
    int minor = 0;
    if (::uname(&name) != 0) {
        DB_LOG(SEVERE, "CDBFuncs::GetVersionInfo", "GetVersionEx failed with error: %ld", static_cast<long>(errno));
        return 0;
    }
    // Reading stops after the second number: "6.1.0-18-amd64" gives 6 and 1, hence 61.
    if (std::sscanf(name.release, "%d.%d", &major, &minor) != 2) {
        DB_LOG(SEVERE, "CDBFuncs::GetVersionInfo", "GetVersionEx failed with error: %ld", static_cast<long>(EINVAL));
        return 0;
    }
    return major * 10 + minor;
}

bool CDBFuncsVersion::IsUserAdmin() { return ::geteuid() == 0; }

// The root test comes first, so root needs no account lookup and cannot meet its exceptions. The
// group test uses the real user, the one who started the program.
bool CDBFuncsVersion::IsAdminAccount() { return ::geteuid() == 0 || InAdminGroup(::getuid()); }

bool CDBFuncsVersion::IsTokenElevated() { return ::geteuid() == 0; }

unsigned long CDBFuncsVersion::GetTokenIntegrityRID() { return ::geteuid() == 0 ? 0x3000 : 0x2000; }

std::string CDBFuncsVersion::GetUNCPath(std::string path) { return path; }

int CDBFuncsVersion::GetServiceStatus() {
    tsm::os::ServiceInfo info;
    if (!QueryService("CDBFuncs::GetServiceStatus", info)) return -1;
    // The query itself succeeded and left no error number, so EPROTO is logged in its place. The 0
    // is still returned, distinct from -1.
    if (info.state == 0) DB_LOG(SEVERE, "CDBFuncs::GetServiceStatus", "QueryServiceStatusEx failed (%d)\n", EPROTO);
    return info.state;
}

int CDBFuncsVersion::GetServiceStartupType() {
    tsm::os::ServiceInfo info;
    if (!QueryService("CDBFuncs::GetServiceStartupType", info)) return -1;
    if (info.startType == 0)
        DB_LOG(SEVERE, "CDBFuncs::GetServiceStartupType", "QueryServiceConfig failed (%d)", EPROTO);
    return info.startType;
}

std::string CDBFuncsVersion::GetFileVersion() {
    // Held during the read as well, so simultaneous first calls do not both fetch the version, and
    // the returned copy is made under the lock.
    std::lock_guard<std::mutex> guard(s_FileVersionLock);
    if (!s_FileVersion.empty()) return s_FileVersion;
    s_FileVersion = tsm::os::GetProgramFileVersion();
    return s_FileVersion;
}

std::string CDBFuncsVersion::GetFileVersionUTF8() { return GetFileVersion(); }

std::string CDBFuncsVersion::GetVideoDescription(const CDBItemFile& file) {
    std::string text = CDBFuncsFormat::FormatString("Video, DB: %lld, Thumb: %lld\r\n", file.ID, file.ThumbnailID);
    for (const auto& stream : file.VideoStreams) {
        if (!stream) continue;
        // Framerate is in thousandths: 23976 is printed as 23.98. Dividing by 1000.0 rather than
        // 1000 keeps the fraction.
        text += CDBFuncsFormat::FormatString(
            "S [%s, %d], bitrate: %d, framerate: %0.2f, level: %d, profile: %d, flags: 0x%X, flags2: 0x%X\r\n",
            stream->Codec.c_str(), stream->CodecID, stream->Bitrate, stream->Framerate / 1000.0, stream->Level,
            stream->Profile, static_cast<unsigned>(stream->Flags), static_cast<unsigned>(stream->Flags2));
    }
    return text;
}

std::string CDBFuncsVersion::GetAudioDescription(const CDBItemFile& file) {
    return CDBFuncsFormat::FormatString("Audio, DB: %lld, Thumb: %lld", file.ID, file.ThumbnailID);
}

std::string CDBFuncsVersion::GetImageDescription(const CDBItemFile& file) {
    return CDBFuncsFormat::FormatString("Image, DB: %lld, Thumb: %lld", file.ID, file.ThumbnailID);
}
