#pragma once
// Escaping text for XML, and the cover image a metadata XML file beside the media
// names.

#include <string>

class CDBFuncsXml {
public:
    // Replaces & < > and ' (in this order, double quotes stay) throughout the text;
    // returns how many apostrophes were replaced.
    static int EscapeXML(std::string& text);
    static void EscapeXMLW(std::string& text);
    static void EscapeXMLA(std::string& text);

    // The image a metadata file names, as a path inside the file's own folder:
    // kinds 1 and 2 read COVERS/FRONT (or BACK) of a movie collection file, kind 4
    // SERIES/FILENAME, BANNER, POSTER or FANART of a series file; the last usable
    // element wins. "" when there is none, when the file cannot be read, or when the
    // name would lead out of the folder (an absolute name or a ".." component).
    static std::string GetFolderArtworkFromExternalFile(const std::string& path, int kind);
};
