#pragma once
// How the file's Subtitles page names its entries: an embedded stream by its codec,
// "(language)" and " - description"; a subtitle track by its type, "(language)" and
// " - file name" when the track came from a file in a folder.
#include <string>

struct CDBStream;
struct CDBSubtitle;

class CSubtitleItemText {
public:
    static std::string Embedded(const CDBStream& stream);
    static std::string External(const CDBSubtitle& subtitle);
};
