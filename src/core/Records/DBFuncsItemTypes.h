#pragma once
// Small classifications shared by the library, the media server and the desktop
// views: item types, special and play-list files, object-id type fields, parental
// ratings and their names, month names, file sizes.

#include <string>

#include "platform/runtime/InternetDate.h"
#include "platform/runtime/OleDateTime.h"

class CDBFuncsItemTypes {
public:
    // The full month name (1 to 12) in the current locale; "" for any other number.
    static std::string GetMonthName(int month);
    // A rating text (G, PG-13, TV-PG ...) or its digit as a level 0 to 5, 0 when unknown.
    static int ParseParentalRating(const std::string& rating);
    // The configured name of a level, "Unknown" when it has none.
    static std::string GetParentalRatingName(int level);
    // Year, month, day and time of day into the protocol's date record; its other fields stay.
    static void ConvertDateTime(tsm::DateFields& target, const tsm::OleDateTime& date);
    // Bytes of a regular file; `exists` false (and 0) for anything else.
    static long long GetFileSize(const std::string& path, bool& exists);

    static bool IsFolderType(int type);
    static bool IsFileType(int type);
    // 12 (a DVD title set) for ".IFO", 0 for anything else.
    static int GetSpecialFileType(const std::string& path);
    // 15 ".M3U", 14 ".PLS", 16 ".WPL", 0 for anything else.
    static int GetPlaylistType(const std::string& path);
    // The item type an object id's type field names, -1 when it names none.
    static int GetObjectType(const std::string& field);
};
