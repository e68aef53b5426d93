// The settings file: groups and keys found ignoring case, comments and order kept
// when a value changes or a key is added, and the file replaced whole.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "platform/os/SettingsFile.h"
#include "support/TempDir.h"

namespace {

std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(SettingsFileTest, ReadsChangesAndKeepsTheRest) {
    tsm::test::TempDir dir;
    const std::string path = dir.File("a.conf");
    // Mixes a "\r\n" ending with "\n" ones and puts spaces around a key and its value. The saved
    // text below shows what happens to each: the "\r" is dropped, while the untouched Key line
    // keeps its spacing.
    std::ofstream(path) << "# services\r\n[One]\n  Key = some value = with equals \nEmpty=\n; note\n[Two]\nKey=2\n";
    tsm::os::SettingsFile file(path);
    ASSERT_TRUE(file.Load());
    // The first '=' ends the key, so later ones belong to the value.
    EXPECT_EQ(file.Get("one", "KEY"), "some value = with equals");
    EXPECT_TRUE(file.Has("One", "Empty"));
    // A key that is present but empty wins over the fallback.
    EXPECT_EQ(file.Get("One", "Empty", "fallback"), "");
    EXPECT_EQ(file.Get("Two", "Key"), "2");
    EXPECT_EQ(file.Get("Three", "Key", "fallback"), "fallback");
    EXPECT_FALSE(file.Has("One", "note"));

    // Three cases of Set: an existing value changes in place, a new key goes after its group's
    // last line, and a missing group is appended at the end.
    file.Set("Two", "Key", "3");
    file.Set("One", "Added", "x");
    file.Set("Three", "New", "y");
    ASSERT_TRUE(file.Save(0640));
    EXPECT_EQ(Read(path),
              "# services\n[One]\n  Key = some value = with equals \nEmpty=\n; "
              "note\nAdded=x\n[Two]\nKey=3\n[Three]\nNew=y\n");
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);

    tsm::os::SettingsFile missing(dir.File("none.conf"));
    // A failed Load leaves the object usable: lookups give their default.
    EXPECT_FALSE(missing.Load());
    EXPECT_EQ(missing.Get("One", "Key"), "");
}

}  // namespace
