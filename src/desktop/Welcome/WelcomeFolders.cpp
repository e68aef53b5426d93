/*
 * Decides which folders can enter a first library and how each is labelled there. Proposed
 * supplies the starting rows and Accept filters what comes back, using Usable on each path; none
 * of the functions keeps state between calls.
 */
#include "desktop/Welcome/WelcomeFolders.h"

#include <QStandardPaths>
#include <filesystem>

#include "desktop/Base/Msg.h"

std::vector<CPredefinedFolders> CWelcomeFolders::Proposed() {
    const std::pair<QStandardPaths::StandardLocation, Kind> places[] = {{QStandardPaths::MoviesLocation, kVideo},
                                                                        {QStandardPaths::MusicLocation, kMusic},
                                                                        {QStandardPaths::PicturesLocation, kPictures}};
    std::vector<CPredefinedFolders> proposed;
    for (const auto& [location, kind] : places) {
        const std::string path = QStandardPaths::writableLocation(location).toStdString();
        std::error_code error;
        // The error_code overload reports a failed look-up as false instead of throwing, so an
        // unreadable place is simply not proposed.
        if (!path.empty() && std::filesystem::is_directory(path, error)) proposed.push_back({kind, path});
    }
    return proposed;
}

bool CWelcomeFolders::Usable(const std::string& path) {
    std::error_code error;
    return path.find('|') == std::string::npos && std::filesystem::exists(path, error);
}

std::vector<CPredefinedFolders> CWelcomeFolders::Accept(const std::vector<CPredefinedFolders>& lines,
                                                        std::optional<std::string>& refused) {
    std::vector<CPredefinedFolders> entries;
    refused.reset();
    for (const CPredefinedFolders& line : lines) {
        if (line.path.empty()) continue;
        if (!Usable(line.path)) {
            refused = line.path;
            // One bad line discards the entries gathered before it too, so the caller gets all of
            // the lines or none.
            return {};
        }
        entries.push_back(line);
    }
    return entries;
}

std::string CWelcomeFolders::Title(const std::string& path) {
    // Trailing slashes would leave an empty last component: "/media/Films//" is cut to
    // "/media/Films" and gives "Films". Stopping at one character keeps the root as "/".
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    if (trimmed == "/") return trimmed;
    const size_t slash = trimmed.find_last_of('/');
    const std::string last = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    return last + " " + CMsg(626).Text();
}

int CWelcomeFolders::PlaceholderSubtype(long long kind) {
    switch (kind) {
        case kMusic:
            return 3;
        case kVideo:
            return 1;
        case kPictures:
            return 2;
        // Any kind not listed above, kUser included, gets 0.
        default:
            return 0;
    }
}
