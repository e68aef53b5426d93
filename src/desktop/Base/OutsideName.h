#pragma once
// A name a device on the network gave itself (or a title a peer sent), made fit
// for a caption or a menu: cut to 256 characters with the cut marked, and
// isolated as one bidirectional run (U+2068 ... U+2069), so that right-to-left
// text or an override character in it cannot reorder the rest of the caption
// (the address after the name stays "198.18.0.2"). Isolate marks inside the name
// are balanced first: a stray U+2069 would otherwise end the isolation early.
// The result is plain text: markup callers still escape it.

#include <cstddef>
#include <string>

class COutsideName {
public:
    static constexpr std::size_t kMaxChars = 256;
    static std::string Caption(const std::string& name);
};
