#pragma once
// The media extensions the library knows without being told: each list is every
// extension with its dot, in lower case, followed by ";".

#include <string>

class CDBFuncsExtensions {
public:
    static const std::string s_VideoExtensions;
    static const std::string s_AudioExtensions;
    static const std::string s_ImageExtensions;
    // Defined for completeness of the set; nothing reads it.
    static const std::string s_PlaylistExtensions;
};
