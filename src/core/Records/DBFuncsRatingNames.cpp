/*
 * Holds the level names in one map behind a mutex: readers get a copy, writers replace the whole
 * map, so no caller sees it half changed.
 */
#include "core/Records/DBFuncsRatingNames.h"

#include <mutex>
#include <utility>

namespace {
std::mutex s_NamesLock;
}

std::map<int, std::string> CDBFuncsRatingNames::s_ParentalRatingNames;

std::map<int, std::string> CDBFuncsRatingNames::GetParentalRatingNames() {
    std::lock_guard<std::mutex> guard(s_NamesLock);
    return s_ParentalRatingNames;
}

void CDBFuncsRatingNames::SetParentalRatingNames(std::map<int, std::string> names) {
    std::lock_guard<std::mutex> guard(s_NamesLock);
    // The argument is already the function's own copy, so moving it keeps the time under the lock
    // short.
    s_ParentalRatingNames = std::move(names);
}
