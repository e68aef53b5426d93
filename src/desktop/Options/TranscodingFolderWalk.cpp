/*
 * Walks a folder tree once, adding up file sizes and, on request, gathering the paths of one kind
 * of file. Walk does no check of its own on the folder, so callers ask Usable first.
 */
#include "desktop/Options/TranscodingFolderWalk.h"

#include <strings.h>

#include <filesystem>

namespace fs = std::filesystem;

bool CTranscodingFolderWalk::Usable(const std::string& folder) {
    std::error_code error;
    return !folder.empty() && fs::path(folder).is_absolute() && fs::is_directory(folder, error);
}

bool CTranscodingFolderWalk::IsThumbnail(const std::string& name) {
    // The length of ".tsmt"; a name of just these five characters counts as a thumbnail too.
    constexpr size_t kSuffix = 5;
    return name.size() >= kSuffix && ::strcasecmp(name.c_str() + name.size() - kSuffix, ".tsmt") == 0;
}

long long CTranscodingFolderWalk::Walk(const std::string& folder, std::vector<std::string>* paths, bool thumbnails) {
    long long total = 0;
    std::error_code error;
    // Linked folders are not entered (the iterator does not follow them by default).
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    // An error at the start or on the way ends the loop, and the sum so far is returned.
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError) || it->is_symlink(typeError)) continue;
        std::error_code sizeError;
        const auto size = it->file_size(sizeError);
        // A file whose size cannot be read adds nothing but can still be listed.
        if (!sizeError) total += static_cast<long long>(size);
        if (paths && IsThumbnail(it->path().filename().string()) == thumbnails) paths->push_back(it->path().string());
    }
    return total;
}
