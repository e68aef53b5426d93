/*
 * Builds the library settings from a text file of key=value lines. It starts from the default
 * values and overwrites a field only when a line has a known key and a whole number within that
 * key's range. A missing file therefore gives plain defaults, and a repeated key takes its last
 * valid value.
 */
#include "core/Library/LibrarySettings.h"

#include <cstdlib>
#include <fstream>

#include "core/Library/LibraryLog.h"
#include "platform/os/DataFolder.h"
#include "platform/runtime/StringUtil.h"

CLibrarySettings CLibrarySettings::Load(const std::string& dataFolder) {
    CLibrarySettings settings;
    // The name is appended directly, so a folder passed in must end with its separator.
    const std::string path = (dataFolder.empty() ? tsm::os::GetDataFolder() : dataFolder) + "TesmarinMedia.conf";
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        tsm::str::Trim(key, " \t\r");
        tsm::str::Trim(value, " \t\r");
        char* end = nullptr;
        const long number = std::strtol(value.c_str(), &end, 10);
        // Rejects "50ms", where strtol stops at the 'm', while "50 # note" passes because the
        // comment is already cut off.
        if (value.empty() || *end != '\0') continue;
        // Bounds keep a typing error from stopping the queue or flooding the machine.
        if (key == "FileQueuePauseMs" && number >= 0 && number <= 10000) settings.FileQueuePauseMs = static_cast<int>(number);
        if (key == "FileQueueStartsPerPass" && number >= 1 && number <= 64)
            settings.FileQueueStartsPerPass = static_cast<int>(number);
        if (key == "CriteriaQueuePauseMs" && number >= 0 && number <= 10000)
            settings.CriteriaQueuePauseMs = static_cast<int>(number);
        if (key == "PlaylistEntriesConfined" && (number == 0 || number == 1)) settings.PlaylistEntriesConfined = number;
    }
    return settings;
}
