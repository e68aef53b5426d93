#pragma once
// What the tests of library files share: a stand-in for the media analysis that
// answers from a table the test fills, recording queues of the file-processing
// and criteria threads, a library whose configuration lives in the test's own
// data folder, and media made by Debian's tools when a test wants real files.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DBCriteriaQueue.h"
#include "core/Database/Main/DBFileQueue.h"
#include "core/Database/Main/DBMainTestSupport.h"
#include "core/Records/DBQueueRecords.h"

// The media fixtures of the analysis tests (ffmpeg, dvdauthor), made once per build.
#include "core/Analysis/MediaFixtures.h"

namespace tsm::test {

// What the stand-in analysis reports for one file.
struct StubMedia {
    int type = 0;  // 0: the kind the extension was found in
    long long duration = 0;
    std::string container = "stub";
    std::vector<int> streams;  // stream types, in order; empty: one of the file's type
    std::string album;
    std::vector<std::string> artists;
    std::vector<std::string> genres;
    bool fail = false;
};

class StubAnalysis {
public:
    StubAnalysis() {
        CDB::SetFileAnalysis([this](CDB&, const std::string& path, int kind, bool readMetadata, CDBItemFile* file) {
            return Analyse(path, kind, readMetadata, file);
        });
    }
    ~StubAnalysis() { CDB::SetFileAnalysis(nullptr); }
    StubAnalysis(const StubAnalysis&) = delete;
    StubAnalysis& operator=(const StubAnalysis&) = delete;

    std::map<std::string, StubMedia> media;  // by path; others get the defaults

    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> guard(m_Lock);
        return m_Calls;
    }

private:
    bool Analyse(const std::string& path, int kind, bool readMetadata, CDBItemFile* file) {
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            m_Calls.push_back(std::to_string(kind) + (readMetadata ? " tags " : " ") + path);
        }
        auto found = media.find(path);
        const StubMedia item = found != media.end() ? found->second : StubMedia{};
        if (item.fail) return false;
        file->Type = item.type ? item.type : kind;
        file->Duration = item.duration;
        if (file->Container.empty()) file->Container = item.container;
        for (int streamType : item.streams.empty() ? std::vector<int>{file->Type} : item.streams) {
            auto stream = std::make_unique<CDBStream>();
            stream->Type = streamType;
            stream->Codec = "codec" + std::to_string(streamType);
            (streamType == 10   ? file->AudioStreams
             : streamType == 14 ? file->SubtitleStreams
                                : file->VideoStreams)
                .push_back(std::move(stream));
        }
        if (!readMetadata) return true;
        file->Album = item.album;
        const std::pair<const std::vector<std::string>*, CDBMetadataList*> lists[] = {{&item.artists, &file->Artists},
                                                                                      {&item.genres, &file->Genres}};
        for (const auto& [values, list] : lists)
            for (const std::string& value : *values) {
                auto entry = std::make_unique<CDBMetadata>();
                entry->Data = value;
                list->push_back(std::move(entry));
            }
        return true;
    }

    std::mutex m_Lock;
    std::vector<std::string> m_Calls;
};

class RecordingQueues : public CDBFileQueue, public CDBCriteriaQueue {
public:
    void AddFolder(long long, const std::string&, int, long long, int) override {}
    void AddItem(long long fileID, const std::string& path, int type, int subtype, long long duration, bool maintain,
                 const CDBUpdateFolderSettings& settings) override {
        files.push_back(std::to_string(fileID) + " " + path + " " + std::to_string(type) + " " +
                        std::to_string(subtype) + " " + std::to_string(duration) + (maintain ? " maintain" : ""));
        fileSettings.push_back(settings);
    }
    void AddItem(long long itemID, int itemType) override {
        criteria.push_back(std::to_string(itemID) + " " + std::to_string(itemType));
    }
    std::vector<std::string> files;
    std::vector<CDBUpdateFolderSettings> fileSettings;  // the switches each queued file carries
    std::vector<std::string> criteria;
};

// A new library whose configuration and helper files live in the test's data folder.
class FilesDBTest : public MainDBTest {
protected:
    void TearDown() override {
        MainDBTest::TearDown();
        CDBHelper::ReleaseDB(false);
        CDBConfig::ReleaseDB(false);
    }

    // A file of that many bytes on disk.
    std::string MakeFile(const std::string& relative, size_t size = 10) {
        const std::string path = media.File(relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << std::string(size, 'x');
        return path;
    }
    long long Add(const std::string& path, long long folderID = 0) {
        int type = -1;
        long long duration = -1;
        return db->AddFile(path, folderID, &queues, &queues, type, duration, CDBUpdateFolderSettings());
    }
    std::string Totals() const {
        return Text(
            "SELECT TotalVideos || ' ' || TotalMusic || ' ' || TotalPhotos || ' ' || TotalDuration || ' ' || "
            "TotalSize FROM Totals");
    }
    // The files linked to a folder, in link order.
    std::string FilesOf(long long folderID) const {
        return Text(
            "SELECT coalesce(group_concat(FileID, ','), '') FROM (SELECT FileID FROM FilesToFolders WHERE "
            "FolderID=" +
            std::to_string(folderID) + " ORDER BY ROWID)");
    }
    // The metadata texts linked to a file, as "type:text" in id order.
    std::string LinkedMetadata(long long fileID) const {
        return Text(
            "SELECT coalesce(group_concat(DataType || ':' || Data, ' '), '') FROM (SELECT DataType, Data FROM "
            "Metadata JOIN MetadataToFiles ON DataID=ID WHERE FileID=" +
            std::to_string(fileID) + " ORDER BY MetadataToFiles.ROWID)");
    }

    DataDirScope data;  // constructed before the library opens: the configuration goes in here
    TempDir media;
    RecordingQueues queues;
};

}  // namespace tsm::test
