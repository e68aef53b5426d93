/*
 * Tallies the video, music and photo files in a folder tree by extension. Of walks the tree with
 * an explicit stack instead of recursion: CountFolder takes one folder, adds to the shared counts
 * and pushes the subfolders it finds. Main and Mixed then only read those counts.
 */
#include "FolderSurvey.h"

#include <filesystem>
#include <unordered_set>
#include <vector>

#include "core/Database/Main/DBFuncs.h"
#include "platform/runtime/PathUtil.h"
#include "platform/runtime/StringUtil.h"

namespace {

// Expects a lower-case stem, as CountFolder passes; rfind with position 0 is a prefix test.
bool IsCoverName(const std::string& stem) {
    return stem == "folder" || stem == "cover" || stem == "front" || stem == "back" || stem.rfind("albumart", 0) == 0;
}

}  // namespace

FolderSurvey FolderSurvey::Of(const std::string& folder) {
    FolderSurvey survey;
    std::vector<std::string> pending = {folder};
    while (!pending.empty()) {
        const std::string current = pending.back();
        pending.pop_back();
        survey.CountFolder(current, pending);
    }
    return survey;
}

void FolderSurvey::CountFolder(const std::string& folder, std::vector<std::string>& subfolders) {
    std::error_code error;
    // Pictures wait until the loop ends, because directory order is unspecified and a matching
    // media file may come after its picture.
    std::vector<std::pair<std::string, std::string>> pictures;  // stem, lower case
    std::unordered_set<std::string> mediaStems;
    for (const auto& entry : std::filesystem::directory_iterator(
             folder, std::filesystem::directory_options::skip_permission_denied, error)) {
        std::error_code kindError;
        // is_directory follows links, so the symlink test is what keeps a link to a parent folder
        // from looping forever.
        if (entry.is_directory(kindError) && !entry.is_symlink(kindError)) subfolders.push_back(entry.path());
        if (!entry.is_regular_file(kindError)) continue;
        const std::string name = tsm::str::ToLowerAscii(entry.path().filename().string());
        const std::string extension = tsm::path::Extension(name);
        if (extension.empty()) continue;
        const std::string stem = name.substr(0, name.size() - extension.size());
        if (CDBFuncs::IsExtensionInList(extension, CDBFuncs::s_ImageExtensions)) {
            pictures.emplace_back(stem, name);
        } else if (CDBFuncs::IsExtensionInList(extension, CDBFuncs::s_VideoExtensions)) {
            ++m_Counts[kVideo];
            mediaStems.insert(stem);
        } else if (CDBFuncs::IsExtensionInList(extension, CDBFuncs::s_AudioExtensions)) {
            ++m_Counts[kMusic];
            mediaStems.insert(stem);
        }
    }
    // Stems match only within this folder: a picture "song" is dropped if a media file "song" lies
    // beside it, not in a subfolder.
    for (const auto& picture : pictures)
        if (!IsCoverName(picture.first) && !mediaStems.count(picture.first)) ++m_Counts[kPhoto];
}

FolderSurvey::Kind FolderSurvey::Main() const {
    Kind main = kVideo;
    // Strict comparison keeps the earlier kind on a tie: counts 2, 5, 5 give kMusic.
    for (Kind kind : {kMusic, kPhoto})
        if (m_Counts[kind] > m_Counts[main]) main = kind;
    return main;
}

bool FolderSurvey::Mixed() const {
    int kinds = 0;
    // Each comparison adds 0 or 1, so counts 3, 0, 1 make two kinds.
    for (int count : m_Counts) kinds += count > 0;
    return kinds != 1;
}
