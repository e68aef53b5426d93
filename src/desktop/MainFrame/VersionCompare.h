#pragma once
// Whether a published version is newer than the one running. Versions are
// "a.b.c.d" (a "," counts as "."); only the first four fields count, each read as
// an unsigned 32-bit decimal, a missing or non-numeric field as 0.
#include <string>

class CVersionCompare {
public:
    // False for an empty published version and for two equal texts.
    static bool IsNewer(std::string published, std::string current);
};
