/*
 * Searches and edits the field list by linear scans over one vector, with the same case-blind
 * comparison for each lookup. Add does no search, which is how repeated names come about. The
 * list's methods do not call IsSafeHeaderText, so checking text before it is sent is left to their
 * callers.
 */
#include "platform/http/HttpHeaders.h"

#include <algorithm>

#include "platform/runtime/StringUtil.h"

namespace tsm::http {

bool IsSafeHeaderText(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// The pointer leads into the list's own storage, so a later change to the list can leave it
// dangling.
const std::string* HttpHeaders::Find(std::string_view name) const {
    for (const Field& field : m_Fields) {
        if (str::EqualsNoCase(field.name, name)) return &field.value;
    }
    return nullptr;
}

void HttpHeaders::Set(std::string_view name, std::string_view value) {
    auto first = std::find_if(m_Fields.begin(), m_Fields.end(),
                              [&](const Field& field) { return str::EqualsNoCase(field.name, name); });
    if (first == m_Fields.end()) {
        m_Fields.push_back({std::string(name), std::string(value)});
        return;
    }
    first->value.assign(value);
    // The removal starts behind the first match to spare it: Set("A", "9") on A:1, B:2, a:3 leaves
    // A:9, B:2.
    auto next = std::next(first);
    m_Fields.erase(
        std::remove_if(next, m_Fields.end(), [&](const Field& field) { return str::EqualsNoCase(field.name, name); }),
        m_Fields.end());
}

void HttpHeaders::Add(std::string_view name, std::string_view value) {
    m_Fields.push_back({std::string(name), std::string(value)});
}

void HttpHeaders::SetIfAbsent(std::string_view name, std::string_view value) {
    if (!Has(name)) Add(name, value);
}

int HttpHeaders::Remove(std::string_view name) {
    auto end = std::remove_if(m_Fields.begin(), m_Fields.end(),
                              [&](const Field& field) { return str::EqualsNoCase(field.name, name); });
    // Counted before the erase, which invalidates the iterator.
    int removed = static_cast<int>(m_Fields.end() - end);
    m_Fields.erase(end, m_Fields.end());
    return removed;
}

}  // namespace tsm::http
