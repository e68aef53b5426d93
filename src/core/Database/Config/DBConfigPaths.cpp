// The media-server device ids per local address and the folders of the Folders row.

#include <random>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Sql/DBStatement.h"
#include "core/Records/DBLog.h"
#include "platform/runtime/PathUtil.h"
#include "platform/runtime/StringUtil.h"

namespace {

// 32 random lower-case hex digits as 8-4-4-4-12, no version or variant bits.
std::string NewServerUUID() {
    // Sixteen digits, so the low four bits of a random number are always a valid index.
    static constexpr char kDigits[] = "0123456789abcdef";
    std::random_device random;
    std::string uuid;
    for (int i = 0; i < 32; ++i) {
        // The dashes come on top of the 32 digits: the one at i == 8 is added before the ninth
        // digit, and the finished text has 36 characters.
        if (i == 8 || i == 12 || i == 16 || i == 20) uuid += '-';
        uuid += kDigits[random() & 0xF];
    }
    return uuid;
}

}  // namespace

std::string CDBConfig::GetServerID(const std::string& address, unsigned port) {
    // The IPAddress column of ServerIDs holds address and port joined by a colon, so two servers
    // on one address with different ports get different ids.
    const std::string key = tsm::str::Format("%s:%d", address.c_str(), static_cast<int>(port));
    std::string uuid;
    {
        // The block ends the read statement before the insert into the same table starts.
        tsm::db::Statement find(m_DB, "SELECT ServerID FROM ServerIDs WHERE IPAddress=?1");
        if (find.BindText(1, key).StepRow())
            uuid = find.Text(0);
        else if (find.Ok())
            DB_LOG(INFO, "CDBConfig::GetServerID", "IP address not found: %s", key.c_str());
    }
    // A stored id is given back unchanged, so the server keeps its identity from one start to the
    // next.
    if (!uuid.empty()) return uuid;

    uuid = NewServerUUID();
    tsm::db::Statement add(m_DB, "INSERT OR REPLACE INTO ServerIDs VALUES(NULL, ?1, ?2)");
    if (add.BindText(1, key).BindText(2, uuid).StepDone())
        DB_LOG(INFO, "CDBConfig::GetServerID", "Added IP address: %s (%s)", key.c_str(), uuid.c_str());
    else
        DB_LOG(SEVERE, "CDBConfig::GetServerID", "Cannot add ipaddress/id to database: %s (%s)", key.c_str(),
               uuid.c_str());
    // Returned even when it could not be stored; the next call then finds nothing and makes a
    // different id.
    return uuid;
}

std::string CDBConfig::ReadFolder(const char* function, const char* sql, int missingLevel, const char* missing,
                                  bool addSlash) {
    std::string path;
    tsm::db::Statement read(m_DB, sql);
    // A row whose column is NULL counts as found and is not reported. The message is for a missing
    // row only; a statement that could not be prepared does not cause it.
    if (read.StepRow())
        path = read.Text(0);
    else if (read.Ok())
        TSM_LOG(tsm::db::Logger(), missingLevel, "Database", function, "%s", missing);
    if (addSlash) tsm::path::AddTrailingSlash(path);
    return path;
}

void CDBConfig::WriteFolder(const char* sql, const std::string& path) {
    tsm::db::Statement write(m_DB, sql);
    // Only the existing first row is changed, and a failure is not passed on to the caller.
    write.BindText(1, path).Step();
}

std::string CDBConfig::GetPathToDBs() {
    return ReadFolder("CDBConfig::GetPathToDBs", "SELECT PathToDBs FROM Folders WHERE ROWID=1", tsm::log::SEVERE,
                      "Missing path to main databases!", true);
}

std::string CDBConfig::GetPathToTranscoding() {
    return ReadFolder("CDBConfig::GetPathToTranscoding", "SELECT PathToTranscoding FROM Folders WHERE ROWID=1",
                      tsm::log::SEVERE, "Missing path to transcoded files!", true);
}

std::string CDBConfig::GetPathToArtwork() {
    // Only INFO, as for subtitles and transcoders: creation leaves this folder and the subtitles
    // folder unset, while the two SEVERE ones are filled in from the start.
    return ReadFolder("CDBConfig::GetPathToArtwork", "SELECT PathToArtwork FROM Folders WHERE ROWID=1", tsm::log::INFO,
                      "Missing path to additional artwork", true);
}

std::string CDBConfig::GetPathToSubtitles() {
    return ReadFolder("CDBConfig::GetPathToSubtitles", "SELECT PathToSubtitles FROM Folders WHERE ROWID=1",
                      tsm::log::INFO, "Missing path to additional subtitles", true);
}

std::string CDBConfig::GetPathToTranscoders() {
    // The one folder returned exactly as stored, so a caller cannot count on a "/" at the end.
    return ReadFolder("CDBConfig::GetPathToTranscoders", "SELECT PathToTranscoders FROM Folders WHERE ROWID=1",
                      tsm::log::INFO, "Missing path to Transcoders", false);
}

void CDBConfig::SetPathToDBs(const std::string& path) {
    // The setters store the path as given; a missing "/" is added when it is read.
    WriteFolder("UPDATE Folders SET PathToDBs=?1 WHERE ROWID=1", path);
}

void CDBConfig::SetPathToTranscoding(const std::string& path) {
    WriteFolder("UPDATE Folders SET PathToTranscoding=?1 WHERE ROWID=1", path);
}

void CDBConfig::SetPathToArtwork(const std::string& path) {
    WriteFolder("UPDATE Folders SET PathToArtwork=?1 WHERE ROWID=1", path);
}

void CDBConfig::SetPathToSubtitles(const std::string& path) {
    WriteFolder("UPDATE Folders SET PathToSubtitles=?1 WHERE ROWID=1", path);
}

void CDBConfig::SetPathToTranscoders(const std::string& path) {
    WriteFolder("UPDATE Folders SET PathToTranscoders=?1 WHERE ROWID=1", path);
}
