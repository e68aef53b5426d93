/*
 * Rewrites a text so that it stays on one log line, turning control characters into visible
 * escapes.
 */
#include "platform/runtime/LogText.h"

#include <cstdio>

std::string EscapeLogText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and get escaped.
    for (unsigned char c : text) {
        // Doubled, so that a backslash followed by n in the text differs from an escaped line
        // break.
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}
