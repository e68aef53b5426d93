#pragma once
// Where the files shipped with the desktop program lie, found from the program's own
// folder as Linux programs keep them: the programs in <prefix>/bin/, the help pages
// and the fonts clip in <prefix>/share/tesmarin-media/, the licence texts in
// <prefix>/share/doc/tesmarin-media/. The build tree keeps the same layout beside
// the programs it builds, so a program run from there finds its files the same way.
// Each folder is returned ending with '/'.

#include <string>

class CShippedFiles {
public:
    static std::string HelpFolder(const std::string& programFolder);
    static std::string FontsFolder(const std::string& programFolder);
    static std::string LicenceFolder(const std::string& programFolder);
};
