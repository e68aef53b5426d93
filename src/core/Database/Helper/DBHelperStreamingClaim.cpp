// The claim through which the streaming-status threads of both programs take
// turns over the Streaming rows. A test of the flag followed by a separate write
// would let both threads see the rows free and work them at once; one UPDATE runs
// under the database's write lock, so only one of them changes any row.

#include <sqlite3.h>

#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Sql/DBStatement.h"

bool CDBHelper::ClaimStreamingRows() {
    tsm::db::Statement claim(
        m_DB, "UPDATE Streaming SET Processing=1 WHERE NOT EXISTS (SELECT 1 FROM Streaming WHERE Processing=1)");
    return claim.StepDone() && sqlite3_changes(m_DB) > 0;
}
