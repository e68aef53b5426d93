/*
 * Lists the parental levels 1 to 7 from the names in the database, read anew on each rebuild.
 */
#include "desktop/Widgets/ControlParentalRatings.h"

#include <map>
#include <string>

#include "core/Database/Main/DBFuncs.h"
#include "desktop/Base/RendererListEntries.h"

CControlParentalRatings::CControlParentalRatings(QMenu* menu, QAction* placeholder, Run run)
    : CControlList(menu, placeholder, std::move(run)) {}

void CControlParentalRatings::AddEntries() {
    const std::map<int, std::string> names = CDBFuncs::GetParentalRatingNames();
    for (int level = 1; level <= 7; ++level) {
        const auto name = names.find(level);
        const std::string text = name == names.end() ? "" : CRendererListEntries::MenuText(name->second);
        // The id comes from the level, not from the count of names found: level 3 is kNoRating + 3
        // even when level 2 has no name.
        AddEntry(QString::fromStdString(text), kNoRating + static_cast<unsigned>(level));
    }
}
