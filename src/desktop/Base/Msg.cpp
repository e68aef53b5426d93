/*
 * Turns string ids into texts and fills their printf-style placeholders under control of the
 * arguments really given. Format loads a text and hands it to FormatChecked, which rebuilds each
 * placeholder in a normal form and lets FormatOne print one argument with it. If the loaded text
 * fails, the built-in text goes through the same check.
 */
#include "desktop/Base/Msg.h"

#include <cstdio>
#include <cstring>

#include "desktop/Base/DesktopLog.h"
#include "desktop/Base/StringTable.h"

namespace {

constexpr const char* kMsgSource = "Msg";

std::string Load(unsigned id, const char* function) {
    if (auto text = CStringTable::Instance().Find(id)) return *text;
    DESKTOP_LOG(SEVERE, kMsgSource, function, "Unknown resource string ID: %d", static_cast<int>(id));
    return "???";
}

// One placeholder, as the C library takes it, with the kind of argument it needs.
bool FormatOne(const std::string& spec, char conversion, const CMsg::Arg& arg, std::string& out) {
    char buffer[512];
    int written = -1;
    if (conversion == 's') {
        const auto* text = std::get_if<std::string>(&arg);
        if (!text) return false;
        // Width and precision apply to strings too; the text itself is never a format.
        written = std::snprintf(buffer, sizeof buffer, spec.c_str(), text->c_str());
        // snprintf returns the length it wanted, so 512 or more means the buffer cut the text. A
        // plain %s then appends the whole string; with a width or precision, as in "%-600s", the
        // result stays cut at 511 bytes.
        if (written >= 0 && static_cast<size_t>(written) >= sizeof buffer && spec == "%s") {
            out += *text;
            return true;
        }
    } else if (conversion == 'f') {
        const auto* number = std::get_if<double>(&arg);
        if (!number) return false;
        written = std::snprintf(buffer, sizeof buffer, spec.c_str(), *number);
    } else {
        // The variant must hold exactly this kind: a double given for %d fails the whole text
        // instead of being converted.
        const auto* number = std::get_if<long long>(&arg);
        if (!number) return false;
        written = std::snprintf(buffer, sizeof buffer, spec.c_str(), *number);
    }
    if (written < 0) return false;
    // The wanted length can exceed the buffer, whose last byte is the terminator, hence the limit
    // of 511.
    out.append(buffer, std::min<size_t>(static_cast<size_t>(written), sizeof buffer - 1));
    return true;
}

}  // namespace

CMsg::CMsg(unsigned id) : m_Text(Load(id, "CMsg::CMsg")) {}

// Copies ordinary bytes and consumes one argument per placeholder: "%s: %03ld" with "Disk" and 42
// gives "Disk: 042". Everything collects in a local result, which reaches the caller only after
// the last check.
bool CMsg::FormatChecked(const std::string& text, const std::vector<Arg>& args, std::string& out) {
    std::string result;
    size_t next = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            result += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '%') {
            result += '%';
            ++i;
            continue;
        }
        // Flags, width and precision as digits only: a '*' would take an argument unseen.
        std::string spec = "%";
        size_t at = i + 1;
        while (at < text.size() && std::strchr("-+ #0", text[at])) spec += text[at++];
        while (at < text.size() && (std::isdigit(static_cast<unsigned char>(text[at])) || text[at] == '.'))
            spec += text[at++];
        // The length includes the leading percent sign, so at most eleven flag, width and
        // precision characters pass.
        if (spec.size() > 12) return false;
        if (text.compare(at, 3, "I64") == 0)
            at += 3;
        else if (text.compare(at, 2, "ll") == 0)
            at += 2;
        else if (at < text.size() && text[at] == 'l')
            at += 1;
        // A text that ends inside a placeholder, such as "50%", fails here; a literal percent sign
        // has to be written "%%".
        if (at >= text.size()) return false;
        const char conversion = text[at];
        // The text's own length modifier was skipped, and "ll" is put in because Arg carries
        // integers as long long: "%5ld" becomes "%5lld". Conversions outside this list, such as x
        // or n, are refused.
        if (conversion == 'd' || conversion == 'i')
            spec += "lld";
        else if (conversion == 'u')
            spec += "llu";
        else if (conversion == 's' || conversion == 'f')
            spec += conversion;
        else
            return false;
        if (next >= args.size() || !FormatOne(spec, conversion, args[next++], result)) return false;
        // Leaves i on the conversion character, which the loop's increment then passes.
        i = at;
    }
    // Surplus arguments count as a mismatch, just as missing ones do.
    if (next != args.size()) return false;
    out = std::move(result);
    return true;
}

std::string CMsg::Format(unsigned id, const std::vector<Arg>& args) {
    const std::string text = Load(id, "CMsg::Format");
    std::string out;
    if (FormatChecked(text, args, out)) return out;
    const auto builtIn = CStringTable::Instance().FindBuiltIn(id);
    DESKTOP_LOG(SEVERE, kMsgSource, "CMsg::Format",
                "String %d does not take the %d arguments given; the program's own text is used", static_cast<int>(id),
                static_cast<int>(args.size()));
    if (builtIn && FormatChecked(*builtIn, args, out)) return out;
    // The last resort shows a text with its placeholders unfilled: the built-in one if the id has
    // one, else the loaded one.
    return builtIn ? *builtIn : text;
}
