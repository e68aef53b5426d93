#pragma once
// A name a device on the network gave itself (or a title a peer sent), made fit
// for a caption or a menu: its runs of blank and invisible characters one space
// (bidirectional controls among them), cut to 256 characters with the cut marked,
// and isolated as one bidirectional run (U+2068 ... U+2069), so that right-to-left
// text in it cannot reorder the rest of the caption (the address after the name
// stays "192.168.0.2"). The result is plain text: markup callers still escape it.

#include <cstddef>
#include <string>

class COutsideName {
public:
    static constexpr std::size_t kMaxChars = 256;
    static std::string Caption(const std::string& name);
    // Caption's two steps, for a caller that shortens the name further between them.
    static std::string Shown(const std::string& name);
    static std::string Isolated(const std::string& shown);
};
