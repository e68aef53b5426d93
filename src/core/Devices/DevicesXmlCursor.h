#pragma once
// A reading cursor over one XML document, the way the device file is walked:
// find the next element of a name among the elements of the current level,
// start that search again from the first element, step into the current element
// and back out to its parent. Element and attribute names are compared without
// regard to letter case, since the file is written by hand.

#include <cstddef>
#include <pugixml.hpp>
#include <string>
#include <string_view>

#include "platform/xml/XmlDocument.h"

class CDevicesXmlCursor {
public:
    // The largest device file read.
    static constexpr std::size_t kMaxBytes = 16 * 1024 * 1024;

    // False when the text is not well-formed XML with a root element.
    bool SetDoc(std::string_view text);

    // The next element of that name after the current one at this level becomes
    // current; false (and the position unchanged) when there is none.
    bool FindElem(std::string_view name);
    // The next search at this level starts again from its first element.
    void ResetMainPos() { m_Current = pugi::xml_node(); }
    // The children of the current element become the level; false without a current element.
    bool IntoElem();
    // Back to the parent's level, with the parent current.
    bool OutOfElem();

    // Where the cursor stands, to come back to after reading an entry however far
    // that reading went.
    struct Position {
        pugi::xml_node parent;
        pugi::xml_node current;
    };
    Position Save() const { return {m_Parent, m_Current}; }
    void Restore(const Position& position) {
        m_Parent = position.parent;
        m_Current = position.current;
    }

    // The attribute of the current element; "" when it is missing.
    std::string GetAttrib(std::string_view name) const;
    // The text of the current element.
    std::string GetData() const;

private:
    tsm::xml::XmlDocument m_Doc;
    pugi::xml_node m_Parent;
    pugi::xml_node m_Current;
};
