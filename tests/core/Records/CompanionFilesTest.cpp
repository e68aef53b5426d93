// A folder's listing is kept between the files that ask for it, and never
// outlives a change of the folder; lookups in it ignore case.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/Records/DBFuncsCompanionFiles.h"
#include "support/TempDir.h"

namespace {

// Writes a listing as one string in its own order, with a slash after each folder; an empty
// listing gives an empty string.
std::string Names(const std::string& folder) {
    std::string names;
    for (const CCompanionEntry& entry : CDBFuncsCompanionFiles::ListCompanionFolder(folder))
        names += (names.empty() ? "" : ",") + entry.name + (entry.isDirectory ? "/" : "");
    return names;
}

// Long enough for a listing of the folder to be kept.
void LetSettle() { std::this_thread::sleep_for(std::chrono::milliseconds(3100)); }

TEST(CompanionFiles, AKeptListingNeverOutlivesAChangeOfItsFolder) {
    tsm::test::TempDir dir;
    const std::string folder = dir.File("films");
    std::filesystem::create_directories(folder + "/Subs");
    std::ofstream(folder + "/b.srt") << "x";
    std::ofstream(folder + "/A.nfo") << "x";
    // The order ignores case: in plain byte order "Subs" would come before "b.srt".
    EXPECT_EQ(Names(folder), "A.nfo,b.srt,Subs/");
    LetSettle();
    EXPECT_EQ(Names(folder), "A.nfo,b.srt,Subs/");  // kept from here on
    EXPECT_EQ(Names(folder), "A.nfo,b.srt,Subs/");

    // Creating a file changes the folder's modification time, so the kept listing must be dropped
    // at once, with no settling time.
    std::ofstream(folder + "/c.jpg") << "x";
    EXPECT_EQ(Names(folder), "A.nfo,b.srt,c.jpg,Subs/");
    LetSettle();
    // The new listing has settled by now, so the removal below is tested against a kept one.
    EXPECT_EQ(Names(folder), "A.nfo,b.srt,c.jpg,Subs/");

    // Removed, and the folder's time set back to what it was: its change time still moved.
    struct stat before;
    ASSERT_EQ(::stat(folder.c_str(), &before), 0);
    std::filesystem::remove(folder + "/b.srt");
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    // Restores the access and modification times. The system sets the change time itself at this
    // call, and no program can put it back this way.
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
    EXPECT_EQ(Names(folder), "A.nfo,c.jpg,Subs/");
}

TEST(CompanionFiles, LinksAreFollowedAndTheirFolderNeverKept) {
    tsm::test::TempDir dir;
    const std::string folder = dir.File("films");
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(dir.File("target"));
    std::filesystem::create_symlink(dir.File("target"), folder + "/cover");
    // Waits until a folder without links would have its listing kept.
    LetSettle();
    EXPECT_EQ(Names(folder), "cover/");
    // The link's target becomes a file; the folder holding the link does not change.
    std::filesystem::remove(dir.File("target"));
    std::ofstream(dir.File("target")) << "x";
    // A kept listing would still show the slash of the former folder.
    EXPECT_EQ(Names(folder), "cover");
}

TEST(CompanionFiles, LookupsIgnoreCaseAndTakeTheFirstInListingOrder) {
    tsm::test::TempDir dir;
    const std::string folder = dir.Path();
    // Several names differ only in case, so the test needs a file system that tells them apart.
    // One name holds pattern characters.
    for (const char* name :
         {"film.srt", "Film.en.srt", "FILM.SRT", "film2.srt", "filmx.txt", "[a]*.srt", "cover.JPG", "zz.srt", "subs"})
        std::ofstream(folder + name) << "x";
    std::filesystem::create_directory(folder + "Subs");
    const CCompanionListing listing = CDBFuncsCompanionFiles::ListCompanionFolder(folder);
    // Names equal but for case follow byte order, capitals first: "FILM.SRT" before "film.srt" and
    // "Subs" before "subs".
    ASSERT_EQ(Names(folder), "[a]*.srt,cover.JPG,Film.en.srt,FILM.SRT,film.srt,film2.srt,filmx.txt,Subs/,subs,zz.srt");

    const auto matched = [&](std::string_view prefix, std::string_view suffix) {
        std::string names;
        for (const std::string& path : CDBFuncsCompanionFiles::MatchCompanionFiles(folder, listing, prefix, suffix))
            names += (names.empty() ? "" : ",") + path.substr(folder.size());
        return names;
    };
    // No file is spelled exactly like this, so the first match in listing order wins.
    EXPECT_EQ(CDBFuncsCompanionFiles::FindCompanionFile(folder, listing, "Film.srt"), folder + "FILM.SRT");
    EXPECT_EQ(CDBFuncsCompanionFiles::FindCompanionFile(folder, listing, "cover.jpg"), folder + "cover.JPG");
    // The folder "Subs" comes first in the listing but is passed over, because only files are
    // wanted here; the next lookup wants only folders.
    EXPECT_EQ(CDBFuncsCompanionFiles::FindCompanionFile(folder, listing, "SUBS"), folder + "subs");
    EXPECT_EQ(CDBFuncsCompanionFiles::FindCompanionFolder(folder, listing, "subs"), folder + "Subs");
    // The whole name has to match, a beginning is not enough.
    EXPECT_EQ(CDBFuncsCompanionFiles::FindCompanionFile(folder, listing, "film"), "");
    EXPECT_EQ(CDBFuncsCompanionFiles::FindCompanionFile(folder, listing, "zzz.srt"), "");
    EXPECT_EQ(matched("film", ".srt"), "Film.en.srt,FILM.SRT,film.srt,film2.srt");
    // Prefix and suffix need 5 + 4 = 9 characters; "film.srt" has 8, "Film.en.srt" has 11.
    EXPECT_EQ(matched("FILM.", ".SRT"), "Film.en.srt") << "prefix and suffix may not overlap";
    // The prefix is taken literally; as a pattern, "[a]" would stand for a single letter.
    EXPECT_EQ(matched("[a]", ".srt"), "[a]*.srt");
    EXPECT_EQ(matched("", ".srt"), "[a]*.srt,Film.en.srt,FILM.SRT,film.srt,film2.srt,zz.srt");
    // The prefix is one character longer than "zz.srt", so the comparison must not run past the
    // end of the name.
    EXPECT_EQ(matched("zz.srtx", ""), "");
    // A folder that does not exist gives a listing in which nothing is found, and no error.
    EXPECT_EQ(CDBFuncsCompanionFiles::FindCompanionFile(
                  folder + "none/", CDBFuncsCompanionFiles::ListCompanionFolder(folder + "none/"), "a"),
              "");
}

}  // namespace
