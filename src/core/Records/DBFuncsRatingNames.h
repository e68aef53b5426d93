#pragma once
// The display names of the parental levels 1 to 7, as the configuration database
// holds them. Filled at the first configuration open and refilled when the user
// renames a level; read by any thread, hence the copies under a lock.

#include <map>
#include <string>

class CDBFuncsRatingNames {
public:
    static std::map<int, std::string> GetParentalRatingNames();
    static void SetParentalRatingNames(std::map<int, std::string> names);

private:
    static std::map<int, std::string> s_ParentalRatingNames;
};
