#pragma once
// What the program knows about the system and itself: kernel version, the
// administrator checks, the state and start type of the server's service, the
// program's file version, and the short diagnostic texts of a library file.

#include <string>

class CDBItemFile;

class CDBFuncsVersion {
public:
    // The systemd unit of the server program.
    static constexpr const char* kServiceName = "tesmarin-media-server.service";

    // Kernel release as major x 10 + minor (6.1 gives 61); 0 when it cannot be read.
    static int GetVersionInfo();

    // The administrator checks stand for root on this system. Those that ask the
    // system throw its errno value (an int) when a call fails.
    static bool IsUserAdmin();
    // Root, or a member of one of the groups "sudo", "wheel" or "admin".
    static bool IsAdminAccount();
    static bool IsTokenElevated();
    // 0x3000 (high) for root, else 0x2000 (medium).
    static unsigned long GetTokenIntegrityRID();

    // There are no mapped network drives here: the path comes back as it is.
    static std::string GetUNCPath(std::string path);

    // The service's state: 1 stopped, 2 start pending, 3 stop pending, 4 running;
    // -1 when the service manager cannot be asked or the service is not installed;
    // 0 when the manager's answer is unusable.
    static int GetServiceStatus();
    // 2 automatic, 3 manual, 4 disabled; -1 as above; 0 when the manager's answer is unusable.
    static int GetServiceStartupType();

    // The program's file version, e.g. "2.5.0.0", read once and kept; "" when
    // unknown (the next call tries again).
    static std::string GetFileVersion();
    static std::string GetFileVersionUTF8();

    // Texts for the file information dialog ("\r\n" line ends).
    static std::string GetVideoDescription(const CDBItemFile& file);
    static std::string GetAudioDescription(const CDBItemFile& file);
    static std::string GetImageDescription(const CDBItemFile& file);

    // Cache of GetFileVersion; tests clear it.
    static std::string s_FileVersion;
};
