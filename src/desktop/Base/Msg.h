#pragma once
// A text of the program's string table by id, in the current language: the pack's
// text, else the program's own, else "???" with one SEVERE line. Texts with
// printf-style placeholders are filled through Format, which checks every
// placeholder against the arguments given: a pack text that asks for other
// arguments than the call has is logged and the program's English text is used.

#include <string>
#include <variant>
#include <vector>

class CMsg {
public:
    explicit CMsg(unsigned id);

    const std::string& Text() const { return m_Text; }
    operator const std::string&() const { return m_Text; }
    const char* c_str() const { return m_Text.c_str(); }

    using Arg = std::variant<long long, double, std::string>;
    // The text of the id with its placeholders (%s, %d, %ld, %lld, %I64d, %u, %f
    // with flags, width and precision, and %%) filled from the arguments, in order.
    static std::string Format(unsigned id, const std::vector<Arg>& args);
    // The same on a given text; false (and `out` untouched) when its placeholders
    // do not match the arguments in number and kind.
    static bool FormatChecked(const std::string& text, const std::vector<Arg>& args, std::string& out);

private:
    std::string m_Text;
};
