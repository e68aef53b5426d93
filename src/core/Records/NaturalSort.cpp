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
    static uint64_t Key(uint32_t unit) { return kByteKeys[unit]; }
};

struct WideUnits {
    static uint32_t Get(const wchar_t* p) { return static_cast<uint32_t>(*p); }
    static uint64_t Key(uint32_t unit) {
        if (unit < 128) return kByteKeys[unit];
        // Beyond ASCII the locale's case mapping applies, but a folded character
        // never moves in among the ASCII ones.
        wint_t folded = std::towlower(static_cast<wint_t>(unit));
        uint32_t value = folded < 128 ? unit : static_cast<uint32_t>(folded);
        return uint64_t{value} * 16u;
    }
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
        ++cursor.pos;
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
        ++a.pos;
        ++b.pos;
    }
}

}  // namespace

int NaturalSortCompareA(const char* first, const char* second) {
    return Compare<ByteUnits>(Cursor<char>{first, nullptr}, Cursor<char>{second, nullptr});
}

int NaturalSortCompareW(const wchar_t* first, const wchar_t* second) {
    return Compare<WideUnits>(Cursor<wchar_t>{first, nullptr}, Cursor<wchar_t>{second, nullptr});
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
