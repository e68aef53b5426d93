/*
 * Finds elements and attributes by name, reads and adds text, and escapes strings for XML. The
 * lookups compare through NameEquals, look one level deep and give an empty result when nothing
 * matches, so they can be chained without checks. Escaping runs through AppendEscaped, which
 * copies plain ASCII in runs and decodes the rest as UTF-8; EscapedSizeBound mirrors its rules to
 * size a buffer beforehand. Tree nodes are to hold unescaped text, as pugixml escapes when it
 * writes.
 */
#include "platform/xml/XmlUtil.h"

#include <sstream>

#include "platform/runtime/StringUtil.h"

namespace tsm::xml {

// The result is a view into the argument and lives no longer than its characters.
std::string_view LocalName(std::string_view qualifiedName) {
    std::size_t colon = qualifiedName.rfind(':');
    return colon == std::string_view::npos ? qualifiedName : qualifiedName.substr(colon + 1);
}

// match is a set of NameMatch bits. With kMatchIgnorePrefix the node s:Body matches the query
// Body, but the query s:Body does not match a node named plain Body.
bool NameEquals(std::string_view nodeName, std::string_view name, unsigned match) {
    if (match & kMatchIgnorePrefix) {
        // A prefixed query ("dlna:X_DLNADOC") still compares whole names.
        if (name.find(':') == std::string_view::npos) nodeName = LocalName(nodeName);
    }
    return (match & kMatchIgnoreCase) ? str::EqualsNoCase(nodeName, name) : nodeName == name;
}

pugi::xml_node FindChild(pugi::xml_node parent, std::string_view name, unsigned match) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && NameEquals(child.name(), name, match)) return child;
    }
    return {};
}

std::vector<pugi::xml_node> FindChildren(pugi::xml_node parent, std::string_view name, unsigned match) {
    std::vector<pugi::xml_node> found;
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && NameEquals(child.name(), name, match)) found.push_back(child);
    }
    return found;
}

// With the prefix ignored, a namespace declaration counts as well: xmlns:dc matches dc. The first
// match in document order wins.
pugi::xml_attribute FindAttribute(pugi::xml_node node, std::string_view name, unsigned match) {
    for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute()) {
        if (NameEquals(attribute.name(), name, match)) return attribute;
    }
    return {};
}

// Joins the direct text pieces, which a child element may split: text a, a child, then CDATA b
// give ab. Text inside the child is left out.
std::string GetText(pugi::xml_node node) {
    std::string text;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
    }
    return text;
}

std::string GetChildText(pugi::xml_node parent, std::string_view name, unsigned match) {
    return GetText(FindChild(parent, name, match));
}

std::string GetChildTextTrimmed(pugi::xml_node parent, std::string_view name, unsigned match) {
    std::string text = GetChildText(parent, name, match);
    return str::Trim(text);
}

pugi::xml_node AppendTextChild(pugi::xml_node parent, const char* name, std::string_view text) {
    pugi::xml_node child = parent.append_child(name);
    // set_value gets a terminated string, which a string_view need not be; the copy supplies it,
    // and a NUL inside the text ends the value there.
    if (!text.empty()) child.append_child(pugi::node_pcdata).set_value(std::string(text).c_str());
    return child;
}

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 sequence at `at` (1 to 4) and its code
// point, or 0 when the bytes there are no such sequence (overlong forms,
// surrogates and values past U+10FFFF included).
std::size_t DecodeUtf8(std::string_view text, std::size_t at, char32_t& code) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    // The smallest code point that needs this many bytes; a lower result is an overlong form. C0
    // 80 decodes to 0, below 0x80, and is refused.
    char32_t minimum = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        // Each further byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 0x29 = 0xE9.
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// XML 1.0's Char production.
bool IsXmlChar(char32_t code) {
    if (code < 0x20) return code == 0x09 || code == 0x0A || code == 0x0D;
    // Surrogates and values past U+10FFFF need no test: DecodeUtf8 has refused them.
    return code != 0xFFFE && code != 0xFFFF;
}

// Printable ASCII that stands for itself: most of every title and URL.
struct PlainBytes {
    bool plain[256] = {};
    constexpr PlainBytes() {
        for (int c = 0x20; c < 0x7F; ++c) plain[c] = c != '&' && c != '<' && c != '>' && c != '"' && c != '\'';
    }
};
constexpr PlainBytes kPlainBytes;

// The cast matters where char is signed: a byte of 0x80 or above would index before the table.
bool IsPlain(char c) { return kPlainBytes.plain[static_cast<unsigned char>(c)]; }

}  // namespace

// Adds to each byte what its replacement in AppendEscaped takes beyond one byte, so both switches
// have to change together. For the letter a, a less-than sign and the two bytes of U+00E9 the
// bound is 4 + 3 + 2 + 2 = 11, while 7 bytes are written.
std::size_t EscapedSizeBound(std::string_view text) {
    std::size_t size = text.size();
    for (const char c : text) {
        if (IsPlain(c)) continue;
        switch (c) {
            case '&':
                size += 4;
                break;
            case '<':
            case '>':
            case '\t':
                size += 3;
                break;
            case '"':
            case '\'':
                size += 5;
                break;
            case '\n':
            case '\r':
                size += 4;
                break;
            default:
                size += 2;
                break;  // at most a replacement character for the byte
        }
    }
    return size;
}

// text must not point into out, whose storage may move as it grows. Each pass copies a plain run,
// then handles one character that is not plain.
void AppendEscaped(std::string& out, std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        // A run of plain characters is copied at once.
        std::size_t end = i;
        while (end < text.size() && IsPlain(text[end])) ++end;
        if (end > i) {
            out.append(text.data() + i, end - i);
            i = end;
            if (i == text.size()) break;
        }
        const char c = text[i];
        switch (c) {
            case '&':
                out += "&amp;";
                ++i;
                continue;
            case '<':
                out += "&lt;";
                ++i;
                continue;
            case '>':
                out += "&gt;";
                ++i;
                continue;
            case '"':
                out += "&quot;";
                ++i;
                continue;
            case '\'':
                out += "&apos;";
                ++i;
                continue;
            // As references, line ends and tabs survive attribute-value normalisation
            // and line-end normalisation alike.
            case '\t':
                out += "&#9;";
                ++i;
                continue;
            case '\n':
                out += "&#10;";
                ++i;
                continue;
            case '\r':
                out += "&#13;";
                ++i;
                continue;
            default:
                break;
        }
        char32_t code = 0;
        const std::size_t length = DecodeUtf8(text, i, code);
        if (length == 0) {
            // Each byte that starts no sequence stands for one replaced character.
            out += kReplacement;
            // Moving on by one byte finds the next good character: E2 82 followed by the letter a
            // gives two replacement characters, then the a.
            ++i;
            continue;
        }
        // A well-formed character that XML forbids is skipped whole, without a replacement.
        if (IsXmlChar(code)) out.append(text.data() + i, length);
        i += length;
    }
}

std::string Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    AppendEscaped(out, text);
    return out;
}

// An empty node gives an empty string.
std::string NodeToString(pugi::xml_node node) {
    std::ostringstream out;
    node.print(out, "", pugi::format_raw, pugi::encoding_utf8);
    return out.str();
}

}  // namespace tsm::xml
