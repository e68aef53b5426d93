#pragma once
// An XML document read from untrusted text or built in memory, over pugixml.
//
// Parsing refuses input larger than the caller's cap and any document type
// declaration: no DTD is ever read, so no entity can expand or reach a file.
// Only the five predefined entities and character references are decoded.

#include <cstddef>
#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace tsm::xml {

struct WriteOptions {
    bool declaration = true;       // <?xml version="1.0" encoding="UTF-8"?>
    const char* lineEnd = "\n";    // after the declaration and, when indenting, after each element
    const char* indent = nullptr;  // null: everything on one line with no whitespace added
};

class XmlDocument {
public:
    static constexpr std::size_t kDefaultMaxBytes = 1024 * 1024;

    XmlDocument() = default;
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    // False (with GetError()) for text over the cap, a DOCTYPE, malformed XML or a
    // document without an element. A failed parse leaves the document empty.
    bool Parse(std::string_view text, std::size_t maxBytes = kDefaultMaxBytes);
    const std::string& GetError() const { return m_Error; }

    // The document element; an empty node when there is none.
    pugi::xml_node Root() const { return m_Doc.document_element(); }
    pugi::xml_document& Document() { return m_Doc; }

    // Replaces the document by a single element of that name and returns it.
    pugi::xml_node CreateRoot(const char* name);

    std::string ToString(const WriteOptions& options = {}) const;

private:
    pugi::xml_document m_Doc;
    std::string m_Error;
};

}  // namespace tsm::xml
