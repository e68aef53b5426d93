// The service settings in the data folder: seeded with the shipped values,
// values set by the owner kept, and the file readable by owner and group only.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "core/Library/Online/OnlineServiceSettings.h"
#include "platform/runtime/Log.h"
#include "support/OwnProcess.h"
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
    EXPECT_TRUE(settings.MovieDatabaseUsable());
    EXPECT_TRUE(settings.ProductSearch.IsUsable());
    EXPECT_FALSE(settings.ProductSearchUsable());  // switched on, but no secret to sign with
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

// A service switched on with an address but without a key its requests carry counts
// as switched off, and the log says so once per service.
TEST(OnlineServiceSettingsTest, AServiceWithoutItsKeyIsSwitchedOffAndSaysSoOnce) {
    TSM_RUN_IN_OWN_PROCESS();  // once per process
    tsm::test::DataDirScope data;
    const std::string path = COnlineServiceSettings::DefaultPath();
    std::ofstream(path) << "[MovieDatabase]\nApiKey=\n[ProductSearch]\nSecretKey=s3cret\nAccessKeyId=\n"
                           "[FilmReview]\nAddress=http://127.0.0.1:1\nApiKey=\n"
                           "[MovieDataProxy]\nAddress=http://127.0.0.1:1\nAccessValue=\n";
    tsm::log::Capture capture{""};
    COnlineServiceSettings settings = COnlineServiceSettings::Load();
    COnlineServiceSettings::Load();
    EXPECT_FALSE(settings.MovieDatabaseUsable());
    EXPECT_FALSE(settings.ProductSearchUsable());
    EXPECT_FALSE(settings.FilmReviewUsable());
    EXPECT_FALSE(settings.MovieDataProxyUsable());
    for (const char* said : {"The movie database is switched off: it has no ApiKey (group [MovieDatabase] of ",
                             "The product search is switched off: it has no AccessKeyId",
                             "The film-review service is switched off: it has no ApiKey",
                             "The movie-data proxy is switched off: it has no AccessValue"})
        EXPECT_EQ(capture.Count(tsm::log::WARNING, said), 1) << said;
    // With its keys each is usable again; one switched off by Enabled=0 says nothing.
    settings.MovieDatabaseKey = settings.FilmReviewKey = settings.MovieDataProxyAccessValue = "k";
    settings.ProductSearchAccessKeyId = "id";
    EXPECT_TRUE(settings.MovieDatabaseUsable());
    EXPECT_TRUE(settings.ProductSearchUsable());
    EXPECT_TRUE(settings.FilmReviewUsable());
    EXPECT_TRUE(settings.MovieDataProxyUsable());
    settings.ProductSearchSecretKey.clear();
    EXPECT_FALSE(settings.ProductSearchUsable());
}

}  // namespace
