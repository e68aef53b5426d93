#pragma once
// The version file the update check downloads: an initialisation file of which
// only the value "Version" of the section "TSM" is read. The file comes from the
// network, so it is read with bounds: at most 64 KiB, and a value that is not made
// of digits, "." and "," counts as no version (up to date).
#include <string>

class CVersionFile {
public:
    static constexpr size_t kMaxBytes = 64 * 1024;
    // The published version, "" when the file is missing, too large or names none.
    static std::string ReadPublishedVersion(const std::string& path);
    static std::string ParsePublishedVersion(const std::string& text);
};
