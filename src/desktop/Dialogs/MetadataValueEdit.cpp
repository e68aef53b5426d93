/*
 * Runs a rename, with an optional fold before it, inside one library transaction and sorts the end
 * into committed, name taken or failed. Each step runs only if the one before succeeded, and a
 * failure at any of them, the commit included, leads to the same rollback.
 */
#include "desktop/Dialogs/MetadataValueEdit.h"

#include <sqlite3.h>

#include "core/Database/Main/DB.h"
#include "desktop/Base/DesktopLog.h"

namespace {
constexpr const char* kMetadataValueEditSource = "DlgDynamicCriteriaEdit";

// The folded value goes before the rename: the library keeps one value per text of
// a kind, so a rename to the folded value's own text succeeds only once it is gone.
bool Combine(CDB& db, long long id, long long combineID, CMetadataValueEdit::Outcome& outcome) {
    // The files are listed while their links still name the folded value; the next step moves
    // those links to `id`.
    if (db.GetFilesWithMetadata(combineID, outcome.combinedFiles) < 0) return false;
    // A file linked to both values would now be linked to `id` twice, hence the removal of
    // duplicates.
    if (!db.ReplaceMetadataLinks(combineID, id) || !db.RemoveDuplicateMetadataLinks(id)) return false;
    outcome.combinedText = db.GetMetadataValue(combineID);
    return db.DeleteMetadata(combineID);
}
}  // namespace

CMetadataValueEdit::Outcome CMetadataValueEdit::Run(CDB& db, long long id, const std::string& newText,
                                                    long long combineID) {
    Outcome outcome;
    if (!db.BeginTransaction()) {
        DESKTOP_LOG(SEVERE, kMetadataValueEditSource, "CMetadataValueEdit::Run",
                    "The library could not start a transaction");
        return outcome;
    }
    outcome.oldText = db.GetMetadataValue(id);
    bool ok = combineID <= 0 || Combine(db, id, combineID, outcome);
    bool taken = false;
    if (ok) {
        ok = db.UpdateMetadataValue(id, newText);
        // The error code belongs to the connection's latest call, so it is read before the
        // rollback can replace it.
        taken = !ok && sqlite3_extended_errcode(db.GetConnection()) == SQLITE_CONSTRAINT_UNIQUE;
    }
    if (ok && db.EndTransaction()) {
        outcome.result = Outcome::kCommitted;
        return outcome;
    }
    db.RollbackTransaction();
    DESKTOP_LOG(SEVERE, kMetadataValueEditSource, "CMetadataValueEdit::Run", "Metadata %lld not changed%s", id,
                taken ? ": another value of its kind has that text" : "");
    // A fresh outcome drops the texts and files already gathered, as they describe changes that
    // were undone.
    Outcome undone;
    undone.result = taken ? Outcome::kNameTaken : Outcome::kFailed;
    return undone;
}
