/*
 * Guards pugixml's parser with checks before and after it runs, and writes the tree back as UTF-8
 * text. Parse and CreateRoot both discard the previous content first, so node handles taken
 * earlier are no longer valid after either call.
 */
#include "platform/xml/XmlDocument.h"

#include <sstream>

namespace tsm::xml {

bool XmlDocument::Parse(std::string_view text, std::size_t maxBytes) {
    m_Doc.reset();
    m_Error.clear();
    // A text of exactly maxBytes still passes.
    if (text.size() > maxBytes) {
        m_Error = "document larger than " + std::to_string(maxBytes) + " bytes";
        return false;
    }
    // Refused before parsing as well as after: a declaration in a multi-byte
    // encoding would not show in the byte search, but it does show as a node.
    if (text.find("<!DOCTYPE") != std::string_view::npos) {
        m_Error = "document type declarations are not accepted";
        return false;
    }
    // pugixml drops doctype nodes by default; parse_doctype keeps them, without which the loop
    // below would find nothing. The text is copied, so it need not outlive the call.
    pugi::xml_parse_result result =
        m_Doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_doctype);
    if (!result) {
        m_Error = std::string(result.description()) + " at offset " + std::to_string(result.offset);
        m_Doc.reset();
        return false;
    }
    for (pugi::xml_node child = m_Doc.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_doctype) {
            m_Error = "document type declarations are not accepted";
            m_Doc.reset();
            return false;
        }
    }
    if (!m_Doc.document_element()) {
        m_Error = "no document element";
        return false;
    }
    return true;
}

pugi::xml_node XmlDocument::CreateRoot(const char* name) {
    m_Doc.reset();
    return m_Doc.append_child(name);
}

std::string XmlDocument::ToString(const WriteOptions& options) const {
    std::ostringstream out;
    unsigned flags = pugi::format_no_declaration | pugi::format_raw;
    const char* indent = "";
    if (options.indent) {
        flags = pugi::format_no_declaration | pugi::format_indent;
        indent = options.indent;
    }
    m_Doc.save(out, indent, flags, pugi::encoding_utf8);
    std::string text = out.str();
    if (options.indent && std::string_view(options.lineEnd) != "\n") {
        // pugixml ends lines with "\n"; peers that want CR LF get them everywhere.
        std::string converted;
        converted.reserve(text.size() + text.size() / 16);
        for (char c : text) {
            if (c == '\n')
                converted += options.lineEnd;
            else
                converted += c;
        }
        text.swap(converted);
    }
    // Added after the line-end conversion: a CR LF in lineEnd would otherwise have its LF
    // converted again and come out as CR CR LF.
    if (options.declaration) text = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + options.lineEnd + text;
    return text;
}

}  // namespace tsm::xml
