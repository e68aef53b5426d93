#pragma once
// Reading single values of the library's rows in the end-to-end tests, the
// short clips they add, and a dynamic list made as its dialog makes it.
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "core/Database/Sql/DBStatement.h"
#include "core/Records/DBItemFolder.h"
#include "desktop/Dialogs/DynamicListPresenter.h"
#include "desktop/Dialogs/LibraryFolderNames.h"
#include "support/NetNamespace.h"

namespace tsm::test {

// The first column of the first row; -1 without a row.
inline long long Number(sqlite3* connection, const std::string& sql) {
    tsm::db::Statement statement(connection, sql.c_str());
    return statement.StepRow() ? statement.Int64(0) : -1;
}
inline std::string Text(sqlite3* connection, const std::string& sql) {
    tsm::db::Statement statement(connection, sql.c_str());
    return statement.StepRow() ? statement.Text(0) : "<no row>";
}

// A second (or `seconds`) of a generated video source.
inline bool MakeClip(const std::string& path, const char* source, int seconds = 1) {
    const ProcessResult made = RunProcess({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", source,
                                           "-t", std::to_string(seconds), "-pix_fmt", "yuv420p", "-y", path},
                                          60000);
    return made.exitCode == 0 && std::filesystem::exists(path);
}

// A dynamic file list of the files of one kind (10 audio, 11 video, 12 image),
// stored as its dialog stores it; its id, 0 when refused.
inline long long MakeKindList(CDB& db, long long parent, const std::string& title, int kind) {
    CDBItemFolder list;
    list.ParentID = parent;
    CLibraryFolderNames names(&db);
    CDynamicListPresenter presenter(&list, &db, &names);
    presenter.OnTitleEdited(title);
    presenter.Rows().OnFieldChosen(0, tsm::criteria::kTypeField);
    presenter.Rows().OnListValueChosen(0, kind);
    return presenter.OnOK([](const TaskDialogContent&) { return TaskDialogContent::kCancel; }).accepted ? list.ID : 0;
}

}  // namespace tsm::test
