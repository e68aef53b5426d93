// How a typed online URL is completed and rewritten, and what the four playlist
// readers take from a downloaded file (and what they leave alone).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/Dialogs/OnlinePlaylists.h"
#include "desktop/Dialogs/OnlineURLRules.h"

namespace {

using tsm::dialogs::PlaylistFound;
using Urls = std::vector<std::string>;

TEST(OnlineURLRules, HttpPrefixFromTheEighthCharacter) {
    struct Case {
        const char* typed;
        const char* result;
        bool prefixed;
    };
    // The prefix needs two things: at least eight characters once trimmed, and no scheme in front
    // of "://". That is why "://radio.fm/x", 13 characters with nothing before the separator,
    // still gets it.
    const Case cases[] = {
        {"radio.f", "radio.f", false},                    // 7 characters stay as typed
        {"radio.fm", "http://radio.fm", true},            // the 8th adds it
        {"  radio.fm  ", "http://radio.fm", true},        // trimmed first
        {"  abc  ", "abc", false},                        // only trimmed
        {"://radio.fm/x", "http://://radio.fm/x", true},  // a leading "://" gets it
        {"rtsp://cam/live", "rtsp://cam/live", false},    // a scheme of its own
        {"https://x.org/a", "https://x.org/a", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so a call that never sets the flag fails
        // in every row.
        bool prefixed = !c.prefixed;
        EXPECT_EQ(tsm::dialogs::ApplyHttpRule(c.typed, &prefixed), c.result) << c.typed;
        EXPECT_EQ(prefixed, c.prefixed) << c.typed;
    }
}

TEST(OnlineURLRules, WindowsMediaRewrites) {
    EXPECT_EQ(tsm::dialogs::RewriteWindowsMedia("mms://media.example.org/live"), "mmsh://media.example.org/live");
    EXPECT_EQ(tsm::dialogs::RewriteWindowsMedia("MMS://a/mms://b"), "MMS://a/mmsh://b")
        << "every lower-case \"mms://\" when the URL starts with one in any case";
    // The marker further along the URL switches the rewrite on. It then reaches every "http:" in
    // this text, including the one inside the query.
    EXPECT_EQ(tsm::dialogs::RewriteWindowsMedia("http://a.org/s?MSWMExt=.asf&r=http:x"),
              "mmsh://a.org/s?MSWMExt=.asf&r=mmsh:x");
    EXPECT_EQ(tsm::dialogs::RewriteWindowsMedia("MSWMExt=.asf http://a"), "MSWMExt=.asf http://a")
        << "the marker at the very start does not count";
    EXPECT_EQ(tsm::dialogs::RewriteWindowsMedia("http://a.org/x.mp3"), "http://a.org/x.mp3");
}

TEST(OnlineURLRules, OnlyNetworkSchemesAreOffered) {
    for (const char* url : {"http://a/b", "HTTPS://a/b", "mms://a", "rtsp://a", "udp://192.168.0.1:6000"})
        EXPECT_TRUE(tsm::dialogs::NamesNetworkScheme(url)) << url;
    for (const char* url : {"file:///etc/passwd", "/etc/passwd", "concat:a|b", "subfile:,,start,0,end,0,,:/x",
                            "data:text/plain,x", "pipe:0", "xhttp://a"})
        EXPECT_FALSE(tsm::dialogs::NamesNetworkScheme(url)) << url;
}

TEST(OnlinePlaylists, PlsGivesTwoFilesThenTwoReferences) {
    PlaylistFound found;
    // Five entries are announced and present, yet only the first two are taken. Key names match in
    // any case and spaces around "=" do not matter. Ref2 is the tested URL in capitals, so it is
    // dropped by a comparison that ignores case.
    tsm::dialogs::ParsePlaylistINI(
        "[playlist]\r\nNumberOfEntries=5\r\nFile1=http://a/1\r\nfile2 = http://a/2\r\n"
        "File3=http://a/3\r\nFile4=http://a/4\r\nFile5=http://a/5\r\n"
        "[Reference]\r\nRef1=http://r/1\r\nRef2=HTTP://A/LIST.PLS\r\n",
        "http://a/list.pls", found);
    EXPECT_EQ(found.urls, (Urls{"http://a/1", "http://a/2", "http://r/1"})) << "the tested URL itself is not offered";
    // Unset, which is different from set but empty: this reader has no title to offer.
    EXPECT_FALSE(found.title);

    PlaylistFound empty;
    tsm::dialogs::ParsePlaylistINI("[other]\nfile1=http://a/1\n", "", empty);
    EXPECT_TRUE(empty.urls.empty()) << "only the playlist and reference sections";
}

TEST(OnlinePlaylists, WplTakesTheFirstMediaOfEachSeq) {
    PlaylistFound found;
    // The first seq gives only a/1 although it holds two media. The second has an empty source and
    // gives nothing, and the third gives a/3. Element and attribute names match in any case.
    ASSERT_TRUE(tsm::dialogs::ParsePlaylistWPL(
        "<?wpl version=\"1.0\"?><SMIL><Head><Title>Evening</Title></Head><Body>"
        "<Seq><Media SRC=\"http://a/1\"/><media src=\"http://a/2\"/></Seq>"
        "<seq><media src=\"\"/></seq><seq><media src=\"http://a/3\"/></seq></Body></SMIL>",
        found));
    EXPECT_EQ(found.urls, (Urls{"http://a/1", "http://a/3"}));
    EXPECT_EQ(found.title, "Evening");
}

TEST(OnlinePlaylists, AsxEntriesRepeatAndTexts) {
    struct Case {
        const char* name;
        const char* text;
        Urls urls;
        const char* title;
        const char* abstract;
    };
    // Reading follows document order and a repeat ends it. In the second case a/0 comes before the
    // repeat and a/1 and a/2 inside it, while a/after and the title "Late" are never reached, so
    // the title stays empty. In the third, "Second" does not displace "First".
    const Case cases[] = {
        {"entries, names in any case",
         "<ASX version=\"3.0\"><Title>Station</Title><Entry><Ref HREF=\"http://a/1\"/><ref href=\"\"/>"
         "<Abstract>News</Abstract></Entry><entry><ref href=\"http://a/2\"/></entry></ASX>",
         {"http://a/1", "http://a/2"},
         "Station",
         "News"},
        {"a repeat is read and nothing after it",
         "<asx><entry><ref href=\"http://a/0\"/></entry><repeat><entry><ref href=\"http://a/1\"/></entry>"
         "<entry><ref href=\"http://a/2\"/></entry></repeat><entry><ref href=\"http://a/after\"/></entry>"
         "<title>Late</title></asx>",
         {"http://a/0", "http://a/1", "http://a/2"},
         "",
         ""},
        {"an entry's title while none is known",
         "<asx><entry><title>First</title><ref href=\"http://a/1\"/></entry>"
         "<entry><title>Second</title></entry></asx>",
         {"http://a/1"},
         "First",
         ""},
        {"markup in a title is shown literally",
         "<asx><title>A <b>bold</b> &amp; plain</title><entry><abstract>&lt;i&gt;x&lt;/i&gt;</abstract>"
         "<ref href=\"http://a/1\"/></entry></asx>",
         {"http://a/1"},
         "A <b>bold</b> & plain",
         "<i>x</i>"},
    };
    for (const Case& c : cases) {
        PlaylistFound found;
        ASSERT_TRUE(tsm::dialogs::ParsePlaylistASX(c.text, found)) << c.name;
        EXPECT_EQ(found.urls, c.urls) << c.name;
        ASSERT_TRUE(found.title) << c.name << ": the Title box is set even when empty";
        EXPECT_EQ(*found.title, c.title) << c.name;
        EXPECT_EQ(found.abstract, c.abstract) << c.name;
    }
}

TEST(OnlinePlaylists, BadXmlGivesNothing) {
    // An unclosed element, an entity that points to a local file, and plain text: each must fail
    // as a whole, without passing on what was read before the error.
    for (const char* text : {"<asx><entry><ref href=\"http://a/1\"></asx>",
                             "<!DOCTYPE asx [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><asx><title>&x;</title></asx>",
                             "not xml at all"}) {
        PlaylistFound found;
        EXPECT_FALSE(tsm::dialogs::ParsePlaylistASX(text, found)) << text;
        EXPECT_TRUE(found.urls.empty());
        EXPECT_FALSE(found.title) << "an unreadable file leaves the Title box alone";
    }
    // Two mebibytes of spaces inside a well-formed element, so the size alone can be the reason
    // for refusing it.
    const std::string huge = "<asx>" + std::string(2 * 1024 * 1024, ' ') + "</asx>";
    PlaylistFound found;
    EXPECT_FALSE(tsm::dialogs::ParsePlaylistASX(huge, found)) << "above the XML layer's cap";
}

TEST(OnlinePlaylists, M3uLinesThatNameAScheme) {
    PlaylistFound found;
    // A byte order mark before the first URL is removed, and blanks around a line are trimmed. A
    // line counts only if something stands before "://", which drops the comments, the relative
    // path and "://nothing-before".
    tsm::dialogs::ParsePlaylistM3U(
        "\xEF\xBB\xBFhttp://a/bom\r\n#EXTM3U\n#EXTINF:-1,Radio\n  http://a/1  \n\n"
        "relative/file.mp3\n://nothing-before\nrtsp://cam/live\n" +
            std::string(3000, 'x') + "://long\n",
        found);
    // The long line starts with 3000 x. The first piece takes 2047 of them and holds no scheme;
    // the second begins with the remaining 953 and so passes as a URL.
    EXPECT_EQ(found.urls, (Urls{"http://a/bom", "http://a/1", "rtsp://cam/live", std::string(953, 'x') + "://long"}))
        << "a line longer than 2047 bytes is read in pieces";
}

// The second text has no playlist section and is not XML, so the earlier readers find nothing and
// the line reader gets its turn.
TEST(OnlinePlaylists, ReadersRunInTurnUntilOneFindsURLs) {
    EXPECT_EQ(tsm::dialogs::ReadPlaylist("[playlist]\nfile1=http://a/1\n", "").urls, (Urls{"http://a/1"}));
    EXPECT_EQ(tsm::dialogs::ReadPlaylist("#EXTM3U\nhttp://a/1\nfile:///etc/passwd\n", "").urls,
              (Urls{"http://a/1", "file:///etc/passwd"}))
        << "the readers keep what they find; the dialog offers network URLs only";
}

}  // namespace
