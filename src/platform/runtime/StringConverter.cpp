/*
 * Converts text with iconv and keeps each result in a buffer the converter owns. ToMultiByte and
 * ToWide resolve the code page, measure the input, and copy UTF-8 straight through Keep; other
 * pages are looked up in kCharsets and go through Convert. Convert drives one iconv handle, and
 * whenever that stops at bytes it cannot convert, it writes a replacement, skips them and goes on.
 * The only state shared between converters is the ANSI code page, an atomic that stands in for
 * code page 0.
 */
#include "platform/runtime/StringConverter.h"

#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <string_view>

#include "platform/runtime/StringUtil.h"

namespace {

constexpr int kUtf8 = 65001;

// Relaxed access is enough: the number stands alone and no other data is published through it.
std::atomic<int> s_AnsiCodePage{1252};

struct Charset {
    int codePage;
    const char* name;
};

// CodePages returns these rows in table order, so a new row must keep the numbers ascending. The
// names are passed to iconv_open as they stand.
constexpr Charset kCharsets[] = {
    {437, "CP437"},         {850, "CP850"},         {852, "CP852"},         {855, "CP855"},
    {857, "CP857"},         {860, "CP860"},         {861, "CP861"},         {862, "CP862"},
    {863, "CP863"},         {865, "CP865"},         {866, "CP866"},         {869, "CP869"},
    {874, "CP874"},         {932, "CP932"},         {936, "CP936"},         {949, "CP949"},
    {950, "CP950"},         {1200, "UTF-16LE"},     {1201, "UTF-16BE"},     {1250, "CP1250"},
    {1251, "CP1251"},       {1252, "CP1252"},       {1253, "CP1253"},       {1254, "CP1254"},
    {1255, "CP1255"},       {1256, "CP1256"},       {1257, "CP1257"},       {1258, "CP1258"},
    {1361, "CP1361"},       {10000, "MACINTOSH"},   {12000, "UTF-32LE"},    {12001, "UTF-32BE"},
    {20127, "ASCII"},       {20866, "KOI8-R"},      {21866, "KOI8-U"},      {28591, "ISO-8859-1"},
    {28592, "ISO-8859-2"},  {28593, "ISO-8859-3"},  {28594, "ISO-8859-4"},  {28595, "ISO-8859-5"},
    {28596, "ISO-8859-6"},  {28597, "ISO-8859-7"},  {28598, "ISO-8859-8"},  {28599, "ISO-8859-9"},
    {28603, "ISO-8859-13"}, {28605, "ISO-8859-15"}, {50220, "ISO-2022-JP"}, {51932, "EUC-JP"},
    {51949, "EUC-KR"},      {54936, "GB18030"},     {65000, "UTF-7"},       {kUtf8, "UTF-8"},
};

int Resolve(int codePage) { return codePage == 0 ? s_AnsiCodePage.load(std::memory_order_relaxed) : codePage; }

// Bytes per code unit, which is also the width of the terminator.
int UnitWidth(int codePage) {
    switch (codePage) {
        case 1200:
        case 1201:
            return 2;
        case 12000:
        case 12001:
            return 4;
        default:
            return 1;
    }
}

// Length in bytes of a text that ends with a zero code unit of the given width.
size_t TerminatedLength(const char* text, int width) {
    if (width == 1) return std::strlen(text);
    // Steps by whole units, because a single zero byte is ordinary in wide text: in UTF-16LE "A"
    // is 41 00, and 41 00 00 00 gives length 2. The scan relies on the caller's text having a
    // full-width terminator.
    size_t length = 0;
    while (std::any_of(text + length, text + length + width, [](char c) { return c != 0; })) length += width;
    return length;
}

class Iconv {
public:
    Iconv(const char* to, const char* from) : m_Handle(::iconv_open(to, from)) {}
    ~Iconv() {
        if (IsOpen()) ::iconv_close(m_Handle);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    // iconv_open reports failure as -1 cast to the handle type, not as null.
    bool IsOpen() const { return m_Handle != reinterpret_cast<iconv_t>(-1); }

    // Converts until the input is used up or a sequence cannot be converted, growing
    // the output as needed; 0 or the errno that stopped it. A null input flushes the
    // shift state of stateful encodings (UTF-7, ISO-2022-JP).
    int Run(char** in, size_t* inLeft, std::string& out, size_t& used) {
        for (;;) {
            // `out` is working space here: its size is the room available and `used` is how much
            // of it holds converted bytes.
            if (out.size() - used < 16) out.resize(out.size() * 2 + 16);
            char* outPtr = out.data() + used;
            size_t outLeft = out.size() - used;
            const size_t rc = ::iconv(m_Handle, in, inLeft, &outPtr, &outLeft);
            const int error = rc == static_cast<size_t>(-1) ? errno : 0;
            // Updated on errors too, since iconv may have converted a good part before it stopped;
            // `in` and `inLeft` have moved past that part as well.
            used = static_cast<size_t>(outPtr - out.data());
            if (error != E2BIG) return error;
            // Resizing can move the string, so the next round computes outPtr again from `used`.
            out.resize(out.size() * 2);
        }
    }

private:
    iconv_t m_Handle;
};

enum class Direction { FromUtf8, ToUtf8 };

// Converts all of `input`. What the target cannot hold becomes "?" (from UTF-8),
// what is not valid in the source becomes U+FFFD (to UTF-8), as Windows' own
// conversions do. False only when the code page cannot be opened.
bool Convert(const char* to, const char* from, Direction direction, std::string_view input, std::string& out) {
    Iconv converter(to, from);
    if (!converter.IsOpen()) return false;
    // A first guess of one and a half times the input plus 16, so 100 bytes get 166; Run grows it
    // when that is too little.
    out.assign(input.size() + input.size() / 2 + 16, '\0');
    size_t used = 0;
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    while (inLeft > 0) {
        const int error = converter.Run(&in, &inLeft, out, used);
        if (error == 0) break;
        if (error != EILSEQ && error != EINVAL) return false;
        // Towards UTF-8 one bad byte is skipped at a time, and conversion is tried again from the
        // next byte.
        size_t skip = 1;
        if (error == EINVAL) {
            skip = inLeft;  // an incomplete sequence at the end
        } else if (direction == Direction::FromUtf8) {
            // Skips the whole character, so a three-byte character that the target lacks gives one
            // "?" and not three.
            skip = std::max<size_t>(1, tsm::str::Utf8ByteOffset(std::string_view(in, inLeft), 1));
        }
        in += skip;
        inLeft -= skip;
        if (direction == Direction::FromUtf8) {
            char question[] = "?";
            char* questionPtr = question;
            size_t questionLeft = 1;
            // The "?" goes through the converter so that it comes out in the target's own form,
            // two bytes in UTF-16 for example, and in step with any shift state.
            converter.Run(&questionPtr, &questionLeft, out, used);
        } else {
            // Fewer than three bytes may be left after `used`; replace then lengthens the string.
            out.replace(used, 3, "\xEF\xBF\xBD");
            used += 3;
        }
    }
    // Must come after the last input and before the resize, because the flush can still add bytes
    // to the output.
    converter.Run(nullptr, nullptr, out, used);
    out.resize(used);
    return true;
}

}  // namespace

void CStringConverter::SetAnsiCodePage(int codePage) {
    // Zero is never stored, so Resolve cannot return 0 and its result can be passed to CharsetName
    // again.
    s_AnsiCodePage.store(codePage == 0 ? 1252 : codePage, std::memory_order_relaxed);
}

int CStringConverter::GetAnsiCodePage() { return s_AnsiCodePage.load(std::memory_order_relaxed); }

const char* CStringConverter::CharsetName(int codePage) {
    const int resolved = Resolve(codePage);
    for (const Charset& charset : kCharsets) {
        if (charset.codePage == resolved) return charset.name;
    }
    return nullptr;
}

std::vector<int> CStringConverter::CodePages() {
    std::vector<int> codePages;
    for (const Charset& charset : kCharsets) codePages.push_back(charset.codePage);
    return codePages;
}

const char* CStringConverter::Keep(std::string_view bytes, int terminatorWidth, int* outLength) {
    // The length is reported as an int with up to four terminator bytes added, so anything that
    // would not fit is refused.
    if (bytes.size() > static_cast<size_t>(INT_MAX - 4)) throw std::bad_alloc();
    // Four zero bytes whatever the width, so a reader of any unit size stops.
    auto buffer = std::make_unique<char[]>(bytes.size() + 4);
    std::memcpy(buffer.get(), bytes.data(), bytes.size());
    if (outLength) *outLength = static_cast<int>(bytes.size()) + terminatorWidth;
    // The vector holds pointers to the buffers, so when it grows the character data stays where it
    // is and pointers returned earlier remain good.
    m_Buffers.push_back(std::move(buffer));
    return m_Buffers.back().get();
}

const char* CStringConverter::Empty() {
    // make_unique zeroes the array, so this reads as an empty string at any unit width.
    m_Buffers.push_back(std::make_unique<char[]>(4));
    return m_Buffers.back().get();
}

const char* CStringConverter::ToMultiByte(const std::string& text, int codePage, int* outLength) {
    const int resolved = Resolve(codePage);
    // Going through c_str() ends the view at the first zero byte, even if the string holds more
    // after it.
    const std::string_view input(text.c_str());
    if (resolved == kUtf8) return Keep(input, 1, outLength);
    const char* charset = CharsetName(resolved);
    std::string converted;
    if (!charset || !Convert(charset, "UTF-8", Direction::FromUtf8, input, converted)) return Empty();
    return Keep(converted, UnitWidth(resolved), outLength);
}

const char* CStringConverter::ToWide(const char* text, int codePage, int* outLength) {
    if (!text) return Empty();
    const int resolved = Resolve(codePage);
    // The source page sets the terminator width here, while the result is UTF-8 and is kept with a
    // width of 1.
    const std::string_view input(text, TerminatedLength(text, UnitWidth(resolved)));
    if (resolved == kUtf8) return Keep(input, 1, outLength);
    const char* charset = CharsetName(resolved);
    std::string converted;
    if (!charset || !Convert("UTF-8", charset, Direction::ToUtf8, input, converted)) return Empty();
    return Keep(converted, 1, outLength);
}
