// The options of the one Config row and the names of the parental levels. Nothing
// is cached: a value one program stores is what the other program reads next.
// Without a row a getter keeps its fallback; a NULL (a column an upgrade added
// and nobody set) reads as 0 or empty.

#include <map>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Sql/DBStatement.h"
#include "core/Records/DBFuncsRatingNames.h"

namespace {

// Stands in twice in GetThumbnailSize: when the Config table has no row, and when the stored size
// is outside 1 to 1024.
constexpr int kDefaultThumbnailSize = 160;

}  // namespace

// Steps a statement made with the cache m_Statements and reads column 0 only. Without a row it
// returns false and leaves value alone, so whatever the caller put there beforehand is the
// fallback. A NULL column still counts as a row: value becomes 0 and the result is true.
bool CDBConfig::ReadConfigInt(const char* sql, int& value) {
    tsm::db::Statement read(m_Statements, m_DB, sql);
    if (!read.StepRow()) return false;
    value = read.Int(0);
    return true;
}

// The statement must take its one value as ?1. The updates passed in have no WHERE, so they rely
// on Config holding a single row; with an empty table they change nothing. The result of Step is
// dropped, so a failed write is not reported to the caller.
void CDBConfig::WriteConfigInt(const char* sql, int value) {
    tsm::db::Statement write(m_DB, sql);
    write.BindInt(1, value).Step();
}

// Without a row both arguments keep what the caller put in them, so they should be set to usable
// defaults before the call.
void CDBConfig::GetServerNamePort(std::string& name, int& port) {
    tsm::db::Statement read(m_DB, "SELECT ServerName, ServerPort FROM Config LIMIT 1");
    if (!read.StepRow()) return;
    name = read.Text(0);
    port = read.Int(1);
}

void CDBConfig::SetServerNamePort(const std::string& name, int port) {
    tsm::db::Statement write(m_DB, "UPDATE Config SET ServerName=?1, ServerPort=?2");
    write.BindText(1, name).BindInt(2, port).Step();
}

void CDBConfig::GetTranscodingLimits(int& size, int& age) {
    tsm::db::Statement read(m_DB, "SELECT TranscodingMaxSize, TranscodingMaxAge FROM Config LIMIT 1");
    if (!read.StepRow()) return;
    size = read.Int(0);
    age = read.Int(1);
}

void CDBConfig::SetTranscodingLimits(int size, int age) {
    tsm::db::Statement write(m_DB, "UPDATE Config SET TranscodingMaxSize=?1, TranscodingMaxAge=?2");
    write.BindInt(1, size).BindInt(2, age).Step();
}

void CDBConfig::GetAccessSettings(bool& allow, int& level) {
    tsm::db::Statement read(m_DB, "SELECT AllowConnection, DefaultParental FROM Config LIMIT 1");
    if (!read.StepRow()) return;
    allow = read.Bool(0);
    level = read.Int(1);
}

void CDBConfig::SetAccessSettings(bool allow, int level) {
    tsm::db::Statement write(m_DB, "UPDATE Config SET AllowConnection=?1, DefaultParental=?2");
    write.BindBool(1, allow).BindInt(2, level).Step();
}

// Reads into a local int because ReadConfigInt cannot fill a bool, and assigns only after a row
// was read, so the caller's default survives an empty table.
void CDBConfig::GetAllowConnection(bool& allow) {
    int value = 0;
    if (ReadConfigInt("SELECT AllowConnection FROM Config LIMIT 1", value)) allow = value != 0;
}

void CDBConfig::GetDefaultParental(int& level) { ReadConfigInt("SELECT DefaultParental FROM Config LIMIT 1", level); }

bool CDBConfig::GetUseOnlyMAC() {
    int value = 0;
    ReadConfigInt("SELECT UseOnlyMAC FROM Config LIMIT 1", value);
    return value != 0;
}

void CDBConfig::SetUseOnlyMAC(bool useOnlyMAC) {
    WriteConfigInt("UPDATE Config SET UseOnlyMAC=?1", useOnlyMAC ? 1 : 0);
}

// The 30 covers a missing row only; a NULL column comes back as 0, not 30.
int CDBConfig::GetPlayCountPercent() {
    int value = 30;
    ReadConfigInt("SELECT PlayCountPercent FROM Config LIMIT 1", value);
    return value;
}

void CDBConfig::SetPlayCountPercent(int percent) { WriteConfigInt("UPDATE Config SET PlayCountPercent=?1", percent); }

int CDBConfig::GetShowPlayCounter() {
    int value = 0;
    ReadConfigInt("SELECT ShowPlayCounter FROM Config LIMIT 1", value);
    return value;
}

void CDBConfig::SetShowPlayCounter(int mode) { WriteConfigInt("UPDATE Config SET ShowPlayCounter=?1", mode); }

// Counts as on without a row, but a NULL column reads as 0 and therefore as off.
bool CDBConfig::GetUpdateFoldersWhileStreaming() {
    int value = 1;
    ReadConfigInt("SELECT UpdateFoldersWhileStreaming FROM Config LIMIT 1", value);
    return value != 0;
}

void CDBConfig::SetUpdateFoldersWhileStreaming(bool update) {
    WriteConfigInt("UPDATE Config SET UpdateFoldersWhileStreaming=?1", update ? 1 : 0);
}

int CDBConfig::GetDefaultCodepage() {
    int value = 0;
    ReadConfigInt("SELECT DefaultCodepage FROM Config LIMIT 1", value);
    return value;
}

void CDBConfig::SetDefaultCodepage(int codePage) { WriteConfigInt("UPDATE Config SET DefaultCodepage=?1", codePage); }

int CDBConfig::GetDefaultOnlineVideoEngine() {
    int value = 2;
    ReadConfigInt("SELECT DefaultOnlineVideoEngine FROM Config LIMIT 1", value);
    return value;
}

void CDBConfig::SetDefaultOnlineVideoEngine(int engine) {
    WriteConfigInt("UPDATE Config SET DefaultOnlineVideoEngine=?1", engine);
}

// A missing row and a NULL column both give an empty string, so callers cannot tell the two apart.
std::string CDBConfig::GetTheMovieDBLanguage() {
    tsm::db::Statement read(m_DB, "SELECT TheMovieDBLanguage FROM Config LIMIT 1");
    return read.StepRow() ? read.Text(0) : std::string();
}

void CDBConfig::SetTheMovieDBLanguage(const std::string& languages) {
    tsm::db::Statement write(m_DB, "UPDATE Config SET TheMovieDBLanguage=?1");
    write.BindText(1, languages).Step();
}

void CDBConfig::GetTranscodingHours(tsm::OleDateTime& from, tsm::OleDateTime& to) {
    tsm::db::Statement read(m_DB, "SELECT TranscodingHoursFrom, TranscodingHoursTo FROM Config LIMIT 1");
    if (!read.StepRow()) return;
    from = tsm::OleDateTime(read.Double(0));
    to = tsm::OleDateTime(read.Double(1));
}

// No column holds the enabled flag: switching off writes 0.0 to both columns, which loses the
// earlier hours. A reader can recognise "off" only by both values being zero, and enabled hours
// that are both 0.0 look the same.
void CDBConfig::SetTranscodingHours(bool enabled, const tsm::OleDateTime& from, const tsm::OleDateTime& to) {
    tsm::db::Statement write(m_DB, "UPDATE Config SET TranscodingHoursFrom=?1, TranscodingHoursTo=?2");
    write.BindDouble(1, enabled ? from.Value() : 0.0).BindDouble(2, enabled ? to.Value() : 0.0).Step();
}

int CDBConfig::GetThumbnailSize() {
    int value = kDefaultThumbnailSize;
    ReadConfigInt("SELECT ThumbnailSize FROM Config LIMIT 1", value);
    // A NULL column arrives here as 0 and becomes 160, as does a stored 2000, while 1 and 1024
    // pass unchanged.
    return value < 1 || value > 1024 ? kDefaultThumbnailSize : value;
}

// Stores the size unchecked; the range is applied when GetThumbnailSize reads it back.
void CDBConfig::SetThumbnailSize(int size) { WriteConfigInt("UPDATE Config SET ThumbnailSize=?1", size); }

std::string CDBConfig::GetParentalRatingName(int level) {
    tsm::db::Statement read(m_DB, "SELECT RatingName FROM ParentalRatings WHERE RatingValue=?1");
    return read.BindInt(1, level).StepRow() ? read.Text(0) : std::string();
}

// Only renames a level that already has a row; for another level the update matches nothing. The
// names handed to CDBFuncsRatingNames are not touched here, LoadParentalRatings passes them on.
void CDBConfig::SetParentalRatingName(int level, const std::string& name) {
    tsm::db::Statement write(m_DB, "UPDATE ParentalRatings SET RatingName=?1 WHERE RatingValue=?2");
    write.BindText(1, name).BindInt(2, level).Step();
}

void CDBConfig::LoadParentalRatings() {
    std::map<int, std::string> names;
    // Levels 1 to 7 all get an entry; one without a row in ParentalRatings gets an empty name.
    for (int level = 1; level <= 7; ++level) names[level] = GetParentalRatingName(level);
    CDBFuncsRatingNames::SetParentalRatingNames(std::move(names));
}
