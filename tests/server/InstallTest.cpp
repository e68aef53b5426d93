// The install rule: `cmake --install` into a scratch prefix holds both programs,
// the device file and the device pictures, and the installed server, run from
// there in the foreground inside the test's own network, answers a Browse.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "ServerTestSupport.h"
#include "support/NetNamespace.h"
#include "support/SourceDir.h"
#include "support/TempDir.h"

namespace {

using tsm::test::PeerNamespace;
using tsm::test::ProcessResult;
using tsm::test::RunProcess;

// The device pictures the source tree ships.
std::vector<std::string> ShippedPictures() {
    // A folder that cannot be opened gives an empty list, not an error; the test asserts that the
    // list is not empty, so its loops over the pictures cannot pass without checking one.
    std::vector<std::string> names;
    DIR* folder = ::opendir((tsm::test::SourceDir() + "/data").c_str());
    if (!folder) return names;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        // The length test comes first because size() - 5 is unsigned and would wrap for "." and
        // "..". It also asks for a character before the suffix: "a.tsmi" has 6, so the compare
        // starts at index 1.
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".tsmi") == 0) names.push_back(name);
    }
    ::closedir(folder);
    return names;
}

TEST(InstallTest, TheInstalledServerStartsFromItsPrefixAndAnswersABrowse) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    ::unsetenv("NOTIFY_SOCKET");
    tsm::test::TempDir prefix;
    std::string output;
    ASSERT_TRUE(tsm::test::InstallBuildInto(prefix.Path(), &output)) << output;
    const std::vector<std::string> pictures = ShippedPictures();
    ASSERT_FALSE(pictures.empty());
    // Paths relative to the prefix, joined to it below without a separator, so prefix.Path() has
    // to end in a slash.
    std::vector<std::string> expected = {"bin/TesmarinMediaServer", "bin/tsm-add-folder",
                                         "share/tesmarin-media/TesmarinDevices.tsmx"};
    for (const std::string& picture : pictures) expected.push_back("share/tesmarin-media/" + picture);
    for (const std::string& file : expected) {
        struct stat info;
        EXPECT_EQ(::stat((prefix.Path() + file).c_str(), &info), 0) << file;
    }
    for (const char* program : {"bin/TesmarinMediaServer", "bin/tsm-add-folder"})
        EXPECT_EQ(::access((prefix.Path() + program).c_str(), X_OK), 0) << program;

    // Declared before the peer and the server, so it is destroyed after them, as locals go in
    // reverse order.
    tsm::test::DataDirScope data;
    PeerNamespace peer;
    ASSERT_TRUE(peer.Ok());
    tsm::test::PeerProcess server({prefix.Path() + "bin/TesmarinMediaServer", "foreground", "expandedlog"});
    ASSERT_TRUE(server.WaitForOutput("Adding server", 60000)) << server.Output();
    std::smatch found;
    // The match keeps iterators into the searched text, so the output has to be held in a named
    // string as long as found is read.
    const std::string started = server.Output();
    ASSERT_TRUE(std::regex_search(started, found,
                                  std::regex("Adding server [0-9a-f-]+ on IP " + peer.LocalAddress() + ":([0-9]+)")))
        << started;
    const std::string base = "http://" + peer.LocalAddress() + ":" + found[1].str();
    // The device pictures came from the installed share folder into the data folder.
    for (const std::string& picture : pictures) {
        struct stat info;
        EXPECT_EQ(::stat((data.Path() + picture).c_str(), &info), 0) << picture;
    }

    // curl gives up after 20 s, before the runner's 30 s, so a hanging server shows as curl's own
    // error in the output.
    const ProcessResult description =
        RunProcess(peer.Exec({"curl", "-sS", "--max-time", "20", base + "/DeviceDescription.xml"}), 30000);
    ASSERT_EQ(description.exitCode, 0) << description.output;
    std::smatch control;
    // [\s\S] also matches line breaks, which a plain dot does not, and the lazy *? stops at the
    // first controlURL after the ContentDirectory type instead of running on to that of a later
    // service.
    ASSERT_TRUE(
        std::regex_search(description.output, control,
                          std::regex("ContentDirectory:1</serviceType>[\\s\\S]*?<controlURL>([^<]+)</controlURL>")))
        << description.output;
    const std::string browse =
        "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>"
        "<u:Browse xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\"><ObjectID>0</ObjectID>"
        "<BrowseFlag>BrowseDirectChildren</BrowseFlag><Filter>*</Filter><StartingIndex>0</StartingIndex>"
        "<RequestedCount>10</RequestedCount><SortCriteria></SortCriteria></u:Browse></s:Body></s:Envelope>";
    const std::string path = control[1].str();
    // rfind with position 0 only asks whether the path starts with a slash. One is added when it
    // is missing: "x/control" is requested as base + "/x/control".
    const ProcessResult answer =
        RunProcess(peer.Exec({"curl", "-sS", "--max-time", "20", "-H", "Content-Type: text/xml; charset=\"utf-8\"",
                              "-H", "SOAPACTION: \"urn:schemas-upnp-org:service:ContentDirectory:1#Browse\"",
                              "--data-binary", browse, base + (path.rfind('/', 0) == 0 ? path : "/" + path)}),
                   30000);
    ASSERT_EQ(answer.exitCode, 0) << answer.output;
    // Without --fail, curl exits with 0 for an HTTP error status too, so only the body shows that
    // the Browse itself was answered.
    EXPECT_NE(answer.output.find("BrowseResponse"), std::string::npos) << answer.output;
    EXPECT_NE(answer.output.find("<TotalMatches>3</TotalMatches>"), std::string::npos) << answer.output;
    EXPECT_NE(answer.output.find("My Music"), std::string::npos) << answer.output;
}

}  // namespace
