/*
 * Turns the text of a search into a tree by recursive descent in a single pass from left to right.
 * Parse deals with the limits and "*", then ParseOr hands down through ParseJoined and
 * ParsePrimary to ParseCondition, and a parenthesis leads back up to ParseOr. These steps share
 * one position, which moves forward only past what was accepted, and one error text. A null node
 * means failure and is passed straight up, so a partial tree never reaches the caller.
 */
#include "core/Database/Main/SearchCriteriaParser.h"

#include <cctype>
#include <cstring>

#include "platform/runtime/StringUtil.h"

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The punctuation keeps a name such as upnp:author@role one word, while "=", "<", quotes and
// parentheses end it. The cast matters: isalnum is undefined for a negative char, which bytes
// above 127 can be.
bool IsWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == ':' || c == '@' || c == '_' || c == '-' || c == '.';
}

struct WordOperator {
    const char* word;
    SearchCriteria::Op op;
};

const WordOperator kWordOperators[] = {{"contains", SearchCriteria::Op::Contains},
                                       {"doesNotContain", SearchCriteria::Op::DoesNotContain},
                                       {"startsWith", SearchCriteria::Op::StartsWith},
                                       {"derivedfrom", SearchCriteria::Op::DerivedFrom},
                                       {"exists", SearchCriteria::Op::Exists}};

}  // namespace

std::unique_ptr<SearchCriteria> SearchCriteriaParser::Parse(const std::string& text, std::string& error) {
    error.clear();
    if (text.size() > kMaxLength) {
        error = "criteria longer than 4 KiB";
        return nullptr;
    }
    SearchCriteriaParser parser(text);
    parser.SkipSpace();
    if (parser.AtEnd()) {
        error = "empty criteria";
        return nullptr;
    }
    if (text[parser.m_Pos] == '*') {
        ++parser.m_Pos;
        parser.SkipSpace();
        if (!parser.AtEnd()) {
            error = "text after \"*\"";
            return nullptr;
        }
        // A default node has the kind All, so nothing needs to be set.
        return std::make_unique<SearchCriteria>();
    }
    std::unique_ptr<SearchCriteria> tree = parser.ParseOr(0);
    if (tree) {
        parser.SkipSpace();
        // ParseOr stops at the first thing it cannot join, such as the last ")" in (a = "1")), so
        // what is left over has to be refused here.
        if (!parser.AtEnd()) tree = parser.Fail("unexpected text at " + std::to_string(parser.m_Pos));
    }
    if (!tree) error = parser.m_Error.empty() ? "malformed criteria" : parser.m_Error;
    return tree;
}

// The first reason is kept, being the one nearest the fault. The null it returns lets callers fail
// in one statement.
std::unique_ptr<SearchCriteria> SearchCriteriaParser::Fail(const std::string& why) {
    if (m_Error.empty()) m_Error = why;
    return nullptr;
}

void SearchCriteriaParser::SkipSpace() {
    while (!AtEnd() && IsSpace(m_Text[m_Pos])) ++m_Pos;
}

std::string SearchCriteriaParser::PeekWord() const {
    size_t end = m_Pos;
    while (end < m_Text.size() && IsWordChar(m_Text[end])) ++end;
    return m_Text.substr(m_Pos, end - m_Pos);
}

// The whole word is compared, so "order" is not taken for "or". On a mismatch only whitespace has
// been passed, and the word is still there to be read.
bool SearchCriteriaParser::TakeKeyword(const char* keyword) {
    SkipSpace();
    const std::string word = PeekWord();
    if (!tsm::str::EqualsNoCase(word, keyword)) return false;
    m_Pos += word.size();
    return true;
}

std::unique_ptr<SearchCriteria> SearchCriteriaParser::ParseOr(int depth) { return ParseJoined(depth, false); }

// Operands joined by one logical operator become one node with all of them; "and"
// joins primaries, "or" joins what "and" joined.
std::unique_ptr<SearchCriteria> SearchCriteriaParser::ParseJoined(int depth, bool conjunction) {
    // Depth is passed on unchanged because only parentheses nest. For a or b and c, the "or" level
    // reads a, then an And of b and c as its second operand.
    const auto operand = [&]() { return conjunction ? ParsePrimary(depth) : ParseJoined(depth, true); };
    const char* keyword = conjunction ? "and" : "or";
    std::unique_ptr<SearchCriteria> first = operand();
    if (!first) return nullptr;
    // A lone operand is returned as it is, which is why an And or Or node has at least two.
    if (!TakeKeyword(keyword)) return first;
    auto node = std::make_unique<SearchCriteria>();
    node->kind = conjunction ? SearchCriteria::Kind::And : SearchCriteria::Kind::Or;
    node->operands.push_back(std::move(first));
    do {
        std::unique_ptr<SearchCriteria> next = operand();
        if (!next) return nullptr;
        node->operands.push_back(std::move(next));
    } while (TakeKeyword(keyword));
    return node;
}

std::unique_ptr<SearchCriteria> SearchCriteriaParser::ParsePrimary(int depth) {
    SkipSpace();
    if (AtEnd()) return Fail("criteria end where a condition was expected");
    if (m_Text[m_Pos] != '(') return ParseCondition();
    // The outermost level is depth 0, so 16 open parentheses pass and the 17th is refused. This
    // bounds the recursion.
    if (depth >= kMaxDepth) return Fail("parentheses nested deeper than 16");
    ++m_Pos;
    std::unique_ptr<SearchCriteria> inner = ParseOr(depth + 1);
    if (!inner) return nullptr;
    SkipSpace();
    if (AtEnd() || m_Text[m_Pos] != ')') return Fail("unbalanced parenthesis");
    ++m_Pos;
    return inner;
}

// Expects ParsePrimary to have skipped whitespace and found text left.
std::unique_ptr<SearchCriteria> SearchCriteriaParser::ParseCondition() {
    // Counts over the whole text, not per parenthesis: the 65th condition fails.
    if (++m_Conditions > kMaxConditions) return Fail("more than 64 conditions");
    auto node = std::make_unique<SearchCriteria>();
    node->kind = SearchCriteria::Kind::Condition;
    node->property = PeekWord();
    if (node->property.empty()) return Fail("a property was expected at " + std::to_string(m_Pos));
    m_Pos += node->property.size();
    SkipSpace();
    if (AtEnd()) return Fail("criteria end after a property");

    // The relational operators may touch the property and the value; the word
    // operators are words of their own.
    const char c = m_Text[m_Pos];
    // At the end of the text the zero matches no operator's second character.
    const char next = m_Pos + 1 < m_Text.size() ? m_Text[m_Pos + 1] : '\0';
    if (c == '=') {
        node->op = SearchCriteria::Op::Equal;
        m_Pos += 1;
    } else if (c == '!' && next == '=') {
        node->op = SearchCriteria::Op::NotEqual;
        m_Pos += 2;
    } else if (c == '<') {
        node->op = next == '=' ? SearchCriteria::Op::LessEqual : SearchCriteria::Op::Less;
        m_Pos += next == '=' ? 2 : 1;
    } else if (c == '>') {
        node->op = next == '=' ? SearchCriteria::Op::GreaterEqual : SearchCriteria::Op::Greater;
        m_Pos += next == '=' ? 2 : 1;
    } else {
        const std::string word = PeekWord();
        bool known = false;
        for (const WordOperator& entry : kWordOperators) {
            if (tsm::str::EqualsNoCase(word, entry.word)) {
                node->op = entry.op;
                known = true;
                break;
            }
        }
        if (!known) return Fail("unknown operator \"" + word.substr(0, 40) + "\"");
        m_Pos += word.size();
        // So contains"x" is refused, though ="x" is accepted.
        if (AtEnd() || !IsSpace(m_Text[m_Pos])) return Fail("an operator word must be followed by whitespace");
    }
    SkipSpace();
    if (node->op == SearchCriteria::Op::Exists) {
        const std::string word = PeekWord();
        if (tsm::str::EqualsNoCase(word, "true"))
            node->exists = true;
        else if (!tsm::str::EqualsNoCase(word, "false"))
            return Fail("exists takes true or false");
        m_Pos += word.size();
        return node;
    }
    if (!ReadQuoted(node->value)) return nullptr;
    return node;
}

// Appends to value and leaves the position after the closing quote. An empty pair of quotes is a
// valid, empty value.
bool SearchCriteriaParser::ReadQuoted(std::string& value) {
    if (AtEnd() || m_Text[m_Pos] != '"') {
        Fail("a quoted value was expected at " + std::to_string(m_Pos));
        return false;
    }
    ++m_Pos;
    while (!AtEnd()) {
        const char c = m_Text[m_Pos++];
        if (c == '"') return true;
        if (c == '\\') {
            // A backslash as the last character has nothing to escape, and ends as an unterminated
            // value.
            if (AtEnd()) break;
            const char escaped = m_Text[m_Pos++];
            if (escaped != '"' && escaped != '\\') {
                Fail("unknown escape in a quoted value");
                return false;
            }
            value += escaped;
            continue;
        }
        value += c;
    }
    Fail("unterminated quoted value");
    return false;
}
