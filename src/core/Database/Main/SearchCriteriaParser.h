#pragma once
// Reads the search grammar of ContentDirectory: "*", conditions of a property, an
// operator and a quoted value (or "exists" with true/false), joined by "and" (which
// binds first) and "or", with parentheses. Keywords ignore case; any whitespace
// separates. The text comes from any control point, so every bound is checked and
// the size of the tree is capped before anything else looks at it.

#include <memory>
#include <string>

#include "core/Database/Main/SearchCriteria.h"

class SearchCriteriaParser {
public:
    static constexpr size_t kMaxLength = 4096;
    static constexpr int kMaxDepth = 16;
    static constexpr int kMaxConditions = 64;

    // The tree, or null with `error` saying why the text was refused.
    static std::unique_ptr<SearchCriteria> Parse(const std::string& text, std::string& error);

private:
    explicit SearchCriteriaParser(const std::string& text) : m_Text(text) {}

    std::unique_ptr<SearchCriteria> ParseOr(int depth);
    std::unique_ptr<SearchCriteria> ParseJoined(int depth, bool conjunction);
    std::unique_ptr<SearchCriteria> ParsePrimary(int depth);
    std::unique_ptr<SearchCriteria> ParseCondition();
    bool ReadQuoted(std::string& value);
    // The next word (property or keyword characters), without moving past it.
    std::string PeekWord() const;
    // True, and moves past it, when the next word is `keyword` (ignoring case).
    bool TakeKeyword(const char* keyword);
    void SkipSpace();
    bool AtEnd() const { return m_Pos >= m_Text.size(); }
    std::unique_ptr<SearchCriteria> Fail(const std::string& why);

    const std::string& m_Text;
    size_t m_Pos = 0;
    int m_Conditions = 0;
    std::string m_Error;
};
