/*
 * Checks the XML layer from reading to writing: what Parse refuses, how lookups treat prefixes and
 * case, and what ToString and Escape produce. Documents are parsed from literals or built from
 * CreateRoot, then compared with exact expected text. The tests share no state, so they can run in
 * any order. The last one ties EscapedSizeBound to Escape, which must change together.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlUtil.h"

namespace tsm::test {
namespace {

TEST(XmlDocumentTest, RefusesWhatItMustNotRead) {
    struct Case {
        const char* name;
        std::string text;
        // Passed to Parse as its size limit. The first case has 2007 bytes against 1000 and is
        // otherwise well formed; the rest get 1 MiB, so their content has to cause the refusal.
        std::size_t cap;
    };
    const Case cases[] = {
        {"over the cap", "<a>" + std::string(2000, 'x') + "</a>", 1000},
        {"external entity", "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>",
         1 << 20},
        {"entity expansion", "<!DOCTYPE a [<!ENTITY b \"bbbbbbbb\"><!ENTITY c \"&b;&b;&b;&b;\">]><a>&c;</a>", 1 << 20},
        {"unclosed", "<a><b></a>", 1 << 20},
        {"no element", "<?xml version=\"1.0\"?>", 1 << 20},
        {"empty", "", 1 << 20},
    };
    for (const Case& c : cases) {
        // A fresh document for each case keeps an earlier error text from satisfying the check on
        // a later one.
        xml::XmlDocument document;
        EXPECT_FALSE(document.Parse(c.text, c.cap)) << c.name;
        EXPECT_FALSE(document.GetError().empty()) << c.name;
        EXPECT_FALSE(document.Root()) << c.name;
    }
    // Undeclared entities stay as written; nothing is looked up.
    xml::XmlDocument document;
    ASSERT_TRUE(document.Parse("<a>&amp;&lt;&#65;&unknown;</a>"));
    EXPECT_EQ(xml::GetText(document.Root()), "&<A&unknown;");
}

TEST(XmlDocumentTest, LooksUpByLocalNameAndOptionallyIgnoringCase) {
    xml::XmlDocument document;
    ASSERT_TRUE(
        document.Parse("<s:Envelope xmlns:s=\"x\"><s:Body><u:Act><Item>1</Item><ITEM>2</ITEM>"
                       "<dlna:X_DLNADOC>DMS</dlna:X_DLNADOC><Mixed a=\"v\"><![CDATA[<raw>]]> tail</Mixed>"
                       "</u:Act></s:Body></s:Envelope>"));
    pugi::xml_node action = xml::FindChild(xml::FindChild(document.Root(), "Body"), "Act");
    ASSERT_TRUE(action);
    // By default case counts but the prefix does not, so ITEM is left out here.
    EXPECT_EQ(xml::FindChildren(action, "Item").size(), 1u);
    EXPECT_EQ(xml::FindChildren(action, "item", xml::kMatchIgnoreCase | xml::kMatchIgnorePrefix).size(), 2u);
    // An exact match compares the prefix too, so the bare name misses dlna:X_DLNADOC, which the
    // default lookup below finds with or without it.
    EXPECT_FALSE(xml::FindChild(action, "X_DLNADOC", xml::kMatchExact));
    EXPECT_EQ(xml::GetChildText(action, "X_DLNADOC"), "DMS");
    EXPECT_EQ(xml::GetChildText(action, "dlna:X_DLNADOC"), "DMS");
    // The CDATA section and the plain text after it are two nodes, joined here into one string.
    EXPECT_EQ(xml::GetChildText(action, "mixed", xml::kMatchIgnoreCase), "<raw> tail");
    EXPECT_STREQ(xml::FindAttribute(xml::FindChild(action, "Mixed"), "A", xml::kMatchIgnoreCase).value(), "v");
    EXPECT_EQ(xml::GetChildText(action, "Absent"), "");
}

TEST(XmlDocumentTest, WritesCompactOrIndentedDocuments) {
    xml::XmlDocument document;
    pugi::xml_node root = document.CreateRoot("root");
    root.append_attribute("xmlns") = "urn:x";
    // The inner call returns the new device element, which becomes the parent of name.
    xml::AppendTextChild(xml::AppendTextChild(root, "device", ""), "name", "A & <B>");
    EXPECT_EQ(document.ToString(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root xmlns=\"urn:x\"><device><name>A &amp; &lt;B&gt;</name>"
              "</device></root>");
    xml::WriteOptions options;
    options.indent = "  ";
    options.lineEnd = "\r\n";
    // An element holding just text stays on one line, since indenting inside it would change its
    // value.
    EXPECT_EQ(document.ToString(options),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<root xmlns=\"urn:x\">\r\n  <device>\r\n"
              "    <name>A &amp; &lt;B&gt;</name>\r\n  </device>\r\n</root>\r\n");
    EXPECT_EQ(xml::Escape("<a href=\"x\">'&'</a>"), "&lt;a href=&quot;x&quot;&gt;&apos;&amp;&apos;&lt;/a&gt;");
}

// The room reserved for escaped text holds it: exactly for ASCII, with room to
// spare for other bytes, whatever they are.
TEST(XmlDocumentTest, TheBoundOfEscapedTextHoldsIt) {
    const struct {
        std::string text;
        bool exact;
    } cases[] = {
        {"", true},
        {"plain title 123", true},
        {"<a href=\"x\">'&'</a>", true},
        {"tab\tline\nreturn\r", true},
        {"bell\x07 and nul" + std::string(1, '\0'), false},  // dropped, yet counted
        {"Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac", false},     // valid UTF-8
        {"bad \xff\xfe \xc3 end", false},                    // replaced
    };
    for (const auto& c : cases) {
        // For the markup case 19 bytes grow to 55, and the bound must be 55 as well. A bound below
        // the escaped size fails in either branch.
        const size_t escaped = xml::Escape(c.text).size();
        const size_t bound = xml::EscapedSizeBound(c.text);
        if (c.exact)
            EXPECT_EQ(bound, escaped) << c.text;
        else
            EXPECT_GE(bound, escaped) << c.text;
    }
}

}  // namespace
}  // namespace tsm::test
