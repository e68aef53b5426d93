// DIDL-Lite pieces: values from file tags and renderers come out as XML that
// parses and keeps their text; the Filter chooses properties as players expect.

#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <string>

#include "platform/upnp/DidlFilter.h"
#include "platform/upnp/DidlWriter.h"
#include "platform/xml/XmlUtil.h"

namespace tsm::upnp::didl {
namespace {

// The element text, read back by a real XML parser; "<unreadable>" when it does not parse.
std::string ParsedText(const std::string& element) {
    // The parser runs with its default options, which turn a carriage return into a newline in
    // text and turn a raw tab or newline into a space in attributes. Those characters survive the
    // round trip only when the writer puts them out as character references.
    pugi::xml_document doc;
    if (!doc.load_string(element.c_str(), pugi::parse_default)) return "<unreadable>";
    return doc.first_child().child_value();
}

// Same reading as for element text, but of one attribute of the root element. A name that is
// absent gives an empty string, not the unreadable mark.
std::string ParsedAttribute(const std::string& element, const char* name) {
    pugi::xml_document doc;
    if (!doc.load_string(element.c_str(), pugi::parse_default)) return "<unreadable>";
    return doc.first_child().attribute(name).value();
}

// Each text goes through the writer and back through the parser, once as element text and once as
// an attribute value. Malformed UTF-8 becomes one U+FFFD per bad byte: the overlong pair gives
// two, the encoded surrogate three. Control characters and U+FFFE, which XML does not allow, are
// dropped without a substitute.
TEST(DidlEscape, HostileTextsParseAndKeepTheirText) {
    const std::string large(10 * 1024, 'x');
    struct Case {
        std::string text;
        std::string kept;  // what a parser reads back
    } cases[] = {
        {"Tom & Jerry <live> \"quoted\" 'single'", "Tom & Jerry <live> \"quoted\" 'single'"},
        {"end of CDATA ]]> here", "end of CDATA ]]> here"},
        {"bell\x07, nul-free\x01\x1F tab\tnewline\n and \r\n", "bell, nul-free tab\tnewline\n and \r\n"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5"},
        {"broken \xC3 and \xFF\xFE end", "broken \xEF\xBF\xBD and \xEF\xBF\xBD\xEF\xBF\xBD end"},
        {"overlong \xC0\xAF surrogate \xED\xA0\x80",
         "overlong \xEF\xBF\xBD\xEF\xBF\xBD surrogate "
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"cut at the end \xE2\x82", "cut at the end \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"not a character \xEF\xBF\xBE", "not a character "},
        {large + "&", large + "&"},
    };
    for (const Case& c : cases) {
        std::string element;
        // The element is "<dc:title>" (10 characters), the escaped text and "</dc:title>" (11), so
        // the escaped text alone starts at 10 and is 21 shorter than the whole.
        AppendElement(element, "dc:title", c.text);
        EXPECT_EQ(ParsedText(element), c.kept) << c.text.substr(0, 40);
        // The tag is left open without a trailing space, so the writer has to put the separating
        // space before the attribute itself.
        std::string attribute = "<res";
        AppendAttribute(attribute, "protocolInfo", c.text);
        attribute += "/>";
        EXPECT_EQ(ParsedAttribute(attribute, "protocolInfo"), c.kept) << c.text.substr(0, 40);
        // SOAP and eventing share the same escaping.
        EXPECT_EQ(xml::Escape(c.text), element.substr(10, element.size() - 21));
    }
}

// The title bit is set for each filter here, even one naming nothing known. A res attribute brings
// the res bit along, with or without the element name before the @: "res@duration,@size" gives
// title, res, duration and size. Letter case and spaces around an entry do not matter.
TEST(DidlFilter, EntriesChooseProperties) {
    struct Case {
        const char* filter;
        uint64_t mask;
    } cases[] = {
        {"", kFullMask},
        {"*", kFullMask},
        {"dc:title,*", kFullMask},
        {"dc:title", kTitle},
        {"dc:title,res", kTitle | kRes},
        {"unknown:thing", kTitle},
        {"DC:CREATOR", kTitle | kCreator},
        {"res@duration,@size", kTitle | kRes | kResDuration | kResSize},
        {"res@pv:subtitleFileUri", kTitle | kRes | kSubtitleFile},
        {"pv:subtitleFileType", kTitle | kRes | kSubtitleFile},
        {"@searchable", kTitle | kSearchable},
        {"container@searchable", kTitle | kSearchable},
        {"upnp:searchClass", kTitle | kSearchClassAndIcon},
        {"@childcount,container@childCount", kTitle | kChildCount},
        {"upnp:albumArtURI@dlna:profileID", kTitle | kAlbumArt},
        {"upnp:director", kTitle | kDirector},
        // A prefix of a name matches it: "upnp:a" is the artist, tried before actor and author.
        {"upnp:a", kTitle | kArtist},
        {" dc:date , upnp:genre ", kTitle | kDate | kGenre},
    };
    for (const Case& c : cases) EXPECT_EQ(ConvertFilterToMask(c.filter), c.mask) << c.filter;
}

TEST(DidlWriter, DurationsPeopleAndEnvelope) {
    EXPECT_EQ(FormatDuration(0), "0:00:00.000");
    EXPECT_EQ(FormatDuration(59), "0:00:59.000");
    EXPECT_EQ(FormatDuration(185), "0:03:05.000");
    EXPECT_EQ(FormatDuration(3725), "1:02:05.000");
    // 160000 seconds are 44 hours (158400), 26 minutes (1560) and 40 seconds: hours run on past a
    // day and are not padded.
    EXPECT_EQ(FormatDuration(160000), "44:26:40.000");

    std::string people;
    // An empty role leaves the attribute out instead of writing an empty one.
    AppendPeople(people, "upnp:artist", {{"A & B", "artist"}, {"Solo", ""}});
    EXPECT_EQ(people, "<upnp:artist role=\"artist\">A &amp; B</upnp:artist><upnp:artist>Solo</upnp:artist>");

    // The extra namespace text begins with its own space because it is set into the opening tag
    // behind the other attributes.
    const std::string envelope = Header(" xmlns:sec=\"http://www.sec.co.kr/dlna\"") + kFooter;
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(envelope.c_str()));
    // pugixml does not interpret namespaces, so the declarations can be read back like ordinary
    // attributes.
    EXPECT_STREQ(doc.first_child().attribute("xmlns").value(), kNamespaceDidl);
    EXPECT_STREQ(doc.first_child().attribute("xmlns:sec").value(), "http://www.sec.co.kr/dlna");
}

}  // namespace
}  // namespace tsm::upnp::didl
