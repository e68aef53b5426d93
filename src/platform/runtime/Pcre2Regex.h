#pragma once
// One compiled regular expression over UTF-8 text (PCRE2). Patterns use the
// JavaScript-like syntax the device file and the title clean-up are written in:
// \d, \s and \w stay ASCII classes. A text that is not valid UTF-8 (a raw file
// name) is still searched; its ill-formed bytes simply never match.
//
// Compile once, then search from any number of threads at once: each thread
// matches with a block of its own.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace tsm {

class Pcre2Regex {
public:
    Pcre2Regex();
    ~Pcre2Regex();
    Pcre2Regex(const Pcre2Regex&) = delete;
    Pcre2Regex& operator=(const Pcre2Regex&) = delete;

    // Replaces the pattern. On a pattern that does not compile the result is false,
    // `error` (when given) gets the compiler's reason, and nothing matches until a
    // good pattern is set.
    bool Compile(std::string_view pattern, bool caseless, std::string* error = nullptr);
    bool IsValid() const;

    // The first match in the text, as a byte offset and a byte length.
    bool Search(std::string_view text, size_t* offset, size_t* length) const;

private:
    struct Compiled;
    std::unique_ptr<Compiled> m_Compiled;
};

}  // namespace tsm
