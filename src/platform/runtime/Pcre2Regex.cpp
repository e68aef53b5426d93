#include "platform/runtime/Pcre2Regex.h"

#include "platform/runtime/ThreadExitObject.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace tsm {

struct Pcre2Regex::Compiled {
    explicit Compiled(pcre2_code* compiledCode) : code(compiledCode) {}
    ~Compiled() { pcre2_code_free(code); }
    Compiled(const Compiled&) = delete;
    Compiled& operator=(const Compiled&) = delete;

    pcre2_code* code;
};

namespace {

// Searches only report the whole match, so one offset pair serves every pattern.
// Each thread has its own block: a compiled pattern is shared by all threads.
pcre2_match_data* ThreadMatchData() {
    struct Holder {
        pcre2_match_data* data = pcre2_match_data_create(1, nullptr);
        ~Holder() { pcre2_match_data_free(data); }
    };
    static ThreadExitObject<Holder> holder;
    return holder.Get().data;
}

}  // namespace

Pcre2Regex::Pcre2Regex() = default;
Pcre2Regex::~Pcre2Regex() = default;

bool Pcre2Regex::Compile(std::string_view pattern, bool caseless, std::string* error) {
    m_Compiled.reset();
    uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
    if (caseless) options |= PCRE2_CASELESS;
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &errorCode,
                                     &errorOffset, nullptr);
    if (!code) {
        if (error) {
            PCRE2_UCHAR message[256];
            if (pcre2_get_error_message(errorCode, message, sizeof(message)) < 0) message[0] = 0;
            *error = reinterpret_cast<const char*>(message);
            *error += " at offset " + std::to_string(errorOffset);
        }
        return false;
    }
    // Device patterns run on every request; the JIT is only a speed-up, so a
    // platform without it keeps the interpreter.
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    m_Compiled = std::make_unique<Compiled>(code);
    return true;
}

bool Pcre2Regex::IsValid() const { return m_Compiled != nullptr; }

bool Pcre2Regex::Search(std::string_view text, size_t* offset, size_t* length) const {
    if (!m_Compiled) return false;
    // A view may point nowhere when empty; PCRE2 wants a real address.
    const char* subject = text.empty() ? "" : text.data();
    pcre2_match_data* matchData = ThreadMatchData();
    if (!matchData) return false;
    // 0 means the match has more groups than the block has room for; the whole match is still there.
    const int rc =
        pcre2_match(m_Compiled->code, reinterpret_cast<PCRE2_SPTR>(subject), text.size(), 0, 0, matchData, nullptr);
    if (rc < 0) return false;
    const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(matchData);
    // \K inside a lookahead can put the end before the start; such a match has no extent.
    const size_t start = vector[0];
    const size_t end = vector[1] < start ? start : vector[1];
    if (offset) *offset = start;
    if (length) *length = end - start;
    return true;
}

}  // namespace tsm
