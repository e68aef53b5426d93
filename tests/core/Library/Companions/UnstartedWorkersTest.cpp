#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Main/DBFuncsSubtitles.h"
#include "core/Library/Companions/CompanionTestSupport.h"
#include "core/Library/Companions/FileCompanionSteps.h"
#include "core/Library/Companions/ThreadProcessSubtitlesEmbedded.h"
#include "core/Library/Companions/ThreadProcessSubtitlesExternal.h"
#include "core/Library/Intake/ThreadAddFolder.h"
#include "core/Library/Intake/ThreadExternalPlaylist.h"
#include "core/Library/Intake/ThreadWatchFoldersLiveFolder.h"

namespace {

class UnstartedWorkersTest : public tsm::test::CompanionTest {};

// The short-lived workers release the database connections of the thread they ran
// on when they end. One whose thread could not be made is deleted by its creator (a
// file worker, a folder walk, the file queue, the desktop's window), which goes on
// with the connections it holds: they must still be its own afterwards.
TEST_F(UnstartedWorkersTest, AWorkerDeletedWithoutHavingRunLeavesItsCreatorsConnections) {
    CThreadProcessFiles queue(true, nullptr, nullptr);  // the registry the workers enter; never started
    const std::string folder = MakeDir("walked");
    const struct {
        const char* worker;
        std::function<CDetachedThread*()> make;
    } cases[] = {
        {"file worker",
         [&] {
             return new CThreadProcessFile(true, 1, 3, &queue, false, CDBUpdateFolderSettings(), nullptr, nullptr);
         }},
        {"folder walk",
         [&] {
             return new CThreadAddFolder(folder, ".mp3;", 1, true, false, &queue, nullptr, nullptr, nullptr, true,
                                         CDBUpdateFolderSettings(), true);
         }},
        {"live folder", [&] { return new CThreadWatchFoldersLiveFolder(true, 1, &queue, nullptr, nullptr, nullptr); }},
        {"playlist import",
         [&] {
             return new CThreadExternalPlaylist(folder + "/list.m3u", 1, true, &queue, nullptr, nullptr, nullptr, true,
                                                CDBUpdateFolderSettings(), 65001);
         }},
        {"embedded subtitles", [&] { return new CThreadProcessSubtitlesEmbedded(true, 1, folder + "/film.mkv"); }},
        {"external subtitles",
         [&] { return new CThreadProcessSubtitlesExternal(true, 1, 1, folder + "/film.srt", nullptr); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.worker);
        // Each connection inside a transaction: one that is released is closed, so a
        // later look cannot be handed the same connection back.
        sqlite3* const connections[] = {CDB::GetDB(true)->GetConnection(), CDBHelper::GetDB(true)->GetConnection(),
                                        CDBConfig::GetDB(true, false)->GetConnection()};
        for (sqlite3* connection : connections)
            ASSERT_EQ(sqlite3_exec(connection, "BEGIN", nullptr, nullptr, nullptr), 0);

        delete c.make();

        const char* names[] = {"library", "helper", "configuration"};
        sqlite3* const after[] = {CDB::GetDB(true)->GetConnection(), CDBHelper::GetDB(true)->GetConnection(),
                                  CDBConfig::GetDB(true, false)->GetConnection()};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(sqlite3_get_autocommit(after[i]), 0)
                << "the creator's " << names[i] << " connection was released";
            sqlite3_exec(after[i], "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
}

// A subtitle thread outlives the file worker that started it, and the program's stop
// closes every thread's connections after the file queue and its steps have ended:
// the steps' end must not leave one running.
TEST_F(UnstartedWorkersTest, TheStepsEndOnlyOnceNoSubtitleThreadRuns) {
    auto steps = std::make_unique<CFileCompanionSteps>(true);
    Write("film.srt", tsm::test::LongSrt("Hello"));
    const long long fileID = AddFile(media.File("film.mkv"), 11);
    // The library held by another writer: a thread that has converted waits to store.
    ASSERT_EQ(sqlite3_exec(db->GetConnection(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    auto pending = std::make_shared<CSubtitlesPending>();
    auto* thread = new CThreadProcessSubtitlesExternal(true, fileID, 1, media.File("film.srt"), pending);
    ASSERT_EQ(thread->Start(), 0);

    std::atomic<bool> ended{false};
    int runningAtEnd = -1;
    std::thread stopper([&] {
        steps.reset();
        runningAtEnd = pending->Size();
        ended = true;
    });
    // Either the end returns while the thread still waits for the library, or it
    // waits for the thread, which can store once the library is free.
    tsm::test::WaitUntil([&] { return ended.load(); }, 3000);
    sqlite3_exec(db->GetConnection(), "ROLLBACK", nullptr, nullptr, nullptr);
    stopper.join();
    EXPECT_EQ(runningAtEnd, 0) << "a subtitle thread still ran when the steps had ended";
    EXPECT_TRUE(pending->WaitEmpty(60000));
}

}  // namespace
