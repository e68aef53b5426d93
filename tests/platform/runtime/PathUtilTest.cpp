/*
 * Checks the path helpers in two ways: as pure string work on tables of paths, and against real
 * file system entries in a temporary folder. The string helpers that change a path do so in place,
 * so the tests hand them a fresh copy for every step.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/runtime/PathUtil.h"
#include "support/TempDir.h"

using namespace tsm::path;

namespace {

// The edge cases carry the rules. An index of -1 means no file name, as after a trailing slash. A
// dot in a folder name starts no extension, so my.folder/README has none, while .hidden is all
// extension and removing it leaves "/media/".
TEST(PathUtil, PathPartsTable) {
    struct Case {
        std::string path;
        int nameIndex;
        std::string extension, withoutExtension, name, folder;
    };
    const std::vector<Case> cases = {
        {"/media/movies/Film.2010.mkv", 14, ".mkv", "/media/movies/Film.2010", "Film.2010.mkv", "/media/movies"},
        {"/media/movies/", -1, "", "/media/movies/", "", "/media/movies"},
        {"/media/my.folder/README", 17, "", "/media/my.folder/README", "README", "/media/my.folder"},
        {"/file.mp3", 1, ".mp3", "/file", "file.mp3", "/"},
        {"file.mp3", 0, ".mp3", "file", "file.mp3", ""},
        {"/media/.hidden", 7, ".hidden", "/media/", ".hidden", "/media"},
        {"/media/name.", 7, ".", "/media/name", "name.", "/media"},
        {"/", -1, "", "/", "", "/"},
        {"", -1, "", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileNameIndex(c.path), c.nameIndex) << c.path;
        EXPECT_EQ(Extension(c.path), c.extension) << c.path;
        std::string path = c.path;
        RemoveExtension(path);
        EXPECT_EQ(path, c.withoutExtension) << c.path;
        path = c.path;
        StripPath(path);
        EXPECT_EQ(path, c.name) << c.path;
        path = c.path;
        // The result tells whether the path changed: "/" and the empty path stay as they are and
        // give false, while "file.mp3" becomes empty and gives true.
        const bool removed = RemoveFileSpec(path);
        EXPECT_EQ(removed, c.folder != c.path) << c.path;
        EXPECT_EQ(path, c.folder) << c.path;
    }
}

// Surplus slashes at the joint are dropped on both sides. An empty path gets no slash, since that
// would turn a relative name into an absolute one.
TEST(PathUtil, AppendPutsExactlyOneSlashBetween) {
    struct Case {
        std::string path, more, expected;
    };
    const std::vector<Case> cases = {
        {"/media", "a.mkv", "/media/a.mkv"},
        {"/media/", "a.mkv", "/media/a.mkv"},
        {"/media", "/a.mkv", "/media/a.mkv"},
        {"/media//", "//sub/a.mkv", "/media/sub/a.mkv"},
        {"/", "a.mkv", "/a.mkv"},
        {"", "a.mkv", "a.mkv"},
        {"/media", "", "/media"},
        {"/media", "/", "/media"},
    };
    for (const Case& c : cases) {
        std::string path = c.path;
        Append(path, c.more);
        EXPECT_EQ(path, c.expected) << c.path << " + " << c.more;
    }
    std::string folder = "/data";
    AddTrailingSlash(folder);
    // The second call must change nothing, as the slash is already there.
    AddTrailingSlash(folder);
    EXPECT_EQ(folder, "/data/");
    std::string empty;
    AddTrailingSlash(empty);
    EXPECT_EQ(empty, "");
}

TEST(PathUtil, OnlyRegularFilesAreFiles) {
    tsm::test::TempDir dir;
    std::ofstream(dir.File("movie.mkv")) << "x";
    // Named like a film on purpose: the kind of entry decides, not the extension.
    ASSERT_EQ(::mkfifo(dir.File("pipe.mkv").c_str(), 0600), 0);
    ASSERT_EQ(::symlink(dir.File("movie.mkv").c_str(), dir.File("link.mkv").c_str()), 0);
    // Links are judged by what they point to, so this one is refused while the link to movie.mkv
    // is accepted.
    ASSERT_EQ(::symlink(dir.File("pipe.mkv").c_str(), dir.File("pipelink.mkv").c_str()), 0);
    int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const std::string socketPath = dir.File("sock");
    // Strictly less, so that one byte of sun_path is left for the terminator. The copy below
    // writes none; it comes from the zeroed address.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    // Binding is what creates the socket's entry in the folder.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    EXPECT_TRUE(IsRegularFile(dir.File("movie.mkv")));
    EXPECT_TRUE(IsRegularFile(dir.File("link.mkv")));
    EXPECT_FALSE(IsRegularFile(dir.File("pipe.mkv")));
    EXPECT_FALSE(IsRegularFile(dir.File("pipelink.mkv")));
    EXPECT_FALSE(IsRegularFile(socketPath));
    EXPECT_FALSE(IsRegularFile(dir.Path()));
    EXPECT_FALSE(IsRegularFile(dir.File("missing.mkv")));
    EXPECT_FALSE(IsRegularFile("/dev/null"));
    ::close(sock);
}

}  // namespace
