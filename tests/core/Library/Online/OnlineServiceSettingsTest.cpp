// The service settings in the data folder: seeded with the shipped values,
// values set by the owner kept, and the file readable by owner and group only.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "core/Library/Online/OnlineServiceSettings.h"
#include "support/TempDir.h"

namespace {

mode_t Mode(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

TEST(OnlineServiceSettingsTest, SeededWithTheShippedValues) {
    tsm::test::DataDirScope data;
    const COnlineServiceSettings settings = COnlineServiceSettings::Load();
    EXPECT_EQ(COnlineServiceSettings::DefaultPath(), data.Path() + "TesmarinMedia.conf");
    EXPECT_EQ(Mode(COnlineServiceSettings::DefaultPath()), 0640u);
    EXPECT_TRUE(settings.MovieDatabase.IsUsable());
    EXPECT_EQ(settings.MovieDatabase.Address, "https://api.themoviedb.org");
    EXPECT_EQ(settings.MovieDatabaseKey, "5e8a1c7f3b9d06e2a4c8f1b7d3e9a605");
    EXPECT_TRUE(settings.ProductSearch.IsUsable());
    EXPECT_EQ(settings.ProductSearchAccessKeyId, "QWPN4T8VMC2LDRSX6BHY");
    EXPECT_EQ(settings.ProductSearchAssociateTag, "plav37-20");
    EXPECT_EQ(settings.ProductSearchSecretKey, "");
    EXPECT_FALSE(settings.FilmReview.IsUsable());  // no address until one is set
    EXPECT_EQ(settings.FilmReviewKey, "kqm3wz6hvb2xn9rlge4tyc7a");
    EXPECT_FALSE(settings.MovieDataProxy.IsUsable());
    EXPECT_EQ(settings.MovieDataProxyAccessValue, "ZelwarnQuist");
}

TEST(OnlineServiceSettingsTest, OwnerValuesStayAndAnOpenFileIsClosed) {
    tsm::test::DataDirScope data;
    const std::string path = COnlineServiceSettings::DefaultPath();
    std::ofstream(path) << "[MovieDatabase]\nEnabled=0\nAddress=http://127.0.0.1:8080/\n"
                           "[ProductSearch]\nSecretKey=abc\n[MovieDataProxy]\nAddress=gopher://x\n";
    ::chmod(path.c_str(), 0666);
    const COnlineServiceSettings settings = COnlineServiceSettings::Load();
    EXPECT_EQ(Mode(path), 0640u);
    EXPECT_FALSE(settings.MovieDatabase.Enabled);
    EXPECT_FALSE(settings.MovieDatabase.IsUsable());
    EXPECT_EQ(settings.MovieDatabase.Address, "http://127.0.0.1:8080");
    EXPECT_EQ(settings.ProductSearchSecretKey, "abc");
    EXPECT_EQ(settings.ProductSearch.Address, "https://webservices.amazon.com");
    EXPECT_FALSE(settings.MovieDataProxy.IsUsable());  // only http and https
    EXPECT_EQ(COnlineServiceSettings::Load().ProductSearchSecretKey, "abc");
}

}  // namespace
