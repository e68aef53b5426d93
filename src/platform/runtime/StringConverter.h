#pragma once
// Converts between the program's UTF-8 text and Windows-numbered code pages
// (playlists, subtitles and other files written on Windows name theirs that way).
//
// Every returned pointer stays valid until the converter is destroyed, so a call
// site can pass it straight into a bind or a log call. A converter is meant to
// live for one function on one thread; each conversion costs one buffer until then.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CStringConverter {
public:
    CStringConverter() = default;
    ~CStringConverter() = default;
    CStringConverter(const CStringConverter&) = delete;
    CStringConverter& operator=(const CStringConverter&) = delete;

    // UTF-8 text (up to its first zero byte) to the code page. `outLength` gets the
    // byte count including the terminator (two zero bytes for UTF-16, four for
    // UTF-32). Characters the code page lacks become "?". An unknown code page gives
    // "" and leaves `outLength` alone.
    const char* ToMultiByte(const std::string& text, int codePage, int* outLength = nullptr);

    // Zero-terminated text in the code page to UTF-8; bytes that are not valid in
    // the code page become U+FFFD. A null `text` gives "" and leaves `outLength`
    // alone, as does an unknown code page.
    const char* ToWide(const char* text, int codePage, int* outLength = nullptr);

    // Code page 0 means this one: the ANSI code page of the Windows systems the
    // files come from. Default 1252.
    static void SetAnsiCodePage(int codePage);
    static int GetAnsiCodePage();

    // The iconv name of a code page, nullptr when it is not supported; 0 is resolved
    // through the ANSI code page.
    static const char* CharsetName(int codePage);
    // Every code page CharsetName knows, in ascending order.
    static std::vector<int> CodePages();

private:
    const char* Keep(std::string_view bytes, int terminatorWidth, int* outLength);
    const char* Empty();

    std::vector<std::unique_ptr<char[]>> m_Buffers;
};
