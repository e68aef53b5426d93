// Companion files of library files: links stored as given, read back, and removed
// by exact path or exact prefix.
#include "core/Database/Main/DBMainTestSupport.h"

namespace {

class DBExternalTest : public tsm::test::MainDBTest {
protected:
    // The inner query orders by ROWID so the paths are joined in the order they were added.
    // coalesce is needed because group_concat over no rows yields NULL.
    std::string Paths(long long fileID) const {
        return Text(
            "SELECT coalesce(group_concat(ExternalPath, ','), '') FROM (SELECT ExternalPath FROM "
            "ExternalFilesToFiles WHERE FileID=" +
            std::to_string(fileID) + " ORDER BY ROWID)");
    }
};

TEST_F(DBExternalTest, LinksAreStoredAsGivenAndReadBack) {
    db->AddExternalFile(1, 1, "/v/film.srt");
    // The same link twice gives two rows, since nothing merges repeats.
    db->AddExternalFile(1, 1, "/v/film.srt");
    db->AddExternalFile(1, 32, "/v/VTS_01_0.IFO");
    db->AddExternalFile(2, 16, "/v/other.mta");

    std::list<std::unique_ptr<CDBExternalFile>> files;
    files.push_back(std::make_unique<CDBExternalFile>());
    files.push_back(std::make_unique<CDBExternalFile>());
    // Two entries were in the list already and file 1 has three links, hence 5; the link of file 2
    // is not among them.
    EXPECT_EQ(db->GetExternalFiles(1, files), 5) << "appended to what the list held";
    EXPECT_EQ(files.back()->ExternalType, 32);
    EXPECT_EQ(files.back()->ExternalPath, "/v/VTS_01_0.IFO");

    std::string path;
    db->GetExternalFile(1, 16, path);
    EXPECT_EQ(path, "") << "no link of that type leaves the output alone";
    db->GetExternalFile(1, 32, path);
    EXPECT_EQ(path, "/v/VTS_01_0.IFO");

    // Paths are identities on Linux: another case is another file.
    db->DeleteExternalFile(1, "/v/FILM.SRT");
    EXPECT_EQ(Paths(1), "/v/film.srt,/v/film.srt,/v/VTS_01_0.IFO");
    db->DeleteExternalFile(1, "/v/film.srt");
    // One call removes both copies of the repeated link.
    EXPECT_EQ(Paths(1), "/v/VTS_01_0.IFO");
    EXPECT_EQ(Paths(2), "/v/other.mta");
}

TEST_F(DBExternalTest, APrefixRemovesExactlyThePathsThatStartWithIt) {
    for (const char* path : {"/v/Film.srt", "/v/Film.en.srt", "/v/Film 2.srt", "/v/film.srt", "/v/Fil.srt",
                             "/v/Don't.srt", "/v/Don't stop.srt", "/v/50%_off.srt", "/v/50X-off.srt", "/v/50%Xoff.srt"})
        db->AddExternalFile(3, 1, path);
    db->AddExternalFile(4, 1, "/v/Film.srt");

    db->DeleteExternalFilesByPrefix(3, "/v/Film");
    // "/v/Film" takes "Film.srt", "Film.en.srt" and "Film 2.srt" with it. "film.srt" differs in
    // case, and "Fil.srt" is shorter than the prefix.
    EXPECT_EQ(Paths(3),
              "/v/film.srt,/v/Fil.srt,/v/Don't.srt,/v/Don't stop.srt,/v/50%_off.srt,/v/50X-off.srt,"
              "/v/50%Xoff.srt");
    db->DeleteExternalFilesByPrefix(3, "/v/Don't");
    // Read as a pattern, "50%_" would also match "50X-off.srt" and "50%Xoff.srt"; read literally,
    // it matches only "50%_off.srt".
    db->DeleteExternalFilesByPrefix(3, "/v/50%_");
    EXPECT_EQ(Paths(3), "/v/film.srt,/v/Fil.srt,/v/50X-off.srt,/v/50%Xoff.srt") << "% and _ are plain characters";
    EXPECT_EQ(Paths(4), "/v/Film.srt") << "only the given file's links";
}

}  // namespace
