#include "core/Library/Intake/LibrarySettings.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "core/Analysis/FFmpegHelper.h"
#include "platform/os/DataFolder.h"
#include "platform/os/SettingsFile.h"
#include "platform/runtime/StringUtil.h"

namespace {

// The last value of the key within the bounds wins. The key counts in any group
// and may carry a comment after '#': the file was read line by line before it
// had groups, and files written then (or a key added below a group later) rely on it.
template <typename Value>
void ReadNumber(const tsm::os::SettingsFile& file, const char* key, long low, long high, Value& setting) {
    for (std::string value : file.GetInAnyGroup(key)) {
        const size_t hash = value.find('#');
        if (hash != std::string::npos) value.erase(hash);
        tsm::str::Trim(value);
        char* end = nullptr;
        const long number = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || number < low || number > high) continue;
        setting = static_cast<Value>(number);
    }
}

}  // namespace

int CLibrarySettings::VideoSlots() const {
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return std::min(FileQueueVideosAtOnce, cores);
}

void CLibrarySettings::ApplyToAnalysis() const { CFFmpegHelper::s_InProcess = FFmpegInProcess; }

CLibrarySettings CLibrarySettings::Load(const std::string& dataFolder) {
    CLibrarySettings settings;
    tsm::os::SettingsFile file((dataFolder.empty() ? tsm::os::GetDataFolder() : dataFolder) + "TesmarinMedia.conf");
    file.Load();
    // Bounds keep a typing error from stopping the queue or flooding the machine.
    ReadNumber(file, "FileQueuePauseMs", 0, 10000, settings.FileQueuePauseMs);
    ReadNumber(file, "FileQueueStartsPerPass", 1, 64, settings.FileQueueStartsPerPass);
    ReadNumber(file, "FileQueueVideosAtOnce", 0, 64, settings.FileQueueVideosAtOnce);
    ReadNumber(file, "FFmpegInProcess", 0, 1, settings.FFmpegInProcess);
    ReadNumber(file, "CriteriaQueuePauseMs", 0, 10000, settings.CriteriaQueuePauseMs);
    ReadNumber(file, "CriteriaFilesPerPass", 1, 1000, settings.CriteriaFilesPerPass);
    ReadNumber(file, "PlaylistEntriesConfined", 0, 1, settings.PlaylistEntriesConfined);
    for (std::string value : file.GetInAnyGroup("WebHostNames")) {
        if (const size_t hash = value.find('#'); hash != std::string::npos) value.erase(hash);
        settings.WebHostNames.clear();
        for (std::string name : tsm::str::Split(value, ',')) {
            tsm::str::Trim(name);
            if (!name.empty()) settings.WebHostNames.push_back(name);
        }
    }
    return settings;
}
