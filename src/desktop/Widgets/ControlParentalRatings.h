#pragma once
// "MPAA Rating": after "No Rating", the names of the parental levels 1 to 7 as
// the options hold them when the popup opens (32920 + level); a level without a
// name keeps its entry with an empty text.

#include "desktop/Widgets/ControlList.h"

class CControlParentalRatings : public CControlList {
public:
    static constexpr unsigned kNoRating = 32920;

    CControlParentalRatings(QMenu* menu, QAction* placeholder, Run run);

protected:
    void AddEntries() override;
};
