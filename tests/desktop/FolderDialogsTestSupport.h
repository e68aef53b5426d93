#pragma once
// What the folder dialog tests share: a library in a private data folder opened on
// the test's thread, the siblings' titles a test names, pictures made in memory,
// and a snapshot of the record fields a refused OK must leave alone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDialogButtonBox>
#include <QImage>
#include <QPushButton>
#include <QTimer>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <utility>

#include "ModalScript.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Sql/DBStatement.h"
#include "core/Records/DBItemFolder.h"
#include "desktop/Dialogs/FolderNames.h"
#include "desktop/Dialogs/LibraryDialog.h"
#include "platform/runtime/StringUtil.h"
#include "support/LibraryFolder.h"
#include "support/TempDir.h"

namespace tsm::test {

class NamedSiblings : public IFolderNames {
public:
    std::set<std::pair<long long, std::string>> titles;  // (parent, lower-cased title)
    void Add(long long parentID, const std::string& title) { titles.insert({parentID, tsm::str::ToLowerAscii(title)}); }
    bool FolderNameExists(const std::string& title, long long parentID) override {
        return titles.count({parentID, tsm::str::ToLowerAscii(title)}) > 0;
    }
};

// The first column of the first row of a query on that connection: -1 / "<no row>" when none.
inline long long NumberIn(sqlite3* connection, const std::string& sql) {
    tsm::db::Statement statement(connection, sql.c_str());
    return statement.StepRow() ? statement.Int64(0) : -1;
}
inline std::string TextIn(sqlite3* connection, const std::string& sql) {
    tsm::db::Statement statement(connection, sql.c_str());
    return statement.StepRow() ? statement.Text(0) : "<no row>";
}

// A small JPEG or PNG of one colour.
inline std::string PictureBytes(Qt::GlobalColor colour, const char* format = "PNG") {
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

class FolderDialogsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        tsm::test::UseLibraryFolder(dir.Path());
        db = CDB::GetDB(false);
        ASSERT_NE(db->GetConnection(), nullptr);
    }
    void TearDown() override { CDB::ReleaseDB(false); }
    long long Number(const std::string& sql) const {
        tsm::db::Statement statement(db->GetConnection(), sql.c_str());
        return statement.StepRow() ? statement.Int64(0) : 0;
    }
    long long StorePicture(const std::string& bytes, int origin = 0) {
        return db->AddThumbnailImage(reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<int>(bytes.size()), origin);
    }
    TempDir dir;
    CDB* db = nullptr;
    NamedSiblings names;
};

// The fields a dialog may write, as one comparable text.
inline std::string Snapshot(const CDBItemFolder& f) {
    return tsm::str::Format("%d/%d|%s|%s|%s|%s|%s|%d|%d|%d|%d|%d|%lld|%d", f.Type, f.Subtype, f.Title.c_str(),
                            f.SortTitle.c_str(), f.Description.c_str(), f.Path.c_str(), f.FileExtensions.c_str(),
                            f.UpdateType, f.UpdateFrequency, f.Parental, f.ProcessSubfolders, f.SortAttribute,
                            f.ThumbnailID, f.SortAscending);
}

}  // namespace tsm::test
