/*
 * Exercises state and lists that the whole process shares: the random order kept per folder, the
 * registered message numbers with their post handler, and the media extension lists. It also
 * checks a path lookup that can take the found record out of the caller's list. The seeds and the
 * handler outlive a single test, so the tests clear the seeds before using them and take the
 * handler away afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <vector>

#include "common/RegisteredMessages.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Records/DBFuncsRandomOrder.h"
#include "core/Records/DBItemFile.h"

namespace {

TEST(RandomOrderTest, NeverBrowsedIsOneAndTheOrderHoldsForTwentySeconds) {
    CDBFuncsRandomOrder::ClearRandomSeeds();
    EXPECT_EQ(CDBFuncsRandomOrder::GetRandomSeed(7), 1);
    EXPECT_FALSE(CDBFuncsRandomOrder::RefreshRandomSeed(7, 1000));  // first listing only notes the time
    EXPECT_EQ(CDBFuncsRandomOrder::GetRandomSeed(7), 1);
    EXPECT_FALSE(CDBFuncsRandomOrder::RefreshRandomSeed(7, 21000));  // exactly 20 s: same order
    // The time counts from the first listing: 21001 - 1000 = 20001 ms, just past the limit. Had
    // the refused call at 21000 renewed the time, only 1 ms would have passed and nothing would be
    // drawn.
    EXPECT_TRUE(CDBFuncsRandomOrder::RefreshRandomSeed(7, 21001));
    long long drawn = CDBFuncsRandomOrder::GetRandomSeed(7);
    EXPECT_GE(drawn, 0);
    EXPECT_LT(drawn, 100343);
    // The draw restarts the interval: 30000 - 21001 = 8999 ms is within it, while 29000 ms since
    // the first listing would not be.
    EXPECT_FALSE(CDBFuncsRandomOrder::RefreshRandomSeed(7, 30000));
    EXPECT_EQ(CDBFuncsRandomOrder::GetRandomSeed(7), drawn);
    EXPECT_EQ(CDBFuncsRandomOrder::GetRandomSeed(8), 1) << "folders have their own multipliers";
}

TEST(RandomOrderTest, ConcurrentBrowsesKeepTheMapsWhole) {
    CDBFuncsRandomOrder::ClearRandomSeeds();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 2000; ++i) {
                // All eight threads use the same 50 ids. Within one thread an id returns after 50
                // rounds, which is 1,500,000 ms later, so draws keep writing to the maps while
                // other threads read them.
                CDBFuncsRandomOrder::RefreshRandomSeed(i % 50, static_cast<uint64_t>(i) * 30000 + t);
                CDBFuncsRandomOrder::GetRandomSeed(i % 50);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (long long id = 0; id < 50; ++id) EXPECT_LT(CDBFuncsRandomOrder::GetRandomSeed(id), 100343);
}

TEST(RegisteredMessagesTest, OneNumberPerNameAndNoPostWithoutAWindow) {
    EXPECT_EQ(tsm::msg::RegisterMessage("TesmarinMediaServer_msgUpdateFolders"), msgUpdateFolders);
    EXPECT_NE(msgUpdateFolders, msgUpdateDevices);
    EXPECT_NE(msgUpdateDevices, msgWelcomeDialog);
    // Windows hands out registered window messages from 0xC000 upwards, and the numbers here keep
    // to that range.
    EXPECT_GE(msgUpdateFolders, 0xC000u);

    // Static, so that the handler can count without capturing anything.
    static int posted = 0;
    tsm::msg::SetPostHandler([](void*, unsigned) { ++posted; });
    tsm::msg::PostToWindow(nullptr, msgUpdateFolders);  // the server's null windows
    EXPECT_EQ(posted, 0);
    int window;
    tsm::msg::PostToWindow(&window, msgUpdateDevices);
    EXPECT_EQ(posted, 1);
    // Takes the counting handler away, so that posts from later tests do not reach it.
    tsm::msg::SetPostHandler(nullptr);
}

}  // namespace

TEST(MediaExtensionsTest, ListsHoldTheirCountsEachEntryDottedLowerAndTerminated) {
    // A reference, so the shared list itself is examined and not a copy.
    struct Case {
        const std::string& list;
        size_t entries;
    } cases[] = {{CDBFuncs::s_VideoExtensions, 36},
                 {CDBFuncs::s_AudioExtensions, 26},
                 {CDBFuncs::s_ImageExtensions, 78},
                 {CDBFuncs::s_PlaylistExtensions, 3}};
    for (const auto& c : cases) {
        // Every entry, the last one included, ends in a semicolon, so the number of semicolons is
        // the number of entries.
        EXPECT_EQ(std::count(c.list.begin(), c.list.end(), ';'), static_cast<long>(c.entries));
        EXPECT_EQ(c.list.back(), ';');
        EXPECT_EQ(c.list.front(), '.');
        EXPECT_EQ(c.list.find(";;"), std::string::npos);
        for (char ch : c.list) EXPECT_FALSE(ch >= 'A' && ch <= 'Z') << c.list;
    }
    // Searching with the closing semicolon matches whole endings only: ".m2t;" is not found inside
    // ".m2ts;", while ".m2t" would be.
    EXPECT_NE(CDBFuncs::s_VideoExtensions.find(".dvr-ms;"), std::string::npos);
    EXPECT_NE(CDBFuncs::s_AudioExtensions.find(".mp+;"), std::string::npos);
}

// The lists are stored in every disk folder's row and compared with what a folder
// holds, so each entry and its place are part of what the library keeps: a count
// alone lets one extension turn into another.
TEST(MediaExtensionsTest, ListsAreTheStoredTextsEntryForEntry) {
    EXPECT_EQ(CDBFuncs::s_VideoExtensions,
              ".3gp;.3g2;.amc;.asf;.avi;.divx;.dv;.dvr-ms;.f4v;.flv;.iso;.m2p;.m2t;.m2ts;.m2v;.m4v;.mkv;.mod;.mov;.mp4;"
              ".mpe;.mpeg;.mpg;.mts;.ogm;.rec;.rm;.rmvb;.tp;.trp;.ts;.vob;.vro;.webm;.wmv;.wtv;");
    EXPECT_EQ(CDBFuncs::s_AudioExtensions,
              ".aa3;.aac;.au;.ac3;.aif;.amr;.ape;.dts;.fla;.flac;.m4a;.m4b;.m4r;.mmf;.mp+;.mp2;.mp3;.mpc;.ogg;.oma;"
              ".shn;.tta;.wav;.wave;.wma;.wv;");
    EXPECT_EQ(CDBFuncs::s_ImageExtensions,
              ".3fr;.arw;.bay;.bmp;.bmq;.cine;.cr2;.crw;.cs1;.cut;.dc2;.dcr;.dds;.dng;.drf;.dsc;.erf;.exr;.fff;.g3;"
              ".gif;.hdr;.ia;.ico;.iff;.iiq;.j2k;.j2c;.jng;.jp2;.jpg;.jif;.jpeg;.jpe;.k25;.kc2;.kdc;.koa;.lbm;.mdc;"
              ".mef;.mng;.mos;.mpo;.mrw;.nef;.nrw;.orf;.pbm;.pcd;.pct;.pcx;.pef;.pfm;.pgm;.pict;.pic;.png;.ppm;.psd;"
              ".ptx;.pxn;.qtk;.raf;.ras;.raw;.rdc;.rw2;.rwz;.sgi;.sr2;.srf;.sti;.tga;.tif;.tiff;.wbmp;.x3f;");
    EXPECT_EQ(CDBFuncs::s_PlaylistExtensions, ".pls;.m3u;.wpl;");
}

TEST(FindItemByPathTest, ExactPathsOnlyAndRemoveTakesTheRecordOut) {
    CDBItemFileList files;
    for (auto [id, path] :
         {std::pair{1LL, "/m/Film.mkv"}, std::pair{2LL, "/m/film.mkv"}, std::pair{3LL, "/m/Film.mkv.srt"}}) {
        auto file = std::make_unique<CDBItemFile>();
        file->ID = id;
        file->Path = path;
        files.push_back(std::move(file));
    }
    // A list may hold empty places. The lookup has to step over this one, and it still counts in
    // the sizes below.
    files.push_back(nullptr);
    // The result is the ID of the match, or 0 when there is none. The last argument says whether
    // the match is also removed.
    EXPECT_EQ(CDBFuncs::FindItemByPath("/m/film.mkv", files, false), 2) << "case matters on Linux";
    EXPECT_EQ(CDBFuncs::FindItemByPath("/m/Film.mk", files, false), 0) << "a prefix is no match";
    EXPECT_EQ(CDBFuncs::FindItemByPath("/m/missing", files, true), 0);
    // Asking for removal without a match changes nothing: three records and the null make 4.
    EXPECT_EQ(files.size(), 4u);
    EXPECT_EQ(CDBFuncs::FindItemByPath("/m/Film.mkv", files, true), 1);
    EXPECT_EQ(files.size(), 3u);
    EXPECT_EQ(CDBFuncs::FindItemByPath("/m/Film.mkv", files, false), 0);
}
