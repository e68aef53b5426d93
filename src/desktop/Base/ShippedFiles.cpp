#include "desktop/Base/ShippedFiles.h"

#include <filesystem>

namespace {
// The program's folder comes resolved from the kernel, so the ".." can be taken
// away by the text alone: the paths shown and opened read as the user knows them.
std::string Below(const std::string& programFolder, const char* relative) {
    return (std::filesystem::path(programFolder) / relative).lexically_normal().string();
}
}  // namespace

std::string CShippedFiles::HelpFolder(const std::string& programFolder) {
    return Below(programFolder, "../share/tesmarin-media/help/");
}

std::string CShippedFiles::FontsFolder(const std::string& programFolder) {
    return Below(programFolder, "../share/tesmarin-media/fonts/");
}

std::string CShippedFiles::LicenceFolder(const std::string& programFolder) {
    return Below(programFolder, "../share/doc/tesmarin-media/");
}
