#pragma once
// "MPAA Rating": after "No Rating", the names of the parental levels 1 to 7 as
// the options hold them when the popup opens (kNoRating + level); a level without a
// name keeps its entry with an empty text.

#include "desktop/Base/CommandIds.h"
#include "desktop/Widgets/ControlList.h"

class CControlParentalRatings : public CControlList {
public:
    static constexpr unsigned kNoRating = CommandId::kNoRating;

    CControlParentalRatings(QMenu* menu, QAction* placeholder, Run run);

protected:
    void AddEntries() override;
};
