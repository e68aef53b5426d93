#pragma once
// The text of the Get File Information dialog: what the library knows of the
// file's streams, a dashed line, and the ffmpeg program's own report on the file
// (run with an argument vector; whatever it wrote, also when it failed).
#include <string>

class CDB;
class CDBItemFile;

namespace tsm::properties {
inline constexpr const char* kInformationSeparator = "\r\n\r\n------------------------\r\n\r\n";

// The library part by file type: video, audio and image files have theirs, any
// other type none.
std::string LibraryDescription(const CDBItemFile& file);
std::string FileInformationText(CDB& db, const CDBItemFile& file);
}  // namespace tsm::properties
