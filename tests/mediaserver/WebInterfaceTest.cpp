// The web interface from a browser's side: pages fetched with curl from a peer
// namespace, and a page of hostile tags loaded into a real headless browser.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "MediaServerTestSupport.h"
#include "core/Analysis/MediaFixtures.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Database/Sql/DBStatement.h"
#include "core/Records/DBQueueRecords.h"
#include "mediaserver/DBMediaServer.h"
#include "mediaserver/TSMMediaItem.h"
#include "support/NetNamespace.h"
#include "support/SourceDir.h"
#include "support/TempDir.h"

namespace tsm::test {
namespace {

// StartServer and Url share this port, and the expected links contain it, so all of them must keep
// using the one constant.
constexpr int kWebPort = 53290;
constexpr const char* kBrowser = "/usr/bin/chromium-headless-shell";

// One parsed HTTP answer. A status of 0 means curl's output did not begin with an HTTP status
// line, for example after a failed connection.
struct Page {
    int status = 0;
    std::string headers;
    std::string body;

    // The listing's rows of containers and items (navigation rows left out), each
    // as its start tag.
    std::vector<std::string> RowStarts() const {
        // Works line by line: a row counts only when its tag directly follows a newline, and a row
        // holding a rule (<hr>) is taken as navigation. The result keeps page order, so tests can
        // compare shading by position.
        std::vector<std::string> rows;
        size_t at = 0;
        while ((at = body.find("\n<tr", at)) != std::string::npos) {
            const size_t end = body.find('\n', at + 1);
            const std::string line = body.substr(at + 1, end - at - 1);
            if (line.find("<hr>") == std::string::npos) rows.push_back(line.substr(0, line.find('>') + 1));
            // Resume on the newline itself, not after it: that newline may be the one that opens
            // the next "\n<tr". After a last line without a newline this is npos, and the next
            // search ends the loop.
            at = end;
        }
        return rows;
    }
    bool Has(const std::string& text) const { return body.find(text) != std::string::npos; }
};

// Attribute values are dropped; the names alone show whether a handler or a foreign attribute got
// into the page.
struct DomTag {
    std::string name;  // lower case; "/td" for an end tag
    std::vector<std::string> attributes;
};

// The tags of a document as a browser writes its DOM back: text has its "<"
// escaped, attribute values are double-quoted.
std::vector<DomTag> DomTags(const std::string& dom) {
    std::vector<DomTag> tags;
    size_t at = 0;
    // Each pass starts at a "<" and reads up to the matching ">". This is sound only because the
    // browser escapes "<" in text, so hostile text shown as text yields no tag here.
    while ((at = dom.find('<', at)) != std::string::npos) {
        DomTag tag;
        size_t i = at + 1;
        while (i < dom.size() && !std::isspace(static_cast<unsigned char>(dom[i])) && dom[i] != '>')
            tag.name += static_cast<char>(std::tolower(static_cast<unsigned char>(dom[i++])));
        while (i < dom.size() && dom[i] != '>') {
            if (std::isspace(static_cast<unsigned char>(dom[i]))) {
                ++i;
                continue;
            }
            std::string name;
            while (i < dom.size() && dom[i] != '=' && dom[i] != '>' &&
                   !std::isspace(static_cast<unsigned char>(dom[i])))
                name += dom[i++];
            if (i < dom.size() && dom[i] == '=' && i + 1 < dom.size() && dom[i + 1] == '"') {
                // Jump over the whole quoted value, so a space or ">" inside it neither splits the
                // attribute nor ends the tag: alt="a > b" gives just "alt".
                i = dom.find('"', i + 2);
                // An unclosed value means the dump was cut short; the tags completed so far are
                // returned without the broken one.
                if (i == std::string::npos) return tags;
                ++i;
            }
            if (!name.empty()) tag.attributes.push_back(name);
        }
        tags.push_back(tag);
        at = i;
    }
    return tags;
}

class WebInterfaceTest : public PeerServerTest {
protected:
    void SetUp() override {
        OpenLibrary();
        // A skip or fatal failure inside OpenLibrary returns only from that helper, so it has to
        // be checked here before the library is used.
        if (IsSkipped() || HasFatalFailure()) return;
        // The icons have to be in the data folder for the /html/img/ requests to find them, and
        // the library is filled before the server starts.
        CopyIconFiles(m_Data.Path());
        BuildLibrary();
        StartServer(SourceDir() + "/data/TesmarinDevices.tsmx", kWebPort);
    }

    // A music folder "Albums" of two subfolders and three songs.
    void BuildLibrary() {
        // A one-second tone serves for all five songs; they differ in file name and folder. The
        // ASSERT macros return without a value, so this method must stay void.
        const std::string song =
            MediaFixture("web.mp3", {"-f", "lavfi", "-i", "sine=frequency=440", "-t", "1", "-metadata", "title=Song"});
        ASSERT_FALSE(song.empty());
        m_Music = m_DB->GetFolderIDBySubtype(3);
        ASSERT_GT(m_Music, 1);
        m_Albums = m_DB->InsertFolder(32, m_Music, 0, 19, true, "Albums", "", 0, 0, 0, m_Media.Path());
        for (const char* title : {"Sub A", "Sub B"}) {
            const long long sub = m_DB->InsertFolder(32, m_Albums, 0, 19, true, title, "", 0, 0, 0, "");
            ASSERT_GT(sub, 0);
            // Insertion order matters to the tests: m_Subfolders[0] is "Sub A" and m_Songs[0] is
            // "one.mp3". Each subfolder gets one song, which is where the "(1)" after its title
            // comes from.
            m_Subfolders.push_back(sub);
            ASSERT_GT(Add(song, std::string(title) + ".mp3", sub), 0);
        }
        for (const char* name : {"one.mp3", "two.mp3", "three.mp3"}) {
            const long long id = Add(song, name, m_Albums);
            ASSERT_GT(id, 0);
            m_Songs.push_back(id);
        }
    }

    std::string Url(const std::string& path) const {
        return "http://" + m_Peer->LocalAddress() + ":" + std::to_string(kWebPort) + path;
    }
    // The page id spells out the path from the root, with "I" between the parts. With m_Music 7
    // and m_Albums 12 it is "0I7I30I12I32"; a child's id appends its own pair, such as "I15I32"
    // for subfolder 15 or "I20I10" for song 20.
    std::string AlbumsID() const { return "0I" + std::to_string(m_Music) + "I30I" + std::to_string(m_Albums) + "I32"; }

    // A GET from the peer's namespace; `host` replaces the Host header when given.
    Page Get(const std::string& path, const std::string& host = "") {
        // The -i option puts the headers in the output, which the split below relies on. With
        // --path-as-is curl sends "/../" unchanged; otherwise it would shorten the path itself and
        // the server would not see the dots.
        std::vector<std::string> curl{"curl", "-s", "-S", "--max-time", "20", "-i", "--path-as-is"};
        if (!host.empty()) curl.insert(curl.end(), {"-H", "Host: " + host});
        curl.push_back(Url(path));
        const ProcessResult run = RunProcess(m_Peer->Exec(curl), 30000);
        Page page;
        // The first empty line ends the headers. If there is none, the whole output goes into
        // headers and the body stays empty, so a failed assertion can still print what arrived.
        const size_t split = run.output.find("\r\n\r\n");
        page.headers = run.output.substr(0, split);
        page.body = split == std::string::npos ? "" : run.output.substr(split + 4);
        // The code starts at offset 9, just past "HTTP/1.1 ", and atoi stops at the space after
        // it: "HTTP/1.1 404 Not Found" gives 404.
        if (page.headers.rfind("HTTP/", 0) == 0) page.status = std::atoi(page.headers.c_str() + 9);
        return page;
    }

    // The assertion ends only this helper, so a failed statement marks the test as failed but the
    // calling test goes on.
    void Run(const std::string& sql) {
        ASSERT_EQ(CDBFuncs::SQLExecute(m_DB->GetConnection(), sql.c_str()), 101) << sql;
    }

    long long m_Music = 0, m_Albums = 0;
    std::vector<long long> m_Subfolders, m_Songs;
};

// GoogleTest does not run the body after a fatal failure in SetUp, so the id vectors are filled
// when they are indexed here.
TEST_F(WebInterfaceTest, PagesOfTheTree) {
    const std::string base = Url("/html/");
    const std::string albums = AlbumsID();
    const std::string song = albums + "I" + std::to_string(m_Songs[0]) + "I10";
    struct Case {
        std::string path;
        int status;
        std::vector<std::string> rows;  // "" plain, "s" shaded; empty: no listing table at all
        bool navigation;
    };
    const std::vector<std::string> three{"", "s", ""};
    const std::vector<std::string> five{"", "s", "", "s", ""};
    const Case cases[] = {
        {"/html", 200, three, false},
        {"/html/", 200, three, false},
        {"/HTML//", 200, three, false},
        {"/html/0", 200, three, false},
        {"/html/" + albums, 200, five, true},  // two containers, then three items,
                                               // rows alternating across both
        {"/html/" + song, 200, {}, false},     // an item: head and tail only
        {"/html/abc", 500, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Page page = Get(c.path);
        ASSERT_EQ(page.status, c.status) << page.headers;
        // For an error answer only the status is compared; the checks below describe a normal
        // page.
        if (c.status != 200) continue;
        EXPECT_NE(page.headers.find("Content-Type: text/html; charset=utf-8"), std::string::npos) << page.headers;
        // rfind with position 0 can match only at the start, so this asks whether the body begins
        // with the doctype.
        EXPECT_EQ(page.body.rfind("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">", 0), 0u);
        EXPECT_TRUE(page.Has("<title>Tesmarin Media Web Interface</title>"));
        EXPECT_TRUE(page.Has("Tesmarin Media Home</a>"));
        EXPECT_EQ(page.Has("<table cellpadding=\"3\" cellspacing=\"0\">"), !c.rows.empty());
        std::vector<std::string> rows;
        // Translate start tags into the short notation of the table. An unexpected tag is kept as
        // it is, so it breaks the comparison and shows up in the failure message.
        for (const std::string& start : page.RowStarts())
            rows.push_back(start == "<tr>" ? "" : start == "<tr bgcolor=\"F5F5F5\">" ? "s" : start);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(page.Has("Up One Level"), c.navigation);
    }

    // Navigation rows above and below: home and the parent's page, on the address asked.
    const Page page = Get("/html/" + albums);
    const std::string home = "<a href=\"" + base + "0\">Home</a>";
    // The parent's id is the Albums id without its last pair: "0I7I30" for "0I7I30I12I32".
    const std::string up = "<a href=\"" + base + "0I" + std::to_string(m_Music) + "I30\">Up One Level</a>";
    // First and last position differ only if the link occurs at least twice, once above and once
    // below the list. A missing link gives npos both times and fails as well.
    EXPECT_NE(page.body.find(home), page.body.rfind(home));
    EXPECT_NE(page.body.find(up), page.body.rfind(up));
    EXPECT_TRUE(page.Has("Sub A (1)</a>"));
    EXPECT_TRUE(page.Has("<a href=\"" + base + albums + "I" + std::to_string(m_Subfolders[0]) + "I32\">"));
    // The page's pictures are ours, and only the home link leaves the server.
    EXPECT_TRUE(page.Has("<img src=\"" + base + "img/folder.png\""));
    EXPECT_TRUE(page.Has("<img src=\"" + base + "img/file.png\""));
    const std::regex address("(href|src)=\"(http://[^/\"]*)");
    for (auto it = std::sregex_iterator(page.body.begin(), page.body.end(), address); it != std::sregex_iterator();
         ++it) {
        const std::string where = (*it)[2];
        EXPECT_TRUE(where == "http://" + m_Peer->LocalAddress() + ":" + std::to_string(kWebPort) ||
                    where == "http://www.quendral.example")
            << where;
    }
    for (const char* picture : {"logo", "home", "up", "folder", "file"}) {
        const Page image = Get(std::string("/html/img/") + picture + ".png");
        EXPECT_EQ(image.status, 200) << picture;
        EXPECT_NE(image.headers.find("Content-Type: image/png"), std::string::npos) << picture;
        // A PNG file begins with one non-ASCII byte followed by the letters PNG, hence offset 1.
        EXPECT_EQ(image.body.substr(1, 3), "PNG") << picture;
    }
    // The dots reach the server because Get passes --path-as-is.
    EXPECT_EQ(Get("/html/img/../../etc/passwd").status, 404);
    EXPECT_EQ(Get("/html/img/TesmarinDevices.tsmx").status, 404);
}

TEST_F(WebInterfaceTest, LinksTakeOnlyAPlainHostHeader) {
    // Pages answer under the server's addresses and the names the user set only.
    std::ofstream(m_Data.Path() + "TesmarinMedia.conf") << "WebHostNames=media.test\n";
    // A configured name keeps its port in the links, and without one the server's port is added.
    // 99999 is above the highest port, 65535, so the page is still served but its links fall back
    // to the server's own address. Hosts with markup or a space are refused, and base is unused
    // for them.
    const struct {
        std::string host;
        int status;
        std::string base;
    } cases[] = {
        {"media.test:8080", 200, "http://media.test:8080/html/"},
        {"media.test", 200, "http://media.test:" + std::to_string(kWebPort) + "/html/"},
        {"media.test:99999", 200, Url("/html/")},
        {"evil\"><script>x()</script>", 403, ""},
        {"a b:80", 403, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        const Page page = Get("/html/" + AlbumsID(), c.host);
        ASSERT_EQ(page.status, c.status);
        if (c.status == 200) {
            EXPECT_TRUE(page.Has("<a href=\"" + c.base + "0\">Home</a>"));
        }
        // Checked for refused requests too, since an error page could also echo the host.
        EXPECT_FALSE(page.Has("<script"));
    }
}

TEST_F(WebInterfaceTest, RenderersKeptOutAndParentalLevels) {
    // ChangeRow below edits this peer's device row, so one request has to come first.
    ASSERT_EQ(Get("/html/0").status, 200);  // the peer's row is made
    // A file and a folder above the renderer's level are left out, and a hidden
    // folder's own page lists nothing.
    Run("UPDATE Files SET Parental=5 WHERE ID=" + std::to_string(m_Songs[0]));
    Run("UPDATE Folders SET Parental=5 WHERE ID=" + std::to_string(m_Subfolders[0]));
    // Level 3 lies below the 5 given to one song and one subfolder, so two of the five rows
    // disappear and three remain.
    ChangeRow([](CDBDevice& row) { row.DeviceRating = 3; });
    EXPECT_EQ(Get("/html/" + AlbumsID()).RowStarts().size(), 3u);
    const Page hidden = Get("/html/" + AlbumsID() + "I" + std::to_string(m_Subfolders[0]) + "I32");
    EXPECT_EQ(hidden.status, 200);
    EXPECT_TRUE(hidden.RowStarts().empty());

    // Refused renderers get 403: access off, bound to another server address, in
    // the block window.
    const std::vector<std::function<void(CDBDevice&)>> refusals = {
        [](CDBDevice& row) { row.DeviceAccess = false; },
        [](CDBDevice& row) { row.DeviceAccessIP = "192.168.0.99"; },
        [](CDBDevice& row) {
            // The window spans the years 2000 to 2100, so the time of the run falls inside it.
            row.BlockEnabled = true;
            row.BlockStart = tsm::OleDateTime(2000, 1, 1, 0, 0, 0);
            row.BlockEnd = tsm::OleDateTime(2100, 1, 1, 23, 59, 0);
        },
    };
    for (size_t i = 0; i < refusals.size(); ++i) {
        SCOPED_TRACE(i);
        ChangeRow(refusals[i]);
        // Pictures are requested as well as a page, because the refusal must cover both.
        for (const char* path : {"/html/0", "/html/img/logo.png"}) EXPECT_EQ(Get(path).status, 403) << path;
        // Undo all three kinds of refusal, so the next one is tested alone. The 200 that follows
        // shows that the 403 came from the changed row and nothing else.
        ChangeRow([](CDBDevice& row) {
            row.DeviceAccess = true;
            row.DeviceAccessIP.clear();
            row.BlockEnabled = false;
        });
        EXPECT_EQ(Get("/html/0").status, 200);
    }
}

// Tags are outside input: whatever they hold, a browser shows them as text and
// runs nothing of them.
TEST_F(WebInterfaceTest, HostileTagsInARealBrowser) {
    if (access(kBrowser, X_OK) != 0)
        GTEST_SKIP() << kBrowser << " is not installed (Debian package chromium-headless-shell)";
    // Each payload aims at a different place: a script element, an image whose failed load fires
    // onerror, and a quote that closes an attribute and then adds a handler and an element. A
    // script that runs leaves data-pwned on the body, which the dump would show.
    const std::string script = "<script>document.body.setAttribute('data-pwned','1')</script>";
    const std::string image = "<img src=x onerror=\"document.body.setAttribute('data-pwned','2')\">";
    const std::string quotes = "x\" onmouseover=\"alert(1)\" data-q='y' \"><b id=\"injected\">bold</b>";
    // Conversion specifiers would be altered or swallowed if a title were ever used as a printf
    // format.
    const std::string percent = "100% %s %n";
    tsm::db::Statement file(m_DB->GetConnection(), "UPDATE Files SET Title=?1, Description=?2 WHERE ID=?3");
    // Bound parameters store the quotes unchanged. The byte C3 opens a two-byte UTF-8 sequence,
    // but 28 is a plain "(", so the text is malformed; the dump must show U+FFFD (EF BF BD)
    // followed by the "(".
    file.BindText(1, script + " " + percent).BindText(2, image + " bad \xC3\x28 end").BindInt64(3, m_Songs[0]);
    ASSERT_TRUE(file.StepDone());
    tsm::db::Statement folder(m_DB->GetConnection(), "UPDATE Folders SET Title=?1, Description=?2 WHERE ID=?3");
    folder.BindText(1, quotes).BindText(2, script).BindInt64(3, m_Subfolders[0]);
    ASSERT_TRUE(folder.StepDone());

    // The browser gets a profile of its own in the test's data folder. The virtual time budget in
    // the call below lets page scripts and the image error run before the DOM is dumped.
    const std::string profile = m_Data.Path() + "browser";
    // Only the document on standard output: the browser's own messages go elsewhere.
    const ProcessResult run =
        RunProcess(m_Peer->Exec({"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>/dev/null", kBrowser, "--no-sandbox",
                                 "--disable-gpu", "--no-first-run", "--user-data-dir=" + profile,
                                 "--virtual-time-budget=3000", "--dump-dom", Url("/html/" + AlbumsID())}),
                   120000);
    // Starting at <html leaves out the doctype, which DomTags would report as a tag that is not in
    // the allowed set.
    const size_t start = run.output.find("<html");
    ASSERT_NE(start, std::string::npos) << run.output.substr(0, 2000);
    const std::string dom = run.output.substr(start);
    EXPECT_NE(dom.find("Up One Level"), std::string::npos) << dom.substr(0, 2000);
    // Nothing ran and nothing was added: the elements and attributes of the
    // dumped document are the page's own.
    const std::set<std::string> elements{"html", "/html", "head",  "/head",  "title",  "/title",  "meta",
                                         "body", "/body", "table", "/table", "tbody",  "/tbody",  "tr",
                                         "/tr",  "td",    "/td",   "img",    "strong", "/strong", "a",
                                         "/a",   "br",    "hr",    "p",      "/p"};
    // A new attribute or element in the page's own markup must be added to these sets. onerror,
    // onmouseover, id and data-pwned have to stay out, as they are what the payloads would
    // introduce.
    const std::set<std::string> attributes{"style",   "cellpadding", "cellspacing", "src",        "border",
                                           "alt",     "width",       "height",      "colspan",    "href",
                                           "bgcolor", "align",       "target",      "http-equiv", "content"};
    for (const DomTag& tag : DomTags(dom)) {
        EXPECT_TRUE(elements.count(tag.name)) << tag.name;
        for (const std::string& attribute : tag.attributes) EXPECT_TRUE(attributes.count(attribute)) << attribute;
    }
    // The texts are shown as they are, as the browser writes text nodes back.
    const auto asText = [](const std::string& text) {
        // In text nodes the browser escapes these three characters and leaves double quotes alone.
        // Going character by character keeps the "&" of a new entity from being escaped again.
        std::string out;
        for (char c : text) {
            if (c == '&')
                out += "&amp;";
            else if (c == '<')
                out += "&lt;";
            else if (c == '>')
                out += "&gt;";
            else
                out += c;
        }
        return out;
    };
    // The subfolder's title is followed by its item count, hence the " (1)".
    for (const std::string& text : {script + " " + percent, image + " bad \xEF\xBF\xBD( end", quotes + " (1)"})
        EXPECT_NE(dom.find(asText(text)), std::string::npos) << asText(text) << "\n" << dom.substr(0, 3000);
}

// The rows themselves: durations, a title and link with percent signs kept,
// and an item without resources.
TEST(WebInterfaceRows, ItemRows) {
    CTSMMediaItem item(nullptr, nullptr);
    item.title = "50% off";
    item.date = "2024-03-05T07:08:09Z";
    upnp::MediaItemResource resource;
    resource.uri = "http://192.168.0.1:1/0I1%20x.mp3";
    // 3909 seconds are 1 hour (3600), 5 minutes (300) and 9 seconds, shown as 1:05:09.
    resource.duration = 3909;
    item.resources.push_back(resource);
    std::string row;
    // The last argument is the row's index: odd rows are shaded, even ones plain. The percent
    // signs in title and link must come through without being decoded or formatted.
    item.ToHtml("http://192.168.0.1:1/", row, 1);
    EXPECT_EQ(row.rfind("<tr bgcolor=\"F5F5F5\">", 0), 0u) << row;
    EXPECT_NE(row.find("<a href=\"http://192.168.0.1:1/0I1%20x.mp3\">50% off</a>"), std::string::npos) << row;
    EXPECT_NE(row.find("<td>1:05:09</td>"), std::string::npos) << row;
    // The clock time is expected as written in the item's date, without a shift to another time
    // zone.
    EXPECT_NE(row.find("Tue&nbsp;03/05/24&nbsp;07:08:09"), std::string::npos) << row;

    // Zero and the unset marker both count as an unknown length, and a date that cannot be parsed
    // is treated alike: the cells stay in the row but are empty.
    for (uint32_t unknown : {0u, upnp::MediaItemResource::kUnsetDuration}) {
        item.resources.front().duration = unknown;
        item.date = "not a date";
        item.ToHtml("http://192.168.0.1:1/", row, 2);
        // The string still held the shaded row from before, so this also shows that ToHtml
        // replaces its content instead of appending.
        EXPECT_EQ(row.rfind("<tr>", 0), 0u) << row;
        EXPECT_NE(row.find("</a></td><td></td><td></td></tr>"), std::string::npos) << row;
    }
    // With no resource there is nothing to link to, so the title stands as plain text in its cell.
    item.resources.clear();
    item.ToHtml("http://192.168.0.1:1/", row, 0);
    EXPECT_EQ(row.find("<a "), std::string::npos) << row;
    EXPECT_NE(row.find(">50% off</td>"), std::string::npos) << row;
}

}  // namespace
}  // namespace tsm::test
