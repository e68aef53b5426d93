// The cells that draw themselves: thumbnails read from the library on a worker
// thread, fitted and centred, generic pictures for missing or broken ones, the
// odd-row shading, and the size and path cells in a real view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QHeaderView>
#include <QPainter>
#include <QTableView>

#include "DesktopTestSupport.h"
#include "ModelTester.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Connection/DBBase.h"
#include "core/Database/Main/DB.h"
#include "core/Devices/Devices.h"
#include "desktop/Markup/ImageResources.h"
#include "desktop/Report/DeviceRecord.h"
#include "desktop/Report/FileRecord.h"
#include "desktop/Report/PlayerRecord.h"
#include "desktop/Report/ReportCellDelegate.h"
#include "desktop/Report/ReportModel.h"
#include "desktop/Report/ThumbnailCache.h"
#include "desktop/Report/TranscodingRecord.h"
#include "platform/runtime/Log.h"
#include "support/LibraryFolder.h"
#include "support/TempDir.h"

namespace {

// Each test runs on a temporary library folder with its own database opened in SetUp. Pictures
// stored there are asked for through a CThumbnailCache, which hands back a null image until the
// stored bytes have been read, so the tests ask again while events are processed. Records feed a
// CReportModel, and a CReportCellDelegate draws the picture cells from the same cache in a real
// view. The remaining tests need no view: they check cell texts, the rows of transcoded copies and
// the sort order.
QByteArray Jpeg(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return bytes;
}

// JPEG is lossy, so a decoded colour is rarely exact: each channel may be off by up to 15. A red
// read back as (254, 0, 0) still counts as Qt::red.
bool Near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 16 && std::abs(a.green() - b.green()) < 16 &&
           std::abs(a.blue() - b.blue()) < 16;
}

class ReportDelegatesTest : public ::testing::Test {
protected:
    // The folder is chosen before the database is asked for. A fatal failure here makes gtest skip
    // the test body, so the tests use db without checking it for null.
    void SetUp() override {
        tsm::test::EnsureApplication();
        tsm::test::UseLibraryFolder(data.Path());
        db = CDB::GetDB(false);
        ASSERT_NE(db, nullptr);
    }
    // Runs after the test's local caches, models and records are gone, and before the member
    // holding the folder is destroyed.
    void TearDown() override {
        CDB::ReleaseDB(false);
        CDBConfig::ReleaseDB(false);
    }
    // The bytes are handed over unchecked, so a test can also store something that is no image.
    // The returned id goes into pictureID.
    long long Store(const QByteArray& bytes) {
        return db->AddThumbnailImage(reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<int>(bytes.size()), 0);
    }
    static ReportPicture Stored(long long id, int kind, int subtype = 0) {
        ReportPicture picture;
        picture.pictureID = id;
        // The SEVERE line expected for a broken picture names this id, as "report item 5".
        picture.itemID = 5;
        picture.itemKind = kind;
        picture.folderSubtype = subtype;
        return picture;
    }
    // The picture once the worker has read it.
    QImage Loaded(CThumbnailCache& cache, const ReportPicture& picture, QSize cell) {
        // Filled by the predicate on each try, so the last answer is still here when the wait
        // ends. After a timeout it is null, and the caller's own comparison fails too.
        QImage image;
        EXPECT_TRUE(
            tsm::test::ProcessEventsUntil([&] { return !(image = cache.Picture(picture, cell)).isNull(); }, 3000));
        return image;
    }

    tsm::test::DataDirScope data;
    CDB* db = nullptr;
};

TEST_F(ReportDelegatesTest, StoredBrokenAndGenericPictures) {
    tsm::log::Capture log;
    CThumbnailCache cache;
    const QSize cell(100, 80);
    // A stored 1000x500 picture is fitted into the cell, keeping its shape.
    const long long wide = Store(Jpeg(1000, 500, Qt::red));
    EXPECT_TRUE(cache.Picture(Stored(wide, 11), cell).isNull());  // not read on this thread
    const QImage fitted = Loaded(cache, Stored(wide, 11), cell);
    // The tighter side decides: 100/1000 = 0.1 against 80/500 = 0.16, so both sides are scaled by
    // 0.1. In the 200x200 cell below the factor is 0.2, giving 200x100.
    EXPECT_EQ(fitted.size(), QSize(100, 50));
    // The worker fitted it for that cell; a cell of another size is fitted from the
    // kept picture at once.
    EXPECT_EQ(cache.Picture(Stored(wide, 11), QSize(200, 200)).size(), QSize(200, 100));

    // A broken one is logged and shows the generic picture of its kind.
    const long long broken = Store(QByteArray("not a picture"));
    // Pairs of item kind and folder subtype, matched by position with the picture numbers in the
    // next array: kind 30 with subtype 2 expects picture 140.
    const std::pair<int, int> kinds[] = {{11, 0}, {30, 2}, {33, 0}, {50, 0}};
    const long long generic[] = {134, 140, 196, 257};
    for (size_t i = 0; i < 4; ++i) {
        // A new cache for each kind, so the same broken id is read afresh every time.
        CThumbnailCache fresh;
        const QImage image = Loaded(fresh, Stored(broken, kinds[i].first, kinds[i].second), QSize(56, 56));
        EXPECT_EQ(image, CImageResources::Picture(generic[i], 56)) << generic[i];
    }
    // One line per cache: Loaded may ask many times while it waits, but a failed read must be
    // logged only once.
    EXPECT_EQ(log.Count(tsm::log::SEVERE, "Unable to load thumbnail " + std::to_string(broken) + " for report item 5"),
              4);
    // Without a stored picture the generic one shows at once.
    EXPECT_EQ(cache.Picture(Stored(0, 30, 2), QSize(56, 56)), CImageResources::Picture(140, 56));
    EXPECT_EQ(cache.Picture(Stored(0, 33), QSize(56, 56)), CImageResources::Picture(196, 56));
    CDeviceRecord device(std::make_unique<CDBDevice>());
    const QImage stock = cache.Picture(device.Cell(0).picture, QSize(60, 60));
    // The 60x60 cell leaves room to spare, yet the picture stays at 48x48: it is not enlarged to
    // fill the cell.
    EXPECT_EQ(stock.size(), QSize(48, 48));
}

TEST_F(ReportDelegatesTest, AViewDrawsFittedCentredShadedThumbnails) {
    const long long wide = Store(Jpeg(1000, 500, Qt::red));
    // Declared before the view, so it outlives the view and the delegate that draws from it.
    CThumbnailCache cache;
    CReportModel model(20);
    for (int i = 0; i < 2; ++i) {
        auto file = std::make_unique<CDBItemFile>();
        file->Type = 11;
        file->ThumbnailID = wide;
        file->Path = "/media/a rather long folder name/and a longer file name of the episode.mkv";
        file->FileSize = 2048;
        model.AddRecord(std::make_unique<CFileRecord>(std::move(file)));
    }
    QTableView view;
    view.setModel(&model);
    // setItemDelegate does not take ownership; the view deletes the delegate because it is its
    // parent.
    auto* delegate = new CReportCellDelegate(cache, &view);
    view.setItemDelegate(delegate);
    view.horizontalHeader()->hide();
    view.verticalHeader()->hide();
    view.setShowGrid(false);
    view.setColumnWidth(0, 100);
    // With 80 pixel rows, row 0 covers y 0 to 79 and row 1 starts at 80. The 50 pixel high picture
    // leaves (80 - 50) / 2 = 15 above it, so in row 0 it covers y 15 to 64, which is what the
    // sampled points rely on.
    view.verticalHeader()->setDefaultSectionSize(80);
    view.resize(600, 300);
    view.show();
    QImage grab;
    // The first paint may come before the picture is read, so the view is grabbed again until the
    // centre of the first cell turns red. The pixel checks below use that last grab.
    ASSERT_TRUE(tsm::test::ProcessEventsUntil(
        [&] {
            grab = view.viewport()->grab().toImage();
            return Near(grab.pixelColor(50, 40), Qt::red);
        },
        3000));
    // Row 0: white above and below the 100x50 picture centred in the 100x80 cell.
    EXPECT_TRUE(Near(grab.pixelColor(50, 5), Qt::white));
    EXPECT_TRUE(Near(grab.pixelColor(50, 20), Qt::red));
    EXPECT_TRUE(Near(grab.pixelColor(50, 74), Qt::white));
    // Row 1 (odd): grey around the picture, and across the row.
    EXPECT_TRUE(Near(grab.pixelColor(50, 85), QColor(245, 245, 245)));
    EXPECT_EQ(model.data(model.index(1, 5), Qt::BackgroundRole).value<QColor>(), QColor(245, 245, 245));
    EXPECT_FALSE(model.data(model.index(0, 5), Qt::BackgroundRole).isValid());

    // The play queue shades only its thumbnail cell and colours a playing entry's text.
    CReportModel queue(7);
    // Row 0 gets status 0 and row 1 status 2, so the row checked below is both odd and playing.
    for (int status : {0, 2}) {
        auto entry = std::make_unique<CDBRemotePlayerFile>();
        entry->File = std::make_unique<CDBItemFile>();
        queue.AddRecord(std::make_unique<CPlayerRecord>(std::move(entry), 1, status, 0));
    }
    EXPECT_FALSE(queue.data(queue.index(1, 1), Qt::BackgroundRole).isValid());
    // The model gives no background for this row; the flag travels with the picture cell instead.
    EXPECT_TRUE(queue.Record(1)->Cell(0).picture.shadeOddRows);
    EXPECT_EQ(queue.data(queue.index(1, 1), Qt::ForegroundRole).value<QColor>(), QColor(0, 170, 0));
}

TEST_F(ReportDelegatesTest, SizeAndPathCellsDrawTheirOwnText) {
    const QFontMetrics metrics(QApplication::font());
    ReportCellValue path =
        ReportCellValue::Text(ReportCellKind::kFileName, "/media/a rather long folder name/and the episode file.mkv");
    // A caption must not replace the text: the wide case below expects path.text unchanged.
    path.caption = "a caption";
    // Font widths differ between machines, so the shortened path is checked by its two ends, its
    // ellipsis and its width, not as an exact string.
    const QString shown = CReportCellDelegate::ShownText(path, metrics, 200);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("/media"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral(".mkv"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    // Four pixels less than the 200 offered.
    EXPECT_LE(metrics.horizontalAdvance(shown), 196);
    EXPECT_EQ(CReportCellDelegate::ShownText(path, metrics, 2000), QString::fromStdString(path.text));
    // 20 << 20 is 20971520 bytes, exactly 20 times 1048576, hence "20.0 MBs".
    ReportCellValue size = ReportCellValue::Number(ReportCellKind::kSize, 20LL << 20);
    size.caption = "<Bold>x</Bold>";
    EXPECT_EQ(CReportCellDelegate::ShownText(size, metrics, 50), QStringLiteral("20.0 MBs"));
}

TEST_F(ReportDelegatesTest, TranscodedVersionRows) {
    CDevices devices(false);  // no device rows: the copy's path and size stay empty
    const auto forced = [](int aspect, bool upscale) {
        auto row = std::make_unique<CDBForcedFile>();
        row->FileID = 1;
        row->DeviceID = 4;
        row->ContainerID = "mpeg-ts";
        row->VideoCodecID = "h264";
        row->AspectRatio = aspect;
        row->Upscale = upscale;
        return row;
    };
    // These kinds show the container alone, though the row also carries an aspect ratio and the
    // upscale flag.
    for (int kind : {10, 12}) {
        CTranscodingRecord record(*db, kind, forced(2, true), devices, nullptr);
        ASSERT_EQ(record.CellCount(), 6);
        EXPECT_EQ(record.Cell(1).text, "mpeg-ts") << kind;
        EXPECT_EQ(record.Cell(2).text, "") << kind;
        EXPECT_EQ(record.Cell(3).text, "") << kind;
    }
    CTranscodingRecord video(*db, 11, forced(2, true), devices, nullptr);
    // For kind 11 aspect 2 adds "2.39:1" and the flag adds ", upscaled". Aspect 9 without the
    // flag, further down, adds nothing.
    EXPECT_EQ(video.Cell(1).text, "mpeg-ts 2.39:1, upscaled");
    EXPECT_EQ(video.Cell(2).text, "");  // no such stream row
    EXPECT_EQ(video.Cell(4).text, "");
    EXPECT_EQ(video.Cell(5).text, "");
    EXPECT_EQ(CTranscodingRecord(*db, 11, forced(9, false), devices, nullptr).Cell(1).text, "mpeg-ts");
    tsm::log::Capture log;
    // A null row is accepted: the record has no cells and logs a single line.
    EXPECT_EQ(CTranscodingRecord(*db, 11, nullptr, devices, nullptr).CellCount(), 0);
    EXPECT_EQ(log.Count(tsm::log::SEVERE, "NULL item!"), 1);
}

TEST_F(ReportDelegatesTest, SortingUsesTheCellsOrder) {
    CReportModel model(20);
    tsm::test::CheckModel(model);
    // Plain character order would give 1, 10, 9, with or without regard to case. The expected 1,
    // 9, 10 needs the numbers compared as numbers and the small "e" treated like the capital.
    for (const char* title : {"Episode 10", "episode 9", "Episode 1"}) {
        auto file = std::make_unique<CDBItemFile>();
        file->Title = title;
        model.AddRecord(std::make_unique<CFileRecord>(std::move(file)));
    }
    // A persistent index follows its row only if the model updates it while sorting; here it must
    // move from row 0 to row 2.
    const QPersistentModelIndex held = model.index(0, 1);  // "Episode 10"
    model.sort(1, Qt::AscendingOrder);
    EXPECT_EQ(model.Record(0)->File()->Title, "Episode 1");
    EXPECT_EQ(held.row(), 2);
    EXPECT_EQ(model.Record(1)->File()->Title, "episode 9");
    model.sort(1, Qt::DescendingOrder);
    EXPECT_EQ(model.Record(0)->File()->Title, "Episode 10");
}

}  // namespace
