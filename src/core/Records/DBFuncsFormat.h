#pragma once
// Texts built from numbers and values: printf-style formatting in the user's
// locale (labels for people) or with an English decimal point (texts sent to
// renderers), thousands grouping, replacing, and the small list searches the
// library code shares.

#include <list>
#include <string>

#include "core/Records/DBRecords.h"

class CDBFuncsFormat {
public:
    // Takes the user's locale from the environment for texts meant for people and
    // records its decimal and thousands separators. The process itself keeps the
    // C rules for numbers (LC_NUMERIC "C"), so protocol texts, files and the
    // libraries' parsers never see a decimal comma; and its character type stays
    // UTF-8. Runs once at start, before other threads.
    static void SetLocale();

    // Numbers follow the user's locale. A null format gives "".
    static std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // Numbers always with "." as the decimal point.
    static std::string FormatStringEnglishA(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static std::string FormatStringEnglish(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // Every occurrence, searching on behind each inserted replacement, so a
    // replacement that contains the searched text is never replaced again.
    static void ReplaceAll(std::string& text, const std::string& find, const std::string& replacement);
    static void ReplaceAllA(std::string& text, const std::string& find, const std::string& replacement);
    // Character by character (a UTF-8 sequence stays whole).
    static std::string ReverseString(std::string text);

    // The id when an entry equals it (ids of 0 or less are never found), after
    // removing that entry when asked; 0 otherwise.
    static long long RemoveIDFromList(long long id, std::list<long long>& list, bool remove);
    // An empty value counts as present. Letters compare without regard to ASCII case.
    static bool IsMetadataInList(const std::string& value, const CDBMetadataList& list);
    // The matching entry's Data, or ""; the entry is deleted from the list when asked.
    static std::string FindMetadataInList(const std::string& value, CDBMetadataList& list, bool remove);

    // Whether ".mp3" is an entry of a list such as ".aac;.mp3;", ignoring ASCII case.
    static bool IsExtensionInList(const std::string& extension, const std::string& list);
    static std::string FormatInt64(long long value);
    // One decimal.
    static std::string FormatFloat(float value);
    static void AddThousandsSeparators(std::string& text);

    // At most three characters each; "." and "," until SetLocale runs.
    static std::string s_DecimalSeparator;
    static std::string s_ThousandSeparator;
};
