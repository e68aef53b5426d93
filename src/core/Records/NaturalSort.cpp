#include "core/Records/NaturalSort.h"

#include <array>
#include <cstdint>
#include <cwctype>

namespace {

// Sort keys of single units. Every character keeps its folded code (times 16, to
// make room below '0'), except the ten punctuation characters, which are placed
// between '/' and '0' in their own order. A digit facing such a character is thus
// the greater, as the order requires, and no three units can form a cycle.
constexpr bool IsSpecial(uint32_t unit) { return (unit >= 91 && unit <= 96) || (unit >= 123 && unit <= 126); }

constexpr uint64_t SpecialKey(uint32_t unit) {
    uint32_t rank = unit <= 96 ? unit - 91 : unit - 123 + 6;
    return 47u * 16u + 1u + rank;
}

constexpr uint64_t AsciiKey(uint32_t unit) {
    if (unit >= 'A' && unit <= 'Z') return (unit + 32u) * 16u;
    if (IsSpecial(unit)) return SpecialKey(unit);
    return uint64_t{unit} * 16u;
}

constexpr std::array<uint64_t, 256> MakeByteKeys() {
    std::array<uint64_t, 256> keys{};
    for (uint32_t unit = 0; unit < 256; ++unit) keys[unit] = AsciiKey(unit);
    return keys;
}

constexpr std::array<uint64_t, 256> kByteKeys = MakeByteKeys();

struct ByteUnits {
    static uint32_t Get(const char* p) { return static_cast<unsigned char>(*p); }
    static const char* Next(const char* p) { return p + 1; }
    static uint64_t Key(uint32_t unit) { return kByteKeys[unit]; }
};

struct WideUnits {
    static uint32_t Get(const wchar_t* p) { return static_cast<uint32_t>(*p); }
    static const wchar_t* Next(const wchar_t* p) { return p + 1; }
    static uint64_t Key(uint32_t unit) {
        if (unit < 128) return kByteKeys[unit];
        // Beyond ASCII the locale's case mapping applies, but a folded character
        // never moves in among the ASCII ones.
        wint_t folded = std::towlower(static_cast<wint_t>(unit));
        uint32_t value = folded < 128 ? unit : static_cast<uint32_t>(folded);
        return uint64_t{value} * 16u;
    }
};

// One character of UTF-8 text, decoded; a byte that starts no well-formed
// sequence counts as a character of its own value. The zero byte ends the text,
// and no sequence reads past it (continuation bytes are never zero).
struct Utf8Units {
    static int Length(const char* p) {
        const auto lead = static_cast<unsigned char>(p[0]);
        const int length = lead < 0xC2 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 1;
        for (int i = 1; i < length; ++i)
            if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) return 1;
        return length;
    }
    static uint32_t Get(const char* p) {
        const auto lead = static_cast<unsigned char>(p[0]);
        const int length = Length(p);
        if (length == 1) return lead;
        uint32_t value = lead & (0x7Fu >> length);
        for (int i = 1; i < length; ++i) value = (value << 6) | (static_cast<unsigned char>(p[i]) & 0x3Fu);
        return value;
    }
    static const char* Next(const char* p) { return p + Length(p); }
    static uint64_t Key(uint32_t unit) { return WideUnits::Key(unit); }
};

constexpr bool IsDigit(uint32_t unit) { return unit >= '0' && unit <= '9'; }

// A string between `pos` and `end` (null for "up to the zero unit"); a zero unit
// ends it either way.
template <class Unit>
struct Cursor {
    const Unit* pos;
    const Unit* end;
    bool AtEnd() const { return (end && pos == end) || *pos == 0; }
};

template <class Units, class Unit>
uint32_t ReadNumber(Cursor<Unit>& cursor) {
    uint32_t value = 0;
    while (!cursor.AtEnd()) {
        uint32_t unit = Units::Get(cursor.pos);
        if (!IsDigit(unit)) break;
        value = value * 10u + (unit - '0');  // wraps, as the stored order expects
        cursor.pos = Units::Next(cursor.pos);
    }
    return value;
}

template <class Units, class Unit>
int Compare(Cursor<Unit> a, Cursor<Unit> b) {
    for (;;) {
        const bool aEnd = a.AtEnd(), bEnd = b.AtEnd();
        if (aEnd || bEnd) return !bEnd ? -1 : (!aEnd ? 1 : 0);
        const uint32_t ua = Units::Get(a.pos), ub = Units::Get(b.pos);
        if (IsDigit(ua) && IsDigit(ub)) {
            const uint32_t na = ReadNumber<Units>(a), nb = ReadNumber<Units>(b);
            if (na != nb) return na < nb ? -1 : 1;
            continue;
        }
        const uint64_t ka = Units::Key(ua), kb = Units::Key(ub);
        if (ka != kb) return ka < kb ? -1 : 1;
        a.pos = Units::Next(a.pos);
        b.pos = Units::Next(b.pos);
    }
}

}  // namespace

int NaturalSortCompareA(const char* first, const char* second) {
    return Compare<ByteUnits>(Cursor<char>{first, nullptr}, Cursor<char>{second, nullptr});
}

int NaturalSortCompareW(const wchar_t* first, const wchar_t* second) {
    return Compare<WideUnits>(Cursor<wchar_t>{first, nullptr}, Cursor<wchar_t>{second, nullptr});
}

int NaturalSortCompareUtf8(const char* first, const char* second) {
    return Compare<Utf8Units>(Cursor<char>{first, nullptr}, Cursor<char>{second, nullptr});
}

int NaturalSortCompareN(const char* first, int firstLength, const char* second, int secondLength) {
    return Compare<ByteUnits>(Cursor<char>{first, first + firstLength}, Cursor<char>{second, second + secondLength});
}

int DBNaturalSortCollation(void* /*userData*/, int firstLength, const void* firstKey, int secondLength,
                           const void* secondKey) {
    if (firstLength < 0 || secondLength < 0) return 0;
    // An empty text may come without a buffer; any other missing key compares equal.
    if ((!firstKey && firstLength > 0) || (!secondKey && secondLength > 0)) return 0;
    const char* first = firstKey ? static_cast<const char*>(firstKey) : "";
    const char* second = secondKey ? static_cast<const char*>(secondKey) : "";
    return NaturalSortCompareN(first, firstLength, second, secondLength);
}
