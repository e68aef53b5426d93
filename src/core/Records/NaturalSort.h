#pragma once
// Natural order for titles, paths and metadata values: digit runs compare by
// value ("Episode 2" before "Episode 10"), letters without regard to case, and
// the punctuation [ \ ] ^ _ ` { | } ~ before digits. The main database sorts with
// it through the collation "DBNaturalSort"; the desktop lists sort with the wide form.
//
// Both forms are strict weak orders, so they are safe for std::sort: digit runs
// compare as unsigned 32-bit values (a run past 4294967295 wraps, so 4294967296
// and 0 are equal), and that punctuation sorts before the digits against every
// character, not only against digits. Letters fold A-Z to a-z only in the byte
// form; the wide and UTF-8 forms fold the others with the locale's case mapping
// too. Every unit above 127 sorts after all of ASCII.

// The version of the order. An index kept in it (the library's title order) names
// the version it was built with: raise it with any change that can order two
// strings differently, and files with an index of another version rebuild it.
constexpr int kNaturalSortVersion = 1;

// Negative, 0 or positive as the first string sorts before, with or after the second.
int NaturalSortCompareA(const char* first, const char* second);
int NaturalSortCompareW(const wchar_t* first, const wchar_t* second);
// The wide form over UTF-8 text, character by character as it decodes: what the
// desktop's lists sort with, since their texts are UTF-8. Allocates nothing.
int NaturalSortCompareUtf8(const char* first, const char* second);

// The same over byte ranges that need not end in a zero byte (a zero byte inside
// one still ends it). Allocates nothing.
int NaturalSortCompareN(const char* first, int firstLength, const char* second, int secondLength);

// SQLite collation callback; the user data is ignored.
int DBNaturalSortCollation(void* userData, int firstLength, const void* firstKey, int secondLength,
                           const void* secondKey);
