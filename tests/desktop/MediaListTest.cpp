// The media list: rows and their merged ranges, widths, selection across a
// refill, random order, double clicks, sorting, the Quick Filter, descriptions,
// drags, its log lines and the stream list the Type line unfolds.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMimeData>
#include <QScrollBar>
#include <QStyleOption>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <set>

#include "LibraryFixture.h"
#include "desktop/Base/Profile.h"
#include "desktop/Dialogs/DlgOnlineURL.h"
#include "desktop/Dialogs/DlgVideoStream.h"
#include "desktop/Library/MediaListDelegate.h"
#include "desktop/Library/MediaListModel.h"
#include "desktop/Properties/DlgFile.h"
#include "platform/runtime/Log.h"

namespace {

using tsm::test::LibraryFixture;

// ShowMixed stores a folder of known content and shows it; tests that need other content store
// their own, call Show and select the folder in the tree. The fixture's list, tree, database and
// recorded dialogs are shared by all steps of a test.
class MediaList : public LibraryFixture {
protected:
    // A folder with 2 sub-folders and 3 files, shown in the list.
    void ShowMixed() {
        // The records are stored before the tree selects the folder, since that selection is what
        // fills the list. A file added later needs another PopulateView.
        folder = Folder(30, root, "Mixed");
        sub1 = Folder(30, folder, "Sub 1", 1);
        sub2 = Folder(30, folder, "Sub 2", 2);
        file10 = File(11, folder, "Clip 10");
        file2 = File(11, folder, "Clip 2");
        fileB = File(10, folder, "b song");
        ASSERT_TRUE(Show());
        tree->SelectFolder(folder);
    }
    CMediaListModel& Model() { return *list->Model(); }
    // Reads the title column from the model as it stands, so the result reflects the current sort
    // order and filter.
    std::vector<std::string> Titles() {
        std::vector<std::string> titles;
        for (int row = 0; row < Model().rowCount(); ++row)
            titles.push_back(Model().data(Model().index(row, 1), Qt::DisplayRole).toString().toStdString());
        return titles;
    }
    // The IDs are 0 until ShowMixed has run.
    long long folder = 0, sub1 = 0, sub2 = 0, file10 = 0, file2 = 0, fileB = 0;
};

TEST_F(MediaList, TwoFoldersAndThreeFilesGiveFiveRowsWithTheirMerges) {
    // The capture has to exist before the folder is shown, because the log lines checked at the
    // end are written while the list fills.
    tsm::log::Capture log;
    ShowMixed();
    ASSERT_EQ(Model().rowCount(), 5);
    EXPECT_EQ(Model().Record(0)->Kind(), ReportRowKind::kFolder);
    EXPECT_EQ(Model().Record(1)->Kind(), ReportRowKind::kFolder);
    EXPECT_EQ(Model().Record(2)->Kind(), ReportRowKind::kFile);
    // Each case names a column and the range it belongs to. Any column of a range gives the whole
    // range: column 5 of a folder row answers 1 to 9, while in a file row it stands alone.
    const std::pair<int, std::pair<int, int>> folderCases[] = {{1, {1, 9}},    {5, {1, 9}},    {11, {10, 11}},
                                                               {13, {12, 16}}, {17, {17, 17}}, {19, {18, 19}}};
    for (const auto& [column, range] : folderCases)
        EXPECT_EQ(CMediaListModel::MergedRange(ReportRowKind::kFolder, column), range) << column;
    const std::pair<int, std::pair<int, int>> fileCases[] = {{2, {1, 2}},    {4, {3, 4}},    {5, {5, 5}},
                                                             {7, {6, 7}},    {11, {10, 11}}, {13, {12, 13}},
                                                             {15, {14, 15}}, {16, {16, 16}}, {19, {18, 19}}};
    for (const auto& [column, range] : fileCases)
        EXPECT_EQ(CMediaListModel::MergedRange(ReportRowKind::kFile, column), range) << column;
    EXPECT_NE(Model().Caption(0, 1).find("Sub 1"), std::string::npos);
    // Only the first column of a merged range carries the caption. Column 3 lies inside a folder's
    // range and is empty, but it starts a range of its own in a file row.
    EXPECT_TRUE(Model().Caption(0, 3).empty());
    EXPECT_NE(Model().Caption(2, 3).find("Size"), std::string::npos);
    // The tree learns the sub-folders' counts from the listing.
    EXPECT_EQ(log.Count(200, "Switching to folder: " + std::to_string(folder)), 1);
    EXPECT_EQ(log.Count(400, ", 5 items ("), 1);
}

TEST_F(MediaList, StoredWidthsOutOfRangeFallBackToTheDefault) {
    for (int stored : {2000, -5, 300}) {
        // Written before the view is made, because the view takes its widths from the profile when
        // it is constructed.
        tsm::desktop::profile::WriteInt("Settings_MainView", "columnWidth_3", stored);
        CTesmarinMediaView view;
        // 2000 and -5 are outside the accepted range and give the default of 70; 300 is inside and
        // is kept. The next check makes sure that the header really uses the value.
        EXPECT_EQ(view.ColumnWidths()[3], stored == 300 ? 300 : 70) << stored;
        EXPECT_EQ(view.columnWidth(3), view.ColumnWidths()[3]);
    }
    tsm::desktop::profile::WriteInt("Settings_MainView", "columnWidth_3", 70);
}

TEST_F(MediaList, OneSelectedRowSurvivesARefillSeveralDoNot) {
    ShowMixed();
    list->selectRow(1);
    // The refill replaces the rows. A single selected row is selected again afterwards, whereas
    // with two rows below the selection ends up empty.
    list->PopulateView(nullptr);
    ASSERT_EQ(list->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(list->selectionModel()->selectedRows().front().row(), 1);
    list->selectRow(3);
    list->selectionModel()->select(Model().index(4, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list->PopulateView(nullptr);
    EXPECT_TRUE(list->selectionModel()->selectedRows().isEmpty());
}

TEST_F(MediaList, SortMenuOrdersInMemoryAndKeepsTheSelectedFiles) {
    ShowMixed();
    const std::vector<std::string> library = Titles();
    // The file is remembered by its ID, not its row: sorting moves it, and the selection has to
    // move with it.
    list->selectRow(Model().FindFileRow(file2));
    list->OnSortCommand(1, CTesmarinMediaView::kSortAscending);
    // The order shows three rules at once. Case is ignored, so "b song" comes before "Clip";
    // digits compare as numbers, so 2 comes before 10; and folders are sorted among the files
    // instead of staying on top.
    EXPECT_EQ(Titles(), (std::vector<std::string>{"b song", "Clip 2", "Clip 10", "Sub 1", "Sub 2"}));
    ASSERT_EQ(list->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(Model().Record(list->selectionModel()->selectedRows().front().row())->File()->ID, file2);
    list->OnSortCommand(1, CTesmarinMediaView::kSortDescending);
    EXPECT_EQ(Titles().front(), "Sub 2");
    list->OnSortCommand(1, CTesmarinMediaView::kNoSort);
    // Leaving the sort brings back the order in which the library listed the rows, not the reverse
    // of the last sort.
    EXPECT_EQ(Titles(), library);
    // A column without sort (the thumbnail) changes nothing.
    list->OnSortCommand(0, CTesmarinMediaView::kSortAscending);
    EXPECT_EQ(Titles().front(), "Sub 1");
}

// A sorted column's caption shares its section with the arrow: every caption
// shows whole beside it ("Duration" lost its last letters in the default width).
TEST_F(MediaList, ASortedColumnsCaptionShowsWholeBesideTheArrow) {
    ShowMixed();
    list->show();
    QHeaderView* header = list->horizontalHeader();
    for (int column = 1; column < CTesmarinMediaView::kColumns; ++column) {
        list->OnSortCommand(column, CTesmarinMediaView::kSortDescending);
        // The option is filled by hand as the header would do it for a sorted section, so that the
        // style can be asked where it puts the caption and the arrow.
        QStyleOptionHeaderV2 option;
        option.initFrom(header);
        option.orientation = Qt::Horizontal;
        option.state |= QStyle::State_Horizontal;
        option.rect = QRect(0, 0, header->sectionSize(column), header->height());
        option.section = column;
        option.text = Model().headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        option.sortIndicator = QStyleOptionHeader::SortDown;
        const QRect label = header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header);
        const QRect arrow = header->style()->subElementRect(QStyle::SE_HeaderArrow, &option, header);
        // The caption ends at its own rectangle or one pixel before the arrow, whichever comes
        // first. QRect's right edge is inclusive, hence the + 1: a label from 4 to 69 with the
        // arrow at 56 leaves 55 - 4 + 1 = 52 pixels.
        const int room = std::min(label.right(), arrow.left() - 1) - label.left() + 1;
        QFont bold = header->font();
        bold.setBold(true);  // the sorted section's caption is drawn bold
        EXPECT_LE(QFontMetrics(bold).horizontalAdvance(option.text), room) << option.text.toStdString();
    }
}

TEST_F(MediaList, QuickFilterMatchesPlainTextsIgnoringCaseNeverMarkup) {
    ShowMixed();
    CDBItemFile tagged;
    tagged.Type = 10;
    tagged.Title = tagged.SortTitle = "Tagged";
    tagged.Path = "/m/tagged.mp3";
    auto artist = std::make_unique<CDBMetadata>();
    // The capital umlaut is there to test case folding beyond ASCII: the filter below is typed
    // with a small one.
    artist->Data = "Miles Ärger";
    artist->DataType = 4;
    tagged.Artists.push_back(std::move(artist));
    db->AddFile(&tagged, folder);
    list->PopulateView(nullptr);
    // The artists' names are read in the background. Filtering before they are ready could miss
    // the new file.
    ASSERT_TRUE(tsm::test::ProcessEventsUntil([&] { return Model().FilterTextsReady(); }, 60000));
    // "bold" and "textblock" occur in the captions' markup and must find nothing. ".mkv" matches
    // paths, which leaves out the .mp3 file and the folders. The empty text shows all 6 rows: 2
    // folders and 4 files.
    const std::pair<const char*, int> cases[] = {
        {"clip", 2}, {"CLIP 1", 1}, {"miles ärger", 1}, {".mkv", 3}, {"bold", 0}, {"textblock", 0}, {"", 6}};
    for (const auto& [text, rows] : cases) {
        Model().SetFilter(QString::fromUtf8(text));
        EXPECT_EQ(Model().rowCount(), rows) << text;
    }
}

TEST_F(MediaList, ARandomlySortedCriteriaFolderChangesOrderBetweenShowsOthersKeepTheirs) {
    const long long shuffled = Folder(31, root, "Shuffled", 0, 201, 7);
    const long long plain = Folder(30, root, "Plain", 0, 19);
    for (int i = 0; i < 12; ++i) {
        File(11, shuffled, "s" + std::to_string(i));
        File(11, plain, "p" + std::to_string(i));
    }
    ASSERT_TRUE(Show());
    std::set<std::vector<std::string>> shuffledOrders, plainOrders;
    // The two folders take turns, so every selection is a change of folder and fills the list
    // anew.
    for (int show = 0; show < 4; ++show) {
        tree->SelectFolder(shuffled);
        shuffledOrders.insert(Titles());
        tree->SelectFolder(plain);
        plainOrders.insert(Titles());
    }
    // Twelve files can stand in 12! = 479001600 orders. If they are shuffled evenly, four equal
    // shows will practically not happen by chance.
    EXPECT_GT(shuffledOrders.size(), 1u);
    EXPECT_EQ(plainOrders.size(), 1u);
}

TEST_F(MediaList, DoubleClicks) {
    ShowMixed();
    const long long url = File(50, folder, "Stream URL");
    const long long captured = File(60, folder, "Captured");
    list->PopulateView(nullptr);
    std::vector<std::pair<DoubleClickAction, long long>> actions;
    // Collects what the view hands on instead of acting on it itself, so the checks below can tell
    // playing from opening a dialog.
    list->SetFileAction([&](DoubleClickAction action, long long id) { actions.emplace_back(action, id); });

    list->OnReportDblClick(Model().FindFolderRow(sub2));
    EXPECT_EQ(tree->GetSelectedFolderItem()->ID(), sub2);
    // The double click has moved the tree into the sub-folder. The rows looked up next exist only
    // in the first folder, so it is shown again.
    tree->SelectFolder(folder);

    // A stream's own dialog, on its stored row (cancelled here).
    std::vector<std::string> opened;
    {
        // The dialogs are modal: the double click does not return until they close. The timer must
        // already be running, as it fires inside the dialog's own event loop and closes it from
        // there.
        QTimer canceller;
        QObject::connect(&canceller, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            opened.push_back(dynamic_cast<CDlgOnlineURL*>(dialog)     ? "online URL"
                             : dynamic_cast<CDlgVideoStream*>(dialog) ? "captured stream"
                                                                      : "other");
            dialog->reject();
        });
        canceller.start(20);
        list->OnReportDblClick(Model().FindFileRow(url));
        list->OnReportDblClick(Model().FindFileRow(captured));
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"online URL", "captured stream"}));

    // Other settings open File Properties on the row's file (closed here at once).
    long long shown = 0;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<CDlgFile*>(QApplication::activeModalWidget())) {
            // The ID is read before the dialog is rejected, while its presenter still holds the
            // file.
            shown = dialog->Presenter().File()->ID;
            dialog->reject();
        }
    });
    closer.start(10);
    // Setting 1 hands the file to the action set above and opens no dialog. 0 and 4 open File
    // Properties and leave the action alone.
    for (int setting : {0, 1, 4}) {
        tsm::desktop::profile::WriteInt("Settings", "defaultDoubleClick", setting);
        // The recorders are cleared for each setting; leftovers of the last one would pass or fail
        // the wrong case.
        dialogs->asked.clear();
        actions.clear();
        shown = 0;
        list->OnReportDblClick(Model().FindFileRow(file2));
        if (setting == 1) {
            EXPECT_EQ(actions,
                      (std::vector<std::pair<DoubleClickAction, long long>>{{DoubleClickAction::kPlayLocally, file2}}));
            EXPECT_EQ(shown, 0);
        } else {
            EXPECT_EQ(shown, file2) << setting;
            EXPECT_TRUE(actions.empty());
        }
        EXPECT_TRUE(dialogs->asked.empty());
    }
    // Puts the setting back to 1, so that later double clicks do not inherit the loop's last
    // value.
    tsm::desktop::profile::WriteInt("Settings", "defaultDoubleClick", 1);
}

TEST_F(MediaList, ShowDescriptionsAddsTheLineUnderEachRowAndStartsOff) {
    ShowMixed();
    EXPECT_FALSE(list->ShowDescriptions());
    // Row 2 is the first file row, after the two folders.
    const int plain = list->rowHeight(2);
    list->OnShowDescriptions();
    EXPECT_EQ(list->rowHeight(2), plain + CTesmarinMediaView::kPreviewHeight);
    list->OnShowDescriptions();
    EXPECT_EQ(list->rowHeight(2), plain);
}

TEST_F(MediaList, ADragHoldingAGeneratedFolderDoesNotStart) {
    const long long hierarchy = Folder(31, root, "Genres", 0, 0, 7);
    // This folder is one of the levels below the criteria folder, the kind that may not be
    // dragged.
    const long long level = Folder(31, hierarchy, "Jazz", 0, 0, 8);
    File(10, hierarchy, "loose");
    File(10, level, "inside");
    ASSERT_TRUE(Show());
    tree->SelectFolder(hierarchy);
    ASSERT_EQ(Model().rowCount(), 2);
    list->selectRow(1);
    // The file alone can be dragged, and the drag remembers the folder it came from.
    ASSERT_TRUE(list->BeginDrag());
    EXPECT_EQ(list->DraggedFiles().size(), 1u);
    EXPECT_EQ(list->DragSourceFolder(), hierarchy);
    list->selectAll();
    // One generated folder in the selection refuses the whole drag. The lists are emptied too, so
    // the file of the earlier drag does not linger in them.
    EXPECT_FALSE(list->BeginDrag());
    EXPECT_TRUE(list->DraggedFiles().empty());
    EXPECT_TRUE(list->DraggedFolders().empty());
    // mimeData hands a new object to its caller, which has to delete it.
    std::unique_ptr<QMimeData> data(Model().mimeData({Model().index(1, 1)}));
    EXPECT_TRUE(data->hasFormat("application/x-tesmarin-mediaview"));
}

TEST_F(MediaList, TheTypeLineShowsTheStreamsAndASecondClickHidesThem) {
    const long long box = Folder(30, root, "Box");
    CDBItemFile clip;
    clip.Type = 11;
    clip.Title = clip.SortTitle = "Clip";
    clip.Path = "/m/clip.mkv";
    auto video = std::make_unique<CDBStream>();
    video->Type = 11;
    video->Codec = "h264";
    video->Width = 1920;
    video->Height = 1080;
    video->AspectRatioNum = 16;
    video->AspectRatioDen = 9;
    video->Framerate = 23976;
    // Markup as a description: it has to reach the row as visible characters, checked in the plain
    // text after the click.
    video->Description = "</TextBlock><Image Source='x'/>";
    clip.VideoStreams.push_back(std::move(video));
    db->AddFile(&clip, box);
    ASSERT_TRUE(Show());
    tree->SelectFolder(box);
    list->show();
    ASSERT_TRUE(tsm::test::ProcessEventsFor(100));
    ASSERT_EQ(Model().rowCount(), 1);

    const QRect title = list->visualRect(Model().index(0, 1));
    // The title cell spans columns 1 and 2, so its document is laid out in the sum of both widths.
    const int width = list->columnWidth(1) + list->columnWidth(2);
    // The document is fetched again at each call, since a click changes what the row shows.
    auto text = [&] { return list->Delegate()->Document(0, 1, width)->toPlainText().toStdString(); };
    EXPECT_EQ(text().find("1920"), std::string::npos);
    // Click the Type line's link.
    CMarkupDocument* document = list->Delegate()->Document(0, 1, width);
    QPoint link;
    // Searches the cell row by row, in steps of 2 pixels across, and stops at the first point on
    // the link. A null point means "not found yet", which works because the link does not start at
    // the cell's corner.
    for (int y = 0; y < title.height() && link.isNull(); ++y)
        for (int x = 0; x < width && link.isNull(); x += 2)
            if (document->LinkAt(QPointF(x, y)) == "event:ToggleNextControl") link = QPoint(x, y);
    ASSERT_FALSE(link.isNull());
    // The point found is relative to the cell, the click relative to the viewport, so the cell's
    // corner is added.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, title.topLeft() + link);
    EXPECT_TRUE(Model().StreamsShown(0));
    EXPECT_NE(text().find("1920x1080 16:9] 23.98 fps - </TextBlock><Image Source='x'/>"), std::string::npos) << text();
    EXPECT_GT(list->rowHeight(0), CTesmarinMediaView::kRowHeight);
    // The same point still meets the link, because the streams unfold below the Type line and do
    // not move it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, title.topLeft() + link);
    EXPECT_FALSE(Model().StreamsShown(0));
    EXPECT_EQ(text().find("1920"), std::string::npos);
}

// Four artists overflow their 48 px viewer: the wheel over it scrolls its lines
// until their end, then the list; three artists have no viewer and the list
// scrolls at once.
TEST_F(MediaList, TheWheelScrollsAMetadataBlockLongerThanItsViewerThenTheList) {
    const long long box = Folder(30, root, "Songs");
    // Stores a music file with the given number of artists and gives its ID. The titles start with
    // a, b and c to fix the order of the rows.
    const auto song = [&](const std::string& title, int artists) {
        CDBItemFile file;
        file.Type = 10;
        file.Title = file.SortTitle = title;
        file.Path = "/m/" + title + ".mp3";
        for (int i = 1; i <= artists; ++i) {
            auto artist = std::make_unique<CDBMetadata>();
            artist->Data = "Artist " + std::to_string(i);
            artist->DataType = 4;
            file.Artists.push_back(std::move(artist));
        }
        return db->AddFile(&file, box);
    };
    const long long four = song("a four", 4), three = song("b three", 3);
    // The extra rows make the list higher than the 320 pixels it gets below. Without a scroll
    // range of its own, the handover from block to list could not be seen.
    for (int i = 0; i < 8; ++i) song("c more " + std::to_string(i), 0);
    ASSERT_TRUE(Show());
    tree->SelectFolder(box);
    list->resize(1200, 320);
    list->show();
    ASSERT_TRUE(tsm::test::ProcessEventsFor(100));
    QScrollBar* bar = list->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    constexpr int kArtists = 5;
    const int fourRow = Model().FindFileRow(four), threeRow = Model().FindFileRow(three);
    CMarkupDocument* document = list->Delegate()->Document(fourRow, kArtists, list->columnWidth(kArtists));
    ASSERT_TRUE(document && document->Viewer());
    const int range = document->Viewer()->Range();
    ASSERT_GT(range, 0);
    const auto wheel = [&](int row, int notches) {
        const QRect cell = list->visualRect(Model().index(row, kArtists));
        // A point inside the viewer of the four artists. The same offset is used in the other row,
        // where there is no viewer to catch the wheel.
        const QPointF at = cell.topLeft() + QPoint(10, static_cast<int>(document->Viewer()->top) + 8);
        // One notch is 120 units of angle, and a negative value turns the wheel towards the user,
        // which scrolls down.
        QWheelEvent event(at, list->viewport()->mapToGlobal(at), {}, QPoint(0, -120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(list->viewport(), &event);
    };
    const auto offset = [&] { return list->Delegate()->ViewerOffset(fourRow, kArtists); };
    const QImage before = list->viewport()->grab().toImage();
    const QRect block = list->visualRect(Model().index(fourRow, kArtists));
    wheel(fourRow, 1);
    // One notch moves the block by 16 pixels, a line, but not past its end: with a range of 10 the
    // offset would be 10.
    EXPECT_EQ(offset(), std::min(16, range));
    EXPECT_EQ(bar->value(), 0);
    // Drawn at its offset: the block's pixels moved, the other rows' did not.
    const QImage after = list->viewport()->grab().toImage();
    EXPECT_NE(after.copy(block), before.copy(block));
    const QRect other = list->visualRect(Model().index(threeRow, kArtists));
    // Only the scrolled block may change. If the offset were applied to the whole column, this row
    // would have moved as well.
    EXPECT_EQ(after.copy(other), before.copy(other));
    // The number of turns is bounded by the range, so an offset that stops moving fails the next
    // check instead of looping for ever.
    for (int i = 0; i < range / 16 + 1 && offset() < range; ++i) wheel(fourRow, 1);
    EXPECT_EQ(offset(), range);
    EXPECT_EQ(bar->value(), 0);
    // At its end the wheel goes on to the list; back up the block scrolls again first.
    wheel(fourRow, 1);
    EXPECT_EQ(offset(), range);
    EXPECT_GT(bar->value(), 0);
    // The list goes back to the top, so that the movement tested next can only come from the
    // block.
    bar->setValue(0);
    wheel(fourRow, -1);
    EXPECT_EQ(offset(), std::max(0, range - 16));
    EXPECT_EQ(bar->value(), 0);

    EXPECT_FALSE(list->Delegate()->Document(threeRow, kArtists, list->columnWidth(kArtists))->Viewer());
    wheel(threeRow, 1);
    EXPECT_GT(bar->value(), 0);
    EXPECT_EQ(list->Delegate()->ViewerOffset(threeRow, kArtists), 0);
    // A refill starts every block at its top.
    list->PopulateView(nullptr);
    // The offset was last seen above 0 or at the range's edge; the new rows must not take it over
    // from the old ones.
    EXPECT_EQ(list->Delegate()->ViewerOffset(Model().FindFileRow(four), kArtists), 0);
}

TEST_F(MediaList, AWidthChangeLaysOutAgainWithoutReadingTheLibrary) {
    ShowMixed();
    list->show();
    ASSERT_TRUE(tsm::test::ProcessEventsFor(100));
    // Counts how often the model has read details from the library. An unchanged count after the
    // resize shows that the new caption was made from what is already in memory.
    const long long reads = Model().DetailReads();
    const std::string before = Model().Caption(2, 1);
    list->horizontalHeader()->resizeSection(2, 300);
    EXPECT_EQ(Model().DetailReads(), reads);
    EXPECT_NE(Model().Caption(2, 1), before);
    // The title's caption spans columns 1 and 2: the default 240 plus the new 300 gives 540.
    EXPECT_NE(Model().Caption(2, 1).find("Width='540'"), std::string::npos);
    // Stored once the resizing has paused (a timer of the view's).
    EXPECT_TRUE(tsm::test::ProcessEventsUntil(
        [] { return tsm::desktop::profile::GetInt("Settings_MainView", "columnWidth_2", 0) == 300; }, 60000));
    // Puts back the default width, which the next view made would otherwise replace with 300.
    tsm::desktop::profile::WriteInt("Settings_MainView", "columnWidth_2", 180);
}

// A file edited in place (File Properties stores it and refreshes its row) is
// laid out and drawn again: the row's kept caption and its drawn picture go.
TEST_F(MediaList, AFileEditedInPlaceIsDrawnWithItsNewTitle) {
    ShowMixed();
    list->show();
    ASSERT_TRUE(tsm::test::ProcessEventsFor(100));
    const int row = Model().FindFileRow(file10);
    ASSERT_GE(row, 0);
    const int width = list->columnWidth(1) + list->columnWidth(2);
    const QRect title = list->visualRect(Model().index(row, 1));
    const QImage before = list->viewport()->grab(title).toImage();
    // The record is changed in place, as the dialog would leave it. The model cannot notice this
    // by itself, so RefreshFile has to follow.
    auto* file = const_cast<CDBItemFile*>(Model().Record(row)->File());
    file->Title = "Renamed clip";
    Model().RefreshFile(file10);
    ASSERT_TRUE(tsm::test::ProcessEventsFor(100));
    EXPECT_NE(list->Delegate()->Document(row, 1, width)->toPlainText().toStdString().find("Renamed clip"),
              std::string::npos);
    // The document may be right while an old picture is still drawn, so the pixels are compared
    // too.
    EXPECT_NE(list->viewport()->grab(title).toImage(), before);
}

}  // namespace

namespace {
// A model no view paints: the filter must find artists, genres and creators of
// rows whose metadata was never read (their texts are read in the background), and
// leave their lists for the rows' showing. The filter here is typed before the
// rows come, so it runs before any background text exists: it matches the files'
// own texts at once and the people when their texts arrive.
TEST_F(MediaList, QuickFilterFindsPeopleAndGenresOfRowsNeverShown) {
    ASSERT_TRUE(Show());
    const long long folder = Folder(30, root, "People");
    CDBItemFile tagged;
    tagged.Type = 10;
    tagged.Title = tagged.SortTitle = "Tagged";
    tagged.Path = "/m/tagged.mp3";
    // The numbers are the metadata types, which the loop below sorts into the file's lists: 4
    // artists, 3 genres, 15 authors and 16 studios.
    const std::pair<int, const char*> values[] = {
        {4, "Miles Ärger"}, {3, "Cool Jazz"}, {15, "Writer W"}, {16, "Studio S"}};
    for (const auto& [type, data] : values) {
        auto value = std::make_unique<CDBMetadata>();
        value->Data = data;
        value->DataType = type;
        (type == 4    ? tagged.Artists
         : type == 3  ? tagged.Genres
         : type == 15 ? tagged.Authors
                      : tagged.Studios)
            .push_back(std::move(value));
    }
    db->AddFile(&tagged, folder);
    File(11, folder, "Plain clip");
    // A model of its own, apart from the list's, so that no painting can cause the details to be
    // read.
    CMediaListModel model;
    tsm::test::CheckModel(model);
    // Reads the rows as the list would and moves them into the model, which replaces whatever it
    // held.
    const auto show = [&] {
        CDBItemFolderList folders;
        CDBListedFiles files;
        unsigned total = 0;
        db->GetItemChildRows(folder, folders, files, total);
        model.Reset(std::move(folders), std::move(files));
    };
    model.SetFilter(QStringLiteral("miles"));
    show();
    model.SetFilter(QStringLiteral("clip"));
    // A file's own title is known with its row, so this needs no waiting. The names of people have
    // to wait, as the next step shows.
    EXPECT_EQ(model.rowCount(), 1);
    model.SetFilter(QStringLiteral("miles"));
    EXPECT_TRUE(tsm::test::ProcessEventsUntil([&] { return model.FilterTextsReady(); }, 60000));
    // The filter was typed before the texts had to be there and is not typed again: the model
    // applies it once more when they arrive.
    EXPECT_EQ(model.rowCount(), 1);
    // Studios are no filter text.
    const std::pair<const char*, int> cases[] = {{"MILES ärger", 1}, {"cool jazz", 1}, {"writer w", 1},
                                                 {"studio s", 0},    {"clip", 1},      {"", 2}};
    for (const auto& [text, rows] : cases) {
        model.SetFilter(QString::fromUtf8(text));
        EXPECT_EQ(model.rowCount(), rows) << text;
    }
    model.SetFilter(QString());
    // The two files may come in either order, so the tagged one is looked for by its title.
    const int row = model.FindFileRow(model.Record(0)->File()->Title == "Tagged" ? model.Record(0)->File()->ID
                                                                                 : model.Record(1)->File()->ID);
    // Reading the filter's texts must leave the record itself untouched. Its artists arrive only
    // when the details of the row are asked for.
    EXPECT_TRUE(model.Record(row)->File()->Artists.empty());
    // Both ends of the range are included, so this reads exactly one row.
    model.EnsureDetails(row, row);
    ASSERT_EQ(model.Record(row)->File()->Artists.size(), 1u);
    model.SetFilter(QStringLiteral("writer"));
    EXPECT_EQ(model.rowCount(), 1);
    // A refill while the texts are read drops the read under way (no wait on it).
    show();
    show();
}

// The light rows list what the whole records' listing lists, in its order, with
// the same values, for a folder in its own order and one in title order, a file
// linked to a folder again and a file deleted after its folder was first listed.
TEST_F(MediaList, LightRowsListWhatTheWholeRecordsListing) {
    ASSERT_TRUE(Show());
    const long long own = Folder(30, root, "Own order");
    const long long titled = Folder(32, root, "By title");
    std::vector<long long> ids;
    // The titles are stored neither in alphabetical nor in numeric order, so a folder in its own
    // order and one in title order list them differently.
    for (const char* title : {"x 10", "x 2", "b", "A"}) ids.push_back(File(11, own, title));
    for (long long id : ids) db->AddFileToFolder(id, titled);
    // The second file is linked to its folder a second time. Both listings have to treat the
    // repeated link alike.
    db->AddFileToFolder(ids[1], own);
    // Lists a folder both ways and compares the records pair by pair. The sizes are checked first,
    // because the loop walks the whole records and takes the light row at the same position.
    const auto compare = [&](long long folder) {
        CDBItemFolderList folders, rowFolders;
        CDBItemFileList whole;
        unsigned total = 0, rowTotal = 0;
        db->SetListDetails(false);
        db->GetItemChildren(folder, folders, whole, total, 0, 0, nullptr);
        // Details are switched back on before the light rows are read, so the setting does not
        // stay changed for the next comparison.
        db->SetListDetails(true);
        CDBListedFiles rows;
        db->GetItemChildRows(folder, rowFolders, rows, rowTotal);
        EXPECT_EQ(rowTotal, total);
        ASSERT_EQ(rows.Size(), whole.size()) << folder;
        size_t i = 0;
        for (const auto& file : whole) {
            const auto row = rows.Record(i++);
            EXPECT_EQ(row->ID, file->ID);
            EXPECT_EQ(row->Title, file->Title);
            EXPECT_EQ(row->Path, file->Path);
            EXPECT_EQ(row->Container, file->Container);
            EXPECT_EQ(row->Duration, file->Duration);
            EXPECT_EQ(row->DateModified.Value(), file->DateModified.Value());
        }
    };
    compare(own);
    compare(titled);
    db->DeleteFileFromDB(ids[2]);
    // The folder is compared again after the deletion, so a light listing that kept something from
    // the first read would show up here as a row too many.
    compare(own);
}
}  // namespace

namespace {
// A caption that shows nothing (a file never played, no track) gets no document:
// only its background is drawn. Anything visible keeps its document.
TEST(MediaListCaptions, OnlyCaptionsWithNothingToShowGoWithoutADocument) {
    // A line break and white space count as nothing to show. A single escaped character does show,
    // and so does an image, although it has no text.
    const std::pair<const char*, bool> cases[] = {
        {"<TextBlock HorizontalAlignment='Center'></TextBlock>", true},
        {"<TextBlock TextTrimming='CharacterEllipsis' Width='140'><LineBreak />\n</TextBlock>", true},
        {"<TextBlock HorizontalAlignment='Center'>3</TextBlock>", false},
        {"<TextBlock>&amp;</TextBlock>", false},
        {"<InlineUIContainer><Image Source='res://IDB_PNG_VIDEO_16'/></InlineUIContainer>", false}};
    for (const auto& [markup, blank] : cases) EXPECT_EQ(CMediaListDelegate::ShowsNothing(markup), blank) << markup;
}
}  // namespace
