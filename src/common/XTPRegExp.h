#pragma once
// The regular-expression object of the title clean-up and the device recognition:
// set a pattern, choose whether letter case matters, then test texts or find the
// first match. Only ever the first match: callers loop themselves when they want
// more. Case matters until SetCaseSensitive(false).
//
// Defined entirely here, so any library can use it without linking another; the
// engine is PCRE2 (platform/runtime/Pcre2Regex.h). Positions and lengths count
// characters, not bytes, since callers cut texts by character.
//
// One object per user and thread.

#include <memory>
#include <optional>
#include <string>

#include "platform/runtime/Log.h"
#include "platform/runtime/Pcre2Regex.h"
#include "platform/runtime/StringUtil.h"

class CXTPRegExp {
public:
    CXTPRegExp() = default;
    ~CXTPRegExp() = default;
    CXTPRegExp(const CXTPRegExp&) = delete;
    CXTPRegExp& operator=(const CXTPRegExp&) = delete;

    // True when the object exists (made now or before). The engine is part of the
    // program, so this does not fail.
    bool CreateInstance() {
        if (RegExp) return true;
        RegExp = std::make_unique<tsm::Pcre2Regex>();
        // Like the empty pattern a new object starts with: it matches at the start of any text.
        RegExp->Compile(m_Pattern, m_IgnoreCase);
        return true;
    }

    // A pattern that does not compile is logged and never matches.
    void SetPattern(const std::string& pattern) {
        if (!CreateInstance()) return;
        m_Pattern = pattern;
        if (!RegExp->Compile(m_Pattern, m_IgnoreCase))
            TSM_LOG(Logger(), tsm::log::SEVERE, __FILE__, "CXTPRegExp::SetPattern", "Failed to put_Pattern: %s",
                    pattern.c_str());
    }

    void SetCaseSensitive(bool caseSensitive) {
        if (!CreateInstance() || m_IgnoreCase == !caseSensitive) return;
        m_IgnoreCase = !caseSensitive;
        RegExp->Compile(m_Pattern, m_IgnoreCase);
    }

    // The pattern matches somewhere in the text.
    bool Test(const std::string& text) { return CreateInstance() && RegExp->Search(text, nullptr, nullptr); }

    // The number of matches found and kept for GetMatch: 0 or 1.
    int Execute(const std::string& text) {
        Matches.reset();
        size_t offset = 0;
        size_t length = 0;
        if (!CreateInstance() || !RegExp->Search(text, &offset, &length)) return 0;
        const std::string_view view(text);
        Matches = Match{static_cast<long>(tsm::str::Utf8CharCount(view.substr(0, offset))),
                        static_cast<long>(tsm::str::Utf8CharCount(view.substr(offset, length)))};
        return 1;
    }

    // The match of the last Execute with that index: its first character (0-based)
    // and its length in characters.
    bool GetMatch(int index, long* firstIndex, long* length) const {
        if (!Matches || !firstIndex || !length || index != 0) return false;
        *firstIndex = Matches->firstIndex;
        *length = Matches->length;
        return true;
    }

private:
    struct Match {
        long firstIndex;
        long length;
    };

    static tsm::log::Logger* Logger() {
        static tsm::log::Logger* logger = tsm::log::LogManager::Instance().GetLogger("TSMM");
        return logger;
    }

    std::unique_ptr<tsm::Pcre2Regex> RegExp;
    std::optional<Match> Matches;
    std::string m_Pattern;
    bool m_IgnoreCase = false;
};
