/*
 * Keeps the program's start-up entry as a small file under the user's configuration folder. The
 * path is worked out afresh from the environment on each call, so the functions share no state.
 * Writing passes the program's path through two layers in a fixed order: first the quoting of an
 * Exec argument, then the escapes of a desktop-entry string. File errors are not passed on to the
 * caller.
 */
#include "desktop/Options/AutostartEntry.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tsm::options {
namespace {
constexpr const char* kFileName = "TesmarinMedia.desktop";
constexpr const char* kReserved = " \t\n\"'\\><~|&;$*?#()`";

std::string ConfigHome() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // An unset, empty or relative value is ignored in favour of the .config folder under HOME.
    if (config && *config == '/') return config;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.config";
}

// An Exec argument: quoted when it holds a reserved character, with ", `, $ and
// \ escaped inside the quotes; a percent sign doubled, as it starts a field code.
std::string QuotedArgument(const std::string& argument) {
    std::string quoted;
    for (char c : argument) {
        if (c == '%')
            quoted += '%';
        else if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    // The test reads the raw argument. The four characters escaped above are all reserved, so an
    // added backslash stands inside quotes; a lone % is doubled but brings no quotes.
    return argument.find_first_of(kReserved) == std::string::npos ? quoted : "\"" + quoted + "\"";
}

// The escapes of a string value, applied over the Exec quoting.
std::string StringValue(const std::string& text) {
    std::string value;
    for (char c : text) {
        switch (c) {
            case '\\':
                value += "\\\\";
                break;
            case '\n':
                value += "\\n";
                break;
            case '\t':
                value += "\\t";
                break;
            case '\r':
                value += "\\r";
                break;
            default:
                value += c;
        }
    }
    return value;
}
}  // namespace

std::string AutostartFilePath() { return ConfigHome() + "/autostart/" + kFileName; }

// Quoting has to come first, so that its backslashes are doubled as well: /opt/a $b becomes
// "/opt/a \$b", then "/opt/a \\$b".
std::string AutostartExecValue(const std::string& program) { return StringValue(QuotedArgument(program)); }

bool AutostartExists() {
    std::error_code error;
    return std::filesystem::is_regular_file(AutostartFilePath(), error);
}

void WriteAutostart(const std::string& program) {
    const std::filesystem::path file = AutostartFilePath();
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    // The folder must exist by now, as opening a stream creates none; an older entry is replaced
    // whole.
    std::ofstream out(file, std::ios::trunc);
    out << "[Desktop Entry]\nType=Application\nName=Tesmarin Media\nExec=" << AutostartExecValue(program)
        << "\nX-GNOME-Autostart-enabled=true\n";
}

void RemoveAutostart() {
    std::error_code error;
    std::filesystem::remove(AutostartFilePath(), error);
}

}  // namespace tsm::options
