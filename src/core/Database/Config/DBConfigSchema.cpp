// The schema of a new configuration file and the upgrade of older ones.

#include <sqlite3.h>

#include <cerrno>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Sql/DBSchemaSteps.h"
#include "core/Database/Sql/DBStatement.h"
#include "core/Records/DBLog.h"
#include "platform/os/DataFolder.h"

namespace {

// Shared by new files and upgrade step 138, so both get the same table.
constexpr const char* kCreateParentalRatings = "CREATE TABLE ParentalRatings (RatingName,RatingValue INTEGER)";

// Table order is the file format; the column order of Devices is also the
// record's reading order.
constexpr const char* kCreateTables[] = {
    "CREATE TABLE Config (Version INTEGER,Logging,ServerName,ServerPort INTEGER,TranscodingMaxSize INTEGER,"
    "TranscodingMaxAge INTEGER,AllowConnection INTEGER,DefaultParental INTEGER,UseOnlyMAC INTEGER,"
    "PlayCountPercent INTEGER,UpdateFoldersWhileStreaming INTEGER,DefaultCodepage INTEGER,"
    "DefaultOnlineVideoEngine INTEGER,TheMovieDBLanguage,ShowPlayCounter,TranscodingHoursFrom,TranscodingHoursTo,"
    "ThumbnailSize)",
    "CREATE TABLE ServerIDs (ID INTEGER PRIMARY KEY,IPAddress,ServerID)",
    "CREATE TABLE Devices (ID INTEGER PRIMARY KEY,IPAddress,MACAddress,DeviceUUID,DeviceManufacturer,DeviceModel,"
    "DeviceFriendlyName,DeviceDefinition,ThumbnailID INTEGER,DeviceAccess INTEGER,DeviceAccessIP,"
    "DeviceRegion INTEGER,DeviceRating INTEGER,DeviceTranscoding INTEGER,TranscodingLanguage,"
    "TranscodingAspectRatio INTEGER,TranscodingUpscale INTEGER,DisableManufacturerExtensions INTEGER,"
    "MaximumBitrate INTEGER,AltRatingEnabled INTEGER,AltRating INTEGER,AltRatingStart,AltRatingEnd,ActionsMask,"
    "SubtitlesLanguage,SubtitlesBurn,SubtitlesFont,SubtitlesSize,SubtitlesColor,SubtitlesEncoding,"
    "ImagePlaybackInterval,StaticDevice,MaximumWidth INTEGER,MaximumHeight INTEGER,SubtitlesScale INTEGER,"
    "AutoTranscode INTEGER,BlockEnabled INTEGER,BlockStart,BlockEnd,Advanced)",
    "CREATE TABLE Folders (PathToDBs,PathToTranscoding,PathToArtwork,PathToSubtitles,PathToTranscoders)",
    "CREATE TABLE UpdateFolderSettings (Setting1 INTEGER,Setting2 INTEGER,Setting3 INTEGER,Setting4 INTEGER,"
    "Setting5 INTEGER,Setting6 INTEGER,Setting7 INTEGER,Setting8 INTEGER,Setting9 INTEGER)",
    kCreateParentalRatings,
};

// Run after kCreateTables, since an index needs its table. Devices1 serves the lookup by IP
// address.
constexpr const char* kCreateIndexes[] = {
    "CREATE INDEX IF NOT EXISTS Devices1 ON Devices (IPAddress)",
    "CREATE INDEX IF NOT EXISTS Devices2 ON Devices (MACAddress)",
    "CREATE INDEX IF NOT EXISTS Devices3 ON Devices (DeviceUUID)",
};

// Levels 1 to 7, from the mildest rating to the two free ones. Nothing in the table keeps a level
// unique, so these rows may be inserted only once per file, right after the table is made.
constexpr const char* kParentalRatingRows[] = {
    "INSERT INTO ParentalRatings (RatingName, RatingValue) VALUES ('G', 1);",
    "INSERT INTO ParentalRatings (RatingName, RatingValue) VALUES ('PG', 2);",
    "INSERT INTO ParentalRatings (RatingName, RatingValue) VALUES ('PG-13', 3);",
    "INSERT INTO ParentalRatings (RatingName, RatingValue) VALUES ('R', 4);",
    "INSERT INTO ParentalRatings (RatingName, RatingValue) VALUES ('NC-17', 5);",
    "INSERT INTO ParentalRatings (RatingName, RatingValue) VALUES ('CUSTOM1', 6);",
    "INSERT INTO ParentalRatings (RatingName, RatingValue) VALUES ('CUSTOM2', 7);",
};

// Where the encoder program lies on Debian; the user moves it in the folder options.
constexpr const char* kDefaultTranscodersFolder = "/usr/bin/";

bool InsertConfigRow(sqlite3* db) {
    // One parameter for each of the 18 columns of Config, in table order. Only 1 to 13 are bound:
    // SQLite takes an unbound parameter as NULL, so TheMovieDBLanguage, ShowPlayCounter, the two
    // transcoding hours and ThumbnailSize start without a value.
    tsm::db::Statement insert(db,
                              "INSERT INTO Config VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, "
                              "?15, ?16, ?17, ?18)");
    // A new file carries the current version from the start, so no upgrade step has to run on it.
    // The schema above must therefore already contain whatever the steps add.
    return insert.BindInt(1, CDBConfig::kVersion)
        .BindInt(2, 0)
        .BindText(3, "Tesmarin Media")
        .BindInt(4, 53180)
        .BindInt(5, 80)
        .BindInt(6, 0)
        .BindInt(7, 1)
        .BindInt(8, 0)
        .BindInt(9, 0)
        .BindInt(10, 30)
        .BindInt(11, 1)
        .BindInt(12, 0)
        .BindInt(13, 2)
        .StepDone();
}

bool InsertFoldersRow(sqlite3* db) {
    const std::string dataFolder = CDBConfig::GetDBPath();
    // GetDBPath ends in "/", so the folder name can follow directly.
    const std::string transcodingFolder = dataFolder + "Tesmarin_Transcoding";
    int error = 0;
    // A folder that cannot be created is only logged: the row is written all the same, and the
    // file stays usable with the path in it.
    if (!tsm::os::CreateFolderLevels(transcodingFolder, &error))
        DB_LOG(SEVERE, "CDBConfig::CreateDatabase", "SHCreateDirectoryEx failed: %s - %ld", transcodingFolder.c_str(),
               static_cast<long>(error));
    // Parameters 3 and 4, the artwork and subtitles folders, are left unbound and so become NULL
    // until the user sets them.
    tsm::db::Statement insert(db, "INSERT INTO Folders VALUES(?1, ?2, ?3, ?4, ?5)");
    return insert.BindText(1, dataFolder)
        .BindText(2, transcodingFolder)
        .BindText(5, kDefaultTranscodersFolder)
        .StepDone();
}

bool InsertUpdateFolderSettingsRow(sqlite3* db) {
    tsm::db::Statement insert(db, "INSERT INTO UpdateFolderSettings VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    // The state an upgraded file reaches as well: steps 106 and 111 set Setting6 to Setting8 to 1,
    // and 38 is 2 + 4 + 32, the bits that steps 117, 120 and 126 add to Setting9.
    const int values[] = {1, 1, 0, 0, 0, 1, 1, 1, 38};
    // Parameters count from 1, the array from 0. The 9 must stay equal to the number of values and
    // columns.
    for (int i = 0; i < 9; ++i) insert.BindInt(i + 1, values[i]);
    return insert.StepDone();
}

// Ors a bit into Setting9 as the steps 117, 120 and 126 do; neither statement's
// result decides the step.
void AddSetting9Bit(tsm::db::UpgradeStep& step, int bit) {
    // Stays 0 when there is no row, so the bit is then the whole value.
    int value = 0;
    {
        // Closed by the block before the same table is written.
        tsm::db::Statement read(step.Connection(), "SELECT Setting9 FROM UpdateFolderSettings");
        if (read.StepRow()) value = read.Int(0);
    }
    tsm::db::Statement write(step.Connection(), "UPDATE UpdateFolderSettings SET Setting9=?1");
    // Or-ing keeps the bits set earlier and changes nothing if the bit is already there. Starting
    // from 0, the three steps give 2, then 6, then 38.
    write.BindInt(1, value | bit).Step();
}

}  // namespace

bool CDBConfig::CreateDatabase() {
    if (!tsm::db::SetNewFilePragmas(m_DB)) return false;
    // False means that another connection has built the schema in the meantime. Setting m_Existed
    // and answering true sends OpenDatabase on to the version check, as for any older file,
    // instead of discarding a file that is in use.
    if (!tsm::db::BeginCreation(m_DB)) {
        m_Existed = true;
        return true;
    }
    // Tables come before the rows and indexes that need them, and the commit comes last, so no
    // other connection sees a half-built schema. The first failure ends the chain without a
    // commit, and OpenDatabase then discards the new file.
    return tsm::db::ExecuteAll(m_DB, kCreateTables) && InsertConfigRow(m_DB) && InsertFoldersRow(m_DB) &&
           InsertUpdateFolderSettingsRow(m_DB) && tsm::db::ExecuteAll(m_DB, kCreateIndexes) &&
           tsm::db::ExecuteAll(m_DB, kParentalRatingRows) && tsm::db::CommitCreation(m_DB);
}

bool CDBConfig::CheckVersion() {
    // The helper decides which steps are due and calls back for each; what a step does is defined
    // in RunUpgradeStep alone.
    return tsm::db::CheckVersionAndUpgrade(m_DB, kVersion, "CDBConfig::CheckVersion",
                                           [this](int version) { return RunUpgradeStep(version); });
}

bool CDBConfig::RunUpgradeStep(int version) {
    tsm::db::UpgradeStep step(m_DB, version, "CDBConfig::CheckVersion");
    // ADD COLUMN puts a column at the end of its table, so the steps, taken by rising version,
    // must add columns in the order of kCreateTables. ReadDevice and the inserts without a column
    // list go by position and would otherwise mix up fields. The order of the labels here has no
    // effect. A new step also needs a higher kVersion, now one above the last label, and the same
    // column in kCreateTables.
    switch (version) {
        case 138:
            // A failure here ends the check without the failure line.
            if (!step.Execute(kCreateParentalRatings) || !tsm::db::ExecuteAll(m_DB, kParentalRatingRows)) {
                step.Fail();
                return step.Finish(true);
            }
            break;
        case 100:
            step.Run("ALTER TABLE Config ADD COLUMN AllowConnection");
            // An added column is NULL in existing rows. Where that would not do, an UPDATE gives
            // the value a new file starts with; DefaultParental below is left NULL.
            step.Run("UPDATE Config SET AllowConnection=1");
            step.Run("ALTER TABLE Config ADD COLUMN DefaultParental");
            break;
        case 101:
            step.Run("ALTER TABLE Config ADD COLUMN UseOnlyMAC");
            step.Run("ALTER TABLE Devices ADD COLUMN DisableManufacturerExtensions");
            break;
        case 103:
            step.Run("ALTER TABLE Devices ADD COLUMN MaximumBitrate");
            break;
        case 105:
            step.Run("ALTER TABLE Devices ADD COLUMN AltRatingEnabled");
            step.Run("ALTER TABLE Devices ADD COLUMN AltRating");
            step.Run("ALTER TABLE Devices ADD COLUMN AltRatingStart");
            step.Run("ALTER TABLE Devices ADD COLUMN AltRatingEnd");
            // Left NULL, unlike Setting6 and Setting7 in the next step.
            step.Run("ALTER TABLE UpdateFolderSettings ADD COLUMN Setting5");
            break;
        case 106:
            step.Run("ALTER TABLE UpdateFolderSettings ADD COLUMN Setting6");
            step.Run("ALTER TABLE UpdateFolderSettings ADD COLUMN Setting7");
            // Both switches start as on, as in a new file.
            step.Run("UPDATE UpdateFolderSettings SET Setting6=1, Setting7=1");
            break;
        case 109:
            step.Run("ALTER TABLE Devices ADD COLUMN ActionsMask");
            break;
        case 110:
            step.Run("ALTER TABLE Config ADD COLUMN PlayCountPercent");
            // The same 30 percent that InsertConfigRow writes.
            step.Run("UPDATE Config SET PlayCountPercent=30");
            break;
        case 111:
            step.Run("ALTER TABLE Devices ADD COLUMN SubtitlesLanguage");
            step.Run("ALTER TABLE Devices ADD COLUMN SubtitlesBurn");
            step.Run("ALTER TABLE Devices ADD COLUMN SubtitlesFont");
            step.Run("ALTER TABLE Devices ADD COLUMN SubtitlesSize");
            step.Run("ALTER TABLE Devices ADD COLUMN SubtitlesColor");
            step.Run("ALTER TABLE UpdateFolderSettings ADD COLUMN Setting8");
            step.Run("UPDATE UpdateFolderSettings SET Setting8=1");
            break;
        case 112:
            // Added without a value; steps 117, 120 and 126 later put in their bits one at a time.
            step.Run("ALTER TABLE UpdateFolderSettings ADD COLUMN Setting9");
            break;
        case 113:
            step.Run("ALTER TABLE Config ADD COLUMN UpdateFoldersWhileStreaming");
            step.Run("UPDATE Config SET UpdateFoldersWhileStreaming=1");
            break;
        case 115:
            step.Run("ALTER TABLE Devices ADD COLUMN SubtitlesEncoding");
            break;
        case 117:
            // Bit 2 of the 38 that a new file has; the other two follow in steps 120 and 126.
            AddSetting9Bit(step, 2);
            break;
        case 120:
            AddSetting9Bit(step, 4);
            break;
        case 121:
            step.Run("ALTER TABLE Devices ADD COLUMN ImagePlaybackInterval");
            // Renderers already in the file would otherwise have NULL here. Those added later
            // bring their own value through AddDevice.
            step.Run("UPDATE Devices SET ImagePlaybackInterval=8000", false);
            break;
        case 122:
            step.Run("ALTER TABLE Devices ADD COLUMN StaticDevice");
            // Marks every renderer known at the time of the upgrade; later ones get the value in
            // their record.
            step.Run("UPDATE Devices SET StaticDevice=1", false);
            break;
        case 123:
            step.Run("ALTER TABLE Config ADD COLUMN DefaultCodepage");
            // Upgraded files start with 65001, while InsertConfigRow gives a new file 0.
            step.Run("UPDATE Config SET DefaultCodepage=65001", false);
            break;
        case 125:
            // The engine must come before the language, as in the CREATE TABLE text, since
            // InsertConfigRow fills Config by position.
            step.Run("ALTER TABLE Config ADD COLUMN DefaultOnlineVideoEngine");
            step.Run("ALTER TABLE Config ADD COLUMN TheMovieDBLanguage");
            break;
        case 126:
            AddSetting9Bit(step, 32);
            break;
        case 128:
            step.Run("ALTER TABLE Devices ADD COLUMN MaximumWidth");
            step.Run("ALTER TABLE Devices ADD COLUMN MaximumHeight");
            break;
        // The braces limit the scope of `show`: without them the later labels would jump past its
        // initialisation, which C++ does not allow. They also end the statement before the step is
        // finished.
        case 129: {
            step.Run("ALTER TABLE Config ADD COLUMN ShowPlayCounter");
            tsm::db::Statement show(m_DB, "UPDATE Config SET ShowPlayCounter=?1");
            // Run outside `step`, with its result ignored, so a failure here does not fail the
            // upgrade.
            show.BindInt(1, 1).Step();
            break;
        }
        case 135:
            step.Run("ALTER TABLE Devices ADD COLUMN SubtitlesScale");
            // Rows from before this column get 100 instead of NULL.
            step.Run("UPDATE Devices SET SubtitlesScale=100", false);
            break;
        case 136:
            step.Run("ALTER TABLE Config ADD COLUMN TranscodingHoursFrom");
            step.Run("ALTER TABLE Config ADD COLUMN TranscodingHoursTo");
            break;
        case 137:
            // Stays NULL for existing renderers, so GetAutoTranscodeDevices leaves them out until
            // the setting is saved.
            step.Run("ALTER TABLE Devices ADD COLUMN AutoTranscode");
            break;
        case 139:
            // These three become positions 36 to 38 in ReadDevice, so their order matters.
            step.Run("ALTER TABLE Devices ADD COLUMN BlockEnabled");
            step.Run("ALTER TABLE Devices ADD COLUMN BlockStart");
            step.Run("ALTER TABLE Devices ADD COLUMN BlockEnd");
            break;
        case 141:
            // The last column of Devices, position 39 in ReadDevice and the last value bound by
            // BindTableTail.
            step.Run("ALTER TABLE Devices ADD COLUMN Advanced");
            break;
        case 142:
            // The eighteenth and last column of Config, left NULL as in a new file.
            step.Run("ALTER TABLE Config ADD COLUMN ThumbnailSize");
            break;
        // Versions such as 102, 104 and 140 have no changes to this file's tables but still have
        // to pass through Finish.
        default:  // a step that only moves the version on
            break;
    }
    // Every case but a failed 138 ends here, so the outcome of its Run calls is judged in one
    // place.
    return step.Finish();
}
