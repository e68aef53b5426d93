/*
 * Moves a two-node position, the parent level and the current element, through a document the
 * cursor owns. An empty current element makes the next search start at the first child; SetDoc
 * must succeed before a search can find anything.
 */
#include "core/Devices/DevicesXmlCursor.h"

#include "platform/xml/XmlUtil.h"

using tsm::xml::kMatchIgnoreCase;

bool CDevicesXmlCursor::SetDoc(std::string_view text) {
    // Cleared before parsing, since the old nodes point into the document being replaced; after a
    // failed parse every search returns false.
    m_Parent = pugi::xml_node();
    m_Current = pugi::xml_node();
    if (!m_Doc.Parse(text, kMaxBytes)) return false;
    m_Parent = m_Doc.Document();
    return true;
}

bool CDevicesXmlCursor::FindElem(std::string_view name) {
    if (!m_Parent) return false;
    pugi::xml_node next = m_Current ? m_Current.next_sibling() : m_Parent.first_child();
    for (; next; next = next.next_sibling()) {
        if (next.type() == pugi::node_element && tsm::xml::NameEquals(next.name(), name, kMatchIgnoreCase)) {
            m_Current = next;
            return true;
        }
    }
    return false;
}

bool CDevicesXmlCursor::IntoElem() {
    if (!m_Current) return false;
    m_Parent = m_Current;
    m_Current = pugi::xml_node();
    return true;
}

bool CDevicesXmlCursor::OutOfElem() {
    // At the top level the parent is the document node, so there is nothing to leave.
    if (!m_Parent || m_Parent.type() == pugi::node_document) return false;
    m_Current = m_Parent;
    m_Parent = m_Parent.parent();
    return true;
}

std::string CDevicesXmlCursor::GetAttrib(std::string_view name) const {
    if (!m_Current) return {};
    return tsm::xml::FindAttribute(m_Current, name, kMatchIgnoreCase).value();
}

std::string CDevicesXmlCursor::GetData() const { return m_Current ? tsm::xml::GetText(m_Current) : std::string(); }
