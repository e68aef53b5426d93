/*
 * Walks the default-folder entries 1 to 23, retitles and reports each folder found under them, and
 * announces the change once, after the last title is set.
 */
#include "desktop/Base/DefaultFolderNames.h"

#include <list>

#include "core/Database/Main/DB.h"
#include "desktop/Base/StringTable.h"

unsigned CDefaultFolderNames::StringOf(int entry) {
    if (entry == 1) return 278;
    // Two runs of consecutive string ids: entries 2 to 19 give 260 to 277, and 20 to 23 give 806
    // to 809.
    if (entry >= 2 && entry <= 19) return static_cast<unsigned>(258 + entry);
    if (entry >= 20 && entry <= 23) return static_cast<unsigned>(786 + entry);
    return 0;
}

int CDefaultFolderNames::Apply(CDB& db, const std::function<void(long long)>& recordUpdate,
                               const std::function<void()>& announceChange) {
    int renamed = 0;
    for (int entry = 1; entry <= 23; ++entry) {
        std::list<long long> ids;
        db.GetDefaultFolderIDs(ids, entry);
        for (long long id : ids) {
            // A skipped id is not counted, so it alone causes no announcement.
            if (id <= 0) continue;
            db.SetFolderTitle(id, CStringTable::Instance().CaptionOrMissing(StringOf(entry)));
            recordUpdate(id);
            ++renamed;
        }
    }
    if (renamed > 0) announceChange();
    return renamed;
}
