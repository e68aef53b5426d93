#pragma once
// An ordered list of HTTP header fields. Names are looked up ignoring case and
// written as the caller spelled them; several fields may share a name.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tsm::http {

class HttpHeaders {
public:
    struct Field {
        std::string name;
        std::string value;
    };

    // The first field of that name; null when there is none.
    const std::string* Find(std::string_view name) const;
    std::string Get(std::string_view name) const {
        auto* v = Find(name);
        return v ? *v : std::string();
    }
    bool Has(std::string_view name) const { return Find(name) != nullptr; }

    // Replaces the value of the first field of that name (keeping its place) and
    // drops the others; appends a new field when there is none.
    void Set(std::string_view name, std::string_view value);
    // Appends a field even when others of that name exist.
    void Add(std::string_view name, std::string_view value);
    // Sets the field only when none of that name exists yet.
    void SetIfAbsent(std::string_view name, std::string_view value);
    // Removes every field of that name; the count removed.
    int Remove(std::string_view name);

    const std::vector<Field>& Fields() const { return m_Fields; }
    bool Empty() const { return m_Fields.empty(); }
    void Clear() { m_Fields.clear(); }

private:
    std::vector<Field> m_Fields;
};

// Header values from handlers end up in the message as they are; a CR or LF in
// them would let data forge further headers or a second response.
bool IsSafeHeaderText(std::string_view text);

}  // namespace tsm::http
