#pragma once
// The configuration database "TesmarinMediaConfig.tsm": the first file both
// programs open, naming where everything else lies, which renderers are known and
// how the server behaves. One connection per thread, as for the other two files.

#include <memory>
#include <string>
#include <vector>

#include "core/Database/Sql/DBStatementCache.h"
#include "platform/runtime/OleDateTime.h"

struct sqlite3;
class CDBDevice;
class CDBUpdateFolderSettings;

class CDBConfig {
public:
    explicit CDBConfig(bool serverFlag) : m_Server(serverFlag) {}
    ~CDBConfig();
    CDBConfig(const CDBConfig&) = delete;
    CDBConfig& operator=(const CDBConfig&) = delete;

    // The calling thread's connection, opened on first use; `check` asks for the
    // version check and upgrade of an existing file. A connection whose open failed
    // is handed back too, with statements that fail.
    static CDBConfig* GetDB(bool serverFlag, bool check);
    static void ReleaseDB(bool all);
    // Closes the parked connections but the `keep` opened first (ConnectionMap::CloseParked).
    static void CloseParkedConnections(size_t keep);
    // The connections threads hold (parked ones not counted).
    static size_t HeldConnections();

    // The data folder, ending in "/", created when missing.
    static std::string GetDBPath();
    // The program's own folder, ending in "/".
    static std::string GetTSMPath();
    // The logs folder, ending in "/", created when missing.
    static std::string GetLogsPath();

    // The schema version this program writes and reads.
    static constexpr int kVersion = 143;

    bool OpenDatabase(bool check);
    void CloseDatabase();
    bool CreateDatabase();
    bool CheckVersion();
    sqlite3* GetConnection() const { return m_DB; }
    bool IsServer() const { return m_Server; }
    bool Existed() const { return m_Existed; }

    bool GetLogging();
    void SetLogging(bool logging);

    // Server ids and folders.
    std::string GetServerID(const std::string& address, unsigned port);
    std::string GetPathToDBs();
    std::string GetPathToTranscoding();
    std::string GetPathToArtwork();
    std::string GetPathToSubtitles();
    std::string GetPathToTranscoders();
    void SetPathToDBs(const std::string& path);
    void SetPathToTranscoding(const std::string& path);
    void SetPathToArtwork(const std::string& path);
    void SetPathToSubtitles(const std::string& path);
    void SetPathToTranscoders(const std::string& path);

    // Renderers. A lookup that finds a row puts a new record into `device` and
    // answers true; otherwise it leaves `device` as it was.
    bool GetDeviceByIP(const std::string& ip, std::unique_ptr<CDBDevice>& device);
    bool GetDeviceByMAC(const std::string& mac, std::unique_ptr<CDBDevice>& device);
    bool GetDeviceByUUID(const std::string& uuid, std::unique_ptr<CDBDevice>& device);
    bool GetDeviceByIPMAC(const std::string& ip, const std::string& mac, std::unique_ptr<CDBDevice>& device,
                          const std::string& definition);
    // Matches a renderer by what the caller knows of it. False may still leave a
    // record in `device`: a row of the same MAC and definition, for the caller to use.
    bool GetDeviceDB(const std::string& ip, const std::string& mac, const std::string& uuid,
                     std::unique_ptr<CDBDevice>& device, const std::string& definition);
    // The id of the renderer's row, made when there is none; 0 when it can be
    // neither found nor stored.
    long long AddDevice(const CDBDevice& device);
    // Counts the changes this process made to the Devices table, so that what was
    // read from it can be known to be current.
    static unsigned long long GetDevicesChangeCount();
    // False, logged, when the row could not be written or is gone.
    bool UpdateDevice(const CDBDevice& device);
    void SetDeviceIP(long long id, const std::string& ip);
    void SetItemThumbnail(long long id, int type, long long thumbnailId);
    void DeleteDevice(long long id);
    // True in every case; callers test `device`.
    bool GetDevice(long long id, std::unique_ptr<CDBDevice>& device);
    int GetDevices(std::vector<std::unique_ptr<CDBDevice>>& devices);
    void GetAutoTranscodeDevices(std::vector<std::unique_ptr<CDBDevice>>& devices);
    std::string GetDeviceFriendlyName(long long id);
    long long GetDeviceIDByUUID(const std::string& uuid);
    void GetUpdateFolderSettings(CDBUpdateFolderSettings& settings);
    void SetUpdateFolderSettings(const CDBUpdateFolderSettings& settings);

    // Server and playback settings. Getters with out arguments leave them as they
    // were when the file has no Config row; the others return the fallback.
    void GetServerNamePort(std::string& name, int& port);
    void SetServerNamePort(const std::string& name, int port);
    void GetTranscodingLimits(int& size, int& age);
    void SetTranscodingLimits(int size, int age);
    void GetAccessSettings(bool& allow, int& level);
    void SetAccessSettings(bool allow, int level);
    void GetAllowConnection(bool& allow);
    void GetDefaultParental(int& level);
    bool GetUseOnlyMAC();
    void SetUseOnlyMAC(bool useOnlyMAC);
    int GetPlayCountPercent();
    void SetPlayCountPercent(int percent);
    int GetShowPlayCounter();
    void SetShowPlayCounter(int mode);
    bool GetUpdateFoldersWhileStreaming();
    void SetUpdateFoldersWhileStreaming(bool update);
    int GetDefaultCodepage();
    void SetDefaultCodepage(int codePage);
    int GetDefaultOnlineVideoEngine();
    void SetDefaultOnlineVideoEngine(int engine);
    std::string GetTheMovieDBLanguage();
    void SetTheMovieDBLanguage(const std::string& languages);
    void GetTranscodingHours(tsm::OleDateTime& from, tsm::OleDateTime& to);
    void SetTranscodingHours(bool enabled, const tsm::OleDateTime& from, const tsm::OleDateTime& to);
    int GetThumbnailSize();
    void SetThumbnailSize(int size);

    std::string GetParentalRatingName(int level);
    void SetParentalRatingName(int level, const std::string& name);
    // Refills the process-wide level-to-name map from the ParentalRatings table.
    void LoadParentalRatings();

private:
    bool RunUpgradeStep(int version);
    std::string ReadFolder(const char* function, const char* sql, int missingLevel, const char* missing, bool addSlash);
    void WriteFolder(const char* sql, const std::string& path);
    bool ReadConfigInt(const char* sql, int& value);
    void WriteConfigInt(const char* sql, int value);

    sqlite3* m_DB = nullptr;
    // The lookups every HTTP request makes (renderer rows, settings), prepared once.
    tsm::db::StatementCache m_Statements;
    bool m_Server;
    bool m_Existed = false;
};
