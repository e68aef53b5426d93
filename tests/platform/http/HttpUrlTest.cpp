/*
 * Checks how URL text is split into parts, how references resolve against a base, and how percent
 * coding and IPv4 parsing treat edge cases. The first test runs a table through the parser; the
 * second resolves against one base that has both a path and a query.
 */
#include <gtest/gtest.h>

#include "platform/http/HttpUrl.h"

namespace tsm::test {
namespace {

TEST(HttpUrlTest, ParsesWhatPeersSend) {
    struct Case {
        const char* text;
        bool valid;
        const char* host;
        unsigned short port;
        const char* path;
        const char* query;
    };
    const Case cases[] = {
        {"http://192.168.1.5:49152/desc.xml", true, "192.168.1.5", 49152, "/desc.xml", ""},
        {"HTTP://host/a/b?x=1&y#frag", true, "host", 80, "/a/b", "x=1&y"},
        {"https://example.org", true, "example.org", 443, "/", ""},
        {"http://[fe80::1]:8080/x", true, "fe80::1", 8080, "/x", ""},
        {"http://user@host/", false, "", 0, "", ""},
        {"file:///etc/passwd", false, "", 0, "", ""},
        {"http://host:99999/", false, "", 0, "", ""},
        {"http://host:0/", false, "", 0, "", ""},
        {"http:///path", false, "", 0, "", ""},
        {"ftp://host/", false, "", 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        http::HttpUrl url(c.text);
        ASSERT_EQ(url.IsValid(), c.valid);
        // The parts of a rejected URL are not compared; the empty columns in those rows are
        // fillers.
        if (!c.valid) continue;
        EXPECT_EQ(url.GetHost(), c.host);
        EXPECT_EQ(url.GetPort(), c.port);
        EXPECT_EQ(url.GetPath(), c.path);
        EXPECT_EQ(url.GetQuery(), c.query);
    }
}

TEST(HttpUrlTest, ResolvesReferencesAgainstABase) {
    http::HttpUrl base("http://10.0.0.2:5000/dev/desc.xml?v=1");
    EXPECT_EQ(base.Resolve("/icon.png").ToString(), "http://10.0.0.2:5000/icon.png");
    // A relative name replaces what follows the last slash of the base path: desc.xml and its
    // query go, /dev/ stays.
    EXPECT_EQ(base.Resolve("scpd.xml").ToString(), "http://10.0.0.2:5000/dev/scpd.xml");
    EXPECT_EQ(base.Resolve("ctl?x=2").ToString(), "http://10.0.0.2:5000/dev/ctl?x=2");
    EXPECT_EQ(base.Resolve("http://10.0.0.3/x").ToString(), "http://10.0.0.3/x");
    EXPECT_EQ(http::PercentEncode("a b/ü%", " "), "a%20b/%C3%BC%25");
    // %2x is not two hex digits and the last % has none after it, so both stay as they are.
    EXPECT_EQ(http::PercentDecode("a%20b%2x%C3%BC%"), "a b%2xü%");
    unsigned value = 0;
    EXPECT_TRUE(http::ParseIPv4("192.168.1.254", value));
    // The first number lands in the highest byte: 192, 168, 1, 254 become C0, A8, 01, FE.
    EXPECT_EQ(value, 0xC0A801FEu);
    EXPECT_TRUE(http::ParseIPv4("10.0.0.0", value));
    EXPECT_EQ(value, 0x0A000000u);
    // A leading zero is octal to libcurl and the C library: "010.0.0.7" connects to
    // 8.0.0.7, so it must not pass a network check as 10.0.0.7.
    for (const char* bad :
         {"256.1.1.1", "1.2.3", "1.2.3.4.5", "a.b.c.d", "1..2.3", "", "010.0.0.7", "10.0.0.07", "10.00.0.7"}) {
        EXPECT_FALSE(http::ParseIPv4(bad, value)) << bad;
    }
}

}  // namespace
}  // namespace tsm::test
