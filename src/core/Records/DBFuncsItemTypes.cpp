/*
 * Turns texts, numbers and paths into the small codes and labels the rest of the program compares
 * or shows. The functions keep no state of their own and do not call one another; each is a table
 * search, a range test or one system call. Level names are the exception in where they come from:
 * they are read from the map held by CDBFuncsRatingNames.
 */
#include "core/Records/DBFuncsItemTypes.h"

#include <sys/stat.h>

#include <ctime>

#include "core/Records/DBFuncsRatingNames.h"
#include "platform/runtime/PathUtil.h"
#include "platform/runtime/StringUtil.h"

std::string CDBFuncsItemTypes::GetMonthName(int month) {
    if (month < 1 || month > 12) return std::string();
    // Only the month field is set, since %B reads nothing else; tm counts months from 0, so March
    // (3) is stored as 2.
    struct tm date = {};
    date.tm_mon = month - 1;
    char name[80];
    const size_t length = std::strftime(name, sizeof name, "%B", &date);
    return std::string(name, length);
}

// The digits are codes of their own and not levels: "3" gives 2 and "6" gives 4.
int CDBFuncsItemTypes::ParseParentalRating(const std::string& rating) {
    static const struct {
        const char* text;
        int level;
    } kRatings[] = {{"G", 1}, {"1", 1}, {"PG", 2}, {"TV-PG", 2}, {"3", 2},  {"PG-13", 3},
                    {"4", 3}, {"R", 4}, {"6", 4},  {"NC-17", 5}, {"AO", 5}, {"5", 5}};
    for (const auto& entry : kRatings)
        if (tsm::str::EqualsNoCase(rating, entry.text)) return entry.level;
    return 0;
}

std::string CDBFuncsItemTypes::GetParentalRatingName(int level) {
    // This is a private copy of the map, so the search needs no lock and a rename at the same time
    // cannot disturb it.
    const auto names = CDBFuncsRatingNames::GetParentalRatingNames();
    const auto found = names.find(level);
    return found != names.end() ? found->second : std::string("Unknown");
}

void CDBFuncsItemTypes::ConvertDateTime(tsm::DateFields& target, const tsm::OleDateTime& date) {
    target.year = date.GetYear();
    target.month = date.GetMonth();
    target.day = date.GetDay();
    target.hour = date.GetHour();
    target.minute = date.GetMinute();
    target.second = date.GetSecond();
}

long long CDBFuncsItemTypes::GetFileSize(const std::string& path, bool& exists) {
    // Only the size is wanted, so nothing is opened (a FIFO would block the opener).
    struct stat info;
    // stat follows symbolic links, so a link to a regular file counts with the size of its target.
    // The mode is read only after stat succeeds, as info is unset otherwise.
    exists = ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    return exists ? static_cast<long long>(info.st_size) : 0;
}

bool CDBFuncsItemTypes::IsFolderType(int type) { return type == 1 || (type >= 30 && type <= 34); }

bool CDBFuncsItemTypes::IsFileType(int type) {
    return type == 2 || (type >= 10 && type <= 15) || (type >= 40 && type <= 42);
}

int CDBFuncsItemTypes::GetSpecialFileType(const std::string& path) {
    return tsm::str::EqualsNoCase(tsm::path::Extension(path), ".IFO") ? 12 : 0;
}

int CDBFuncsItemTypes::GetPlaylistType(const std::string& path) {
    const std::string extension = tsm::path::Extension(path);
    if (tsm::str::EqualsNoCase(extension, ".M3U")) return 15;
    if (tsm::str::EqualsNoCase(extension, ".PLS")) return 14;
    if (tsm::str::EqualsNoCase(extension, ".WPL")) return 16;
    return 0;
}

int CDBFuncsItemTypes::GetObjectType(const std::string& field) {
    static const struct {
        const char* text;
        int type;
    } kLetters[] = {{"14", 14}, {"A", 14},  {"15", 15}, {"V", 15}, {"16", 16},
                    {"I", 16},  {"17", 17}, {"F", 18},  {"B", 19}};
    // Numbers must match exactly as to_string writes them, so "7" gives 7 but "07" falls through
    // to the letters and ends at -1.
    for (int number = 0; number <= 13; ++number)
        if (field == std::to_string(number)) return number;
    for (const auto& entry : kLetters)
        if (tsm::str::EqualsNoCase(field, entry.text)) return entry.type;
    // The failure value is -1 because 0 is itself a valid result here.
    return -1;
}
