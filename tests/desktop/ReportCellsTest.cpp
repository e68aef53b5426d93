// The report rows and their cells: captions, sort comparisons, drawn texts and
// date groups, and the cells each row kind makes from its data record.
#include <gtest/gtest.h>

#include <QLocale>

#include "ModelTester.h"
#include "desktop/Base/DisplayFormat.h"
#include "desktop/Report/DeviceRecord.h"
#include "desktop/Report/FileRecord.h"
#include "desktop/Report/FolderRecord.h"
#include "desktop/Report/IncompatibleFileRecord.h"
#include "desktop/Report/PlayerRecord.h"
#include "desktop/Report/ReportCell.h"
#include "desktop/Report/ReportModel.h"
#include "platform/runtime/Log.h"

namespace {

using Kind = ReportCellKind;
using tsm::OleDateTime;

// Puts on a cell the caption a list would set over it. The cell comes in by value, so the one
// passed in stays as it was and the result can go straight into Caption, DrawnText or Compare.
ReportCellValue WithCaption(ReportCellValue cell, const std::string& caption) {
    cell.caption = caption;
    return cell;
}

// Durations are in microseconds and cut down to whole seconds, so 59999999 is still "59 seconds".
// From one minute on the form is m:ss and from one hour h:mm:ss, with no step up to days: 25 *
// 3600 + 61 = 90061 seconds gives "25:01:01". Zero and negative values give an empty caption. The
// LL in the last case keeps the product in 64 bits, as it would overflow an int.
TEST(ReportCells, DurationCaptions) {
    const std::pair<long long, std::string> cases[] = {
        {0, ""},
        {-5, ""},
        {999999, "0 seconds"},
        {59999999, "59 seconds"},
        {60000000, "1:00"},
        {3599000000LL, "59:59"},
        {3600000000LL, "1:00:00"},
        {(25 * 3600 + 61) * 1000000LL, "25:01:01"},
    };
    for (const auto& [value, caption] : cases)
        EXPECT_EQ(CReportCell::Caption(ReportCellValue::Number(Kind::kDuration, value)), caption) << value;
}

// The kind of a cell decides whether a list's caption counts. Integer and date cells give way to
// it, while duration and rating cells keep formatting their own number.
TEST(ReportCells, CaptionsSetByAListWinOnlyWhereTheCellUsesThem) {
    EXPECT_EQ(CReportCell::Caption(ReportCellValue::Number(Kind::kRating, 0)), "");
    EXPECT_EQ(CReportCell::Caption(ReportCellValue::Number(Kind::kRating, 7)), "7 / 10");
    EXPECT_EQ(CReportCell::Caption(ReportCellValue::Number(Kind::kParental, 0)), "");
    EXPECT_EQ(CReportCell::Caption(ReportCellValue::Number(Kind::kInt, -3)), "-3");
    // A value past 32 bits, which would come out as 0 if the number were narrowed to an int on its
    // way to the text.
    EXPECT_EQ(CReportCell::Caption(ReportCellValue::Number(Kind::kInt64, 1LL << 40)), "1099511627776");

    EXPECT_EQ(CReportCell::Caption(WithCaption(ReportCellValue::Number(Kind::kInt, 4), "four")), "four");
    EXPECT_EQ(CReportCell::Caption(WithCaption(ReportCellValue::Number(Kind::kDuration, 60000000), "x")), "1:00");
    EXPECT_EQ(CReportCell::Caption(WithCaption(ReportCellValue::Number(Kind::kRating, 7), "x")), "7 / 10");
    EXPECT_EQ(CReportCell::Caption(WithCaption(ReportCellValue::Date(OleDateTime(2020, 1, 1, 0, 0, 0)), "d")), "d");

    // The size and path cells draw their own text whatever caption a list set.
    const ReportCellValue size = WithCaption(ReportCellValue::Number(Kind::kSize, 10241), "caption");
    // Caption and DrawnText part ways here: the caption is still the list's, while the drawn text
    // is made from the number, 10241 / 1024 = 10.0 to one decimal.
    EXPECT_EQ(CReportCell::Caption(size), "caption");
    EXPECT_EQ(CReportCell::DrawnText(size), "10.0 kBs");
    const ReportCellValue path = WithCaption(ReportCellValue::Text(Kind::kFileName, "/m/a.mkv"), "caption");
    EXPECT_EQ(CReportCell::DrawnText(path), "/m/a.mkv");

    EXPECT_EQ(CReportCell::Caption(ReportCellValue::Date(OleDateTime(0.0))), "");
}

TEST(ReportCells, Comparisons) {
    const auto n = [](Kind kind, long long value) { return ReportCellValue::Number(kind, value); };
    // Numbers compare within two families: kInt64, kSize and kDuration in one, kInt, kRating and
    // kParental in the other. Inside a family the kinds may be mixed, and the result is -1, 0 or
    // 1.
    EXPECT_EQ(CReportCell::Compare(n(Kind::kInt64, 5), n(Kind::kSize, 3)), 1);
    EXPECT_EQ(CReportCell::Compare(n(Kind::kDuration, 3), n(Kind::kInt64, 5)), -1);
    EXPECT_EQ(CReportCell::Compare(n(Kind::kRating, 5), n(Kind::kInt, 5)), 0);
    EXPECT_EQ(CReportCell::Compare(n(Kind::kInt, 9), n(Kind::kParental, 2)), 1);
    // Unrelated kinds keep the rows' order.
    EXPECT_EQ(CReportCell::Compare(n(Kind::kInt, 9), n(Kind::kInt64, 2)), 0);
    EXPECT_EQ(CReportCell::Compare(n(Kind::kInt, 9), ReportCellValue::Text(Kind::kNaturalSort, "a")), 0);
    EXPECT_EQ(CReportCell::Compare(n(Kind::kInt64, 9), ReportCellValue::Empty()), 0);

    const auto t = [](const char* text) { return ReportCellValue::Text(Kind::kNaturalSort, text); };
    // Runs of digits compare as numbers, so 9 comes before 10. Compared character by character,
    // "9" would follow the "1" of "10" and the result would be 1.
    EXPECT_EQ(CReportCell::Compare(t("Episode 9"), t("episode 10")), -1);
    EXPECT_EQ(CReportCell::Compare(ReportCellValue::Text(Kind::kFileName, "/a/EPISODE 10"), t("/a/episode 9")), 1);
    EXPECT_EQ(CReportCell::Compare(t("Same"), t("same")), 0);
    // Letters beyond ASCII without regard to case too, as the list shows them: an
    // accented capital is no character of its own that sorts before every small one.
    EXPECT_EQ(CReportCell::Compare(t("\u00c9lan"), t("\u00e9lan")), 0);
    // The two accented letters count as equal, so the letter after them decides: b after a. If the
    // capital sorted by its own code, it would come first and the result would be -1.
    EXPECT_EQ(CReportCell::Compare(t("\u00c9b"), t("\u00e9a")), 1);
    EXPECT_EQ(CReportCell::Compare(t("\u00e9a 2"), t("\u00c9A 10")), -1);
    EXPECT_EQ(CReportCell::Compare(t("\u00e9"), t("z")), 1);
    EXPECT_EQ(CReportCell::Compare(t("a"), ReportCellValue::Empty()), 1);
    // A cell without an order of its own sorts by what it shows: a list's caption, else its text.
    const auto shown = [&](const char* text) { return WithCaption(ReportCellValue::Empty(), text); };
    EXPECT_EQ(CReportCell::Compare(shown("TV 10"), shown("tv 9")), 1);
    // A text cell and a captioned empty cell meet on what they show, "Valid" against "Invalid".
    // Against a number, as in the next check, such a cell gives 0 and the rows keep their order.
    EXPECT_EQ(CReportCell::Compare(ReportCellValue::Text(Kind::kText, "Valid"), shown("Invalid")), 1);
    EXPECT_EQ(CReportCell::Compare(shown("Invalid"), n(Kind::kInt, 1)), 0);

    EXPECT_LT(CReportCell::Compare(ReportCellValue::Check(false), ReportCellValue::Check(true)), 0);
    EXPECT_GT(CReportCell::Compare(ReportCellValue::Check(true), ReportCellValue::Check(false)), 0);

    const auto d = [](const OleDateTime& date) { return ReportCellValue::Date(date); };
    const OleDateTime noon(2026, 12, 15, 12, 0, 0);
    // Dates are counted in days, so 0.2 / 86400 is a fifth of a second. Two dates that close are
    // equal, while a full second's difference, as in the next check, orders them.
    EXPECT_EQ(CReportCell::Compare(d(noon), d(OleDateTime(noon.Value() + 0.2 / 86400))), 0);
    EXPECT_EQ(CReportCell::Compare(d(noon), d(OleDateTime(2026, 12, 15, 12, 0, 1))), -1);
    EXPECT_EQ(CReportCell::Compare(d(OleDateTime(2026, 12, 16, 0, 0, 0)), d(noon)), 1);
    // An invalid date orders by the truncated difference of the raw values.
    OleDateTime invalid(45000.0);
    invalid.SetStatus(OleDateTime::invalid);
    // 45000 - 44990.5 = 9.5 is cut to 9, and the reverse to -9 rather than -10, as the cut goes
    // towards zero. Compare can thus return more than -1, 0 and 1, so its users must go by the
    // sign.
    EXPECT_EQ(CReportCell::Compare(d(invalid), d(OleDateTime(44990.5))), 9);
    EXPECT_EQ(CReportCell::Compare(d(OleDateTime(44990.5)), d(invalid)), -9);
    // The group comparison gives -1 for the same pair that Compare answers with -9.
    EXPECT_EQ(CReportCell::DateGroupCompare(d(OleDateTime(44990.5)), d(invalid)), -1);
}

TEST(ReportCells, DateGroupsAgainstAFixedNow) {
    const OleDateTime now(2026, 12, 15, 14, 30, 0);
    // A date so many calendar days from now, at a full hour. Now is 14:30, that is 14.5 hours into
    // its day, so taking off 14.5 goes back to midnight before the hour is added: at(0, 23) is
    // 23:00 today.
    const auto at = [&](int days, int hour) {
        return ReportCellValue::Date(OleDateTime(now.Value() + days + (hour - 14.5) / 24.0));
    };
    // Groups go by calendar day, not by hours elapsed. at(1, 0) is just 9.5 hours ahead and
    // already "Tomorrow"; at(8, 1) is 7 days and 10.5 hours ahead, yet counts as day 8 and falls
    // in "Next 14 days". The two directions differ: day 31 ahead is in "Next 90 days", while day
    // 31 back is "Past". The zero date has a group of its own, whatever its distance from now.
    const std::pair<ReportCellValue, std::string> cases[] = {
        {ReportCellValue::Date(OleDateTime(0.0)), "No date"},
        {at(0, 0), "Today"},
        {at(0, 23), "Today"},
        {at(1, 0), "Tomorrow"},
        {at(7, 1), "Next 7 days"},
        {at(8, 1), "Next 14 days"},
        {at(30, 1), "Next 30 days"},
        {at(31, 1), "Next 90 days"},
        {at(91, 1), "Future"},
        {ReportCellValue::Date(OleDateTime(2027, 12, 15, 9, 0, 0)), "Future"},
        {at(-1, 23), "Yesterday"},
        {at(-7, 23), "Last 7 days"},
        {at(-14, 23), "Last 14 days"},
        {at(-30, 23), "Last 30 days"},
        {at(-31, 23), "Past"},
        {at(-89, 23), "Past"},
    };
    for (const auto& [cell, group] : cases)
        EXPECT_EQ(CReportCell::DateGroupCaption(cell, now), group) << cell.date.Format("%Y-%m-%d %H:%M");
}

TEST(ReportCells, DisplayFormatters) {
    // With 1 as second argument, 10240 is the last size written in bytes and 10241 the first in
    // kBs. With 10, 10241 is still written in bytes.
    EXPECT_EQ(CDisplayFormat::FormatFileSize(10240, 1), "10,240 bytes");
    EXPECT_EQ(CDisplayFormat::FormatFileSize(10241, 1), "10.0 kBs");
    EXPECT_EQ(CDisplayFormat::FormatFileSize(10241, 10), "10,241 bytes");
    EXPECT_EQ(CDisplayFormat::FormatFileSize(20LL << 20, 1), "20.0 MBs");
    EXPECT_EQ(CDisplayFormat::FormatFileSize(200LL << 30, 1), "200.0 GBs");
    EXPECT_EQ(CDisplayFormat::FormatDuration(0), "<n/a>");
    EXPECT_EQ(CDisplayFormat::FormatDuration(59999999), "59 seconds");
    EXPECT_EQ(CDisplayFormat::FormatDuration(3600000000LL), "1:00:00");
    // 90061 seconds are 1 day, 1 hour, 1 minute and 1 second, and the second is dropped. A
    // duration cell shows the same value as "25:01:01". Units that are zero are left out, as "2
    // days" shows below, and a zero duration reads "<n/a>" where the cell shows nothing.
    EXPECT_EQ(CDisplayFormat::FormatDuration(90061000000LL), "1 day 1 hour 1 minute");
    EXPECT_EQ(CDisplayFormat::FormatDuration(2 * 86400000000LL), "2 days");
}

// A fresh record on each call, owned by the caller, so that a row can take it over. The tests
// below rely on its numbers: 60000000 shows as "1:00", 2048 as "2,048 bytes" and the rating 8 as
// "8" or "8 / 10", depending on the row.
std::unique_ptr<CDBItemFile> SampleFile() {
    auto file = std::make_unique<CDBItemFile>();
    file->ID = 41;
    file->Type = 11;
    file->Title = "Episode 9";
    file->Container = "Matroska";
    file->Album = "Season 1";
    file->Duration = 60000000;
    file->FileSize = 2048;
    file->Rating = 8;
    file->Parental = 2;
    file->Path = "/media/Episode 9.mkv";
    file->ThumbnailID = 77;
    file->Description = "One\r\ntwo";
    file->DateCreated = OleDateTime(2026, 1, 2, 3, 4, 5);
    return file;
}

TEST(ReportRecords, FileAndFolderRowsInTheListsColumnOrder) {
    CFileRecord file(SampleFile());
    // An assertion that ends the test, because the cells are read by index below. Folder rows have
    // 20 cells as well.
    ASSERT_EQ(file.CellCount(), 20);
    EXPECT_EQ(file.Kind(), ReportRowKind::kFile);
    EXPECT_EQ(file.File()->ID, 41);
    EXPECT_EQ(file.Folder(), nullptr);
    // The line break in the description, two characters long, becomes a single space in the
    // preview.
    EXPECT_EQ(file.Preview(), "One two");
    EXPECT_TRUE(file.ShadesOddRows());
    const ReportCellValue picture = file.Cell(0);
    EXPECT_EQ(picture.kind, Kind::kThumbnail);
    EXPECT_EQ(picture.picture.pictureID, 77);
    EXPECT_EQ(picture.picture.itemKind, 11);
    EXPECT_EQ(file.Cell(2).text, "Matroska");
    EXPECT_EQ(CReportCell::Caption(file.Cell(3)), "1:00");
    EXPECT_EQ(CReportCell::DrawnText(file.Cell(4)), "2,048 bytes");
    EXPECT_EQ(file.Cell(5).kind, Kind::kEmpty);
    EXPECT_EQ(file.Cell(6).text, "Season 1");
    // A plain "8" here, where the player row below shows the same rating as "8 / 10": the two row
    // kinds make different cells from one field.
    EXPECT_EQ(CReportCell::Caption(file.Cell(10)), "8");
    EXPECT_EQ(file.Cell(17).kind, Kind::kFileName);
    EXPECT_EQ(file.Cell(18).date.GetYear(), 2026);
    // The caption changes what the cell shows and leaves its text alone, so the title can still be
    // read unchanged from the cell.
    file.SetCaption(1, "<Bold>x</Bold>");
    EXPECT_EQ(CReportCell::Caption(file.Cell(1)), "<Bold>x</Bold>");
    EXPECT_EQ(file.Cell(1).text, "Episode 9");

    auto folderRow = std::make_unique<CDBItemFolder>();
    folderRow->Type = 30;
    folderRow->Subtype = 2;
    folderRow->Title = "Photos";
    CFolderRecord folder(std::move(folderRow));
    EXPECT_EQ(folder.CellCount(), 20);
    EXPECT_EQ(folder.Cell(0).picture.folderSubtype, 2);
    EXPECT_EQ(folder.Cell(3).kind, Kind::kEmpty);
    EXPECT_EQ(CReportCell::Caption(folder.Cell(14)), "0");

    // A row without a record has no cells, so there is nothing to read from the missing record.
    EXPECT_EQ(CFileRecord(nullptr).CellCount(), 0);
}

TEST(ReportRecords, DevicePlayerAndPrepareRows) {
    tsm::log::Capture log;
    // A device with no thumbnail set gets the stock picture 175; one with a thumbnail ID gets its
    // own picture instead.
    auto device = std::make_unique<CDBDevice>();
    CDeviceRecord stock(std::move(device));
    EXPECT_TRUE(stock.Cell(0).picture.stock);
    EXPECT_EQ(stock.Cell(0).picture.pictureID, 175);
    EXPECT_FALSE(stock.Cell(0).picture.shadeOddRows);
    device = std::make_unique<CDBDevice>();
    device->ThumbnailID = 12;
    CDeviceRecord own(std::move(device));
    EXPECT_FALSE(own.Cell(0).picture.stock);
    EXPECT_EQ(own.Cell(0).picture.pictureID, 12);
    // Checked before the null row is made, so that the one message counted afterwards can come
    // from that row alone.
    EXPECT_EQ(log.Count(tsm::log::SEVERE, "NULL item!"), 0);
    CDeviceRecord none(nullptr);
    EXPECT_EQ(none.CellCount(), 0);
    EXPECT_EQ(log.Count(tsm::log::SEVERE, "NULL item!"), 1);

    auto entry = std::make_unique<CDBRemotePlayerFile>();
    entry->File = SampleFile();
    CPlayerRecord player(std::move(entry), 9, 2, 4);
    EXPECT_EQ(player.CellCount(), 7);
    EXPECT_EQ(player.GetFileID(), 41);
    EXPECT_EQ(CReportCell::Caption(player.Cell(3)), "8 / 10");
    EXPECT_FALSE(player.ShadesOddRows());
    ASSERT_TRUE(player.TextColour());
    // The text colour follows the status: a green part of 170 at first, a red part of 170 for
    // status 3, and no colour at all for status 1.
    EXPECT_EQ(player.TextColour()->green, 170);
    player.SetStatus(3);
    EXPECT_EQ(player.TextColour()->red, 170);
    player.SetStatus(1);
    EXPECT_FALSE(player.TextColour());
    // An entry without a file answers with file ID 0.
    EXPECT_EQ(CPlayerRecord(std::make_unique<CDBRemotePlayerFile>(), 9, 0, 0).GetFileID(), 0);

    const auto listed = SampleFile();
    bool ticked = false;
    CIncompatibleFileRecord prepare(*listed, ticked);
    EXPECT_EQ(prepare.CellCount(), 7);
    EXPECT_EQ(prepare.Cell(0).kind, Kind::kCheck);
    EXPECT_EQ(prepare.Cell(0).number, 0);
    EXPECT_EQ(prepare.Cell(1).kind, Kind::kThumbnail);
    EXPECT_EQ(CReportCell::DrawnText(prepare.Cell(5)), "2,048 bytes");
}

TEST(ReportModel, CheckCellsAreTheUsersToTickAndTickTheListsFlag) {
    const auto listed = SampleFile();
    // The row writes its tick into this flag, so the flag must outlive the row. Declared before
    // the model that owns the row, it is destroyed after it.
    bool ticked = false;
    CReportModel model(7);
    tsm::test::CheckModel(model);
    model.SetCaptions({"", "", "Title"});
    model.AddRecord(std::make_unique<CIncompatibleFileRecord>(*listed, ticked));
    model.AddRecord(std::make_unique<CFileRecord>(SampleFile()));
    const QModelIndex check = model.index(0, 0);
    EXPECT_TRUE(model.flags(check) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model.flags(model.index(0, 2)) & Qt::ItemIsUserCheckable);
    EXPECT_EQ(model.data(check, Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_FALSE(model.data(model.index(0, 2), Qt::CheckStateRole).isValid());
    // Setting the check state goes through the model and the row to the caller's flag, which is
    // true straight afterwards with no further step.
    ASSERT_TRUE(model.setData(check, Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(ticked);
    EXPECT_EQ(model.data(check, Qt::CheckStateRole).toInt(), Qt::Checked);
    // A cell without a check, and a row kind without one, take no tick.
    EXPECT_FALSE(model.setData(model.index(0, 2), Qt::Checked, Qt::CheckStateRole));
    // Column 0 of the second row is a file's thumbnail. Whether a tick is taken thus depends on
    // the cell in that row, not on the column.
    EXPECT_FALSE(model.setData(model.index(1, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(model.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), "Title");
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "");
}

TEST(ReportCells, TypedDatesAreReadInTheUsersLocale) {
    struct Case {
        const char* locale;
        const char* typed;
        int year, month, day, hour, minute;  // year 0: no date
    };
    // The locale sets the order of day and month: "3/4/26" in en_US and "04.03.26" in de_DE are
    // both March 4. Two-digit years land in either century, 26 in 2026 and 75 in 1975, while a
    // year written in full stays as typed. A date without a time means midnight. The ISO form is
    // read under de_DE too, with the blanks around it ignored, and February 30 is refused rather
    // than carried over into March.
    const Case cases[] = {
        {"en_US", "3/4/26 1:05 PM", 2026, 3, 4, 13, 5},
        {"en_US", "3/4/26", 2026, 3, 4, 0, 0},
        {"en_US", "3/4/75", 1975, 3, 4, 0, 0},
        {"en_US", "Wednesday, March 4, 1925", 1925, 3, 4, 0, 0},
        {"de_DE", "04.03.26 13:05", 2026, 3, 4, 13, 5},
        {"de_DE", "  2026-03-04T07:08:09 ", 2026, 3, 4, 7, 8},
        {"en_US", "2026-02-30", 0, 0, 0, 0, 0},
        {"en_US", "soon", 0, 0, 0, 0, 0},
        {"en_US", "", 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const std::optional<OleDateTime> date = CReportCell::ParseTypedDate(c.typed, QLocale(c.locale));
        if (c.year == 0) {
            EXPECT_FALSE(date) << c.typed;
            // There is no date to look into, so the field checks below must be skipped.
            continue;
        }
        ASSERT_TRUE(date) << c.typed;
        EXPECT_EQ(date->GetYear(), c.year) << c.typed;
        EXPECT_EQ(date->GetMonth(), c.month) << c.typed;
        EXPECT_EQ(date->GetDay(), c.day) << c.typed;
        EXPECT_EQ(date->GetHour(), c.hour) << c.typed;
        EXPECT_EQ(date->GetMinute(), c.minute) << c.typed;
    }

    // Only a list that allows editing takes typed dates, and only into date cells.
    QLocale::setDefault(QLocale("en_US"));
    CReportModel model(20);
    tsm::test::CheckModel(model);
    model.AddRecord(std::make_unique<CFileRecord>(SampleFile()));
    const QModelIndex created = model.index(0, 18);
    // Refused although the text is a good date, because the model does not allow editing until
    // SetEditable is called.
    EXPECT_FALSE(model.setData(created, "3/4/26", Qt::EditRole));
    model.SetEditable(true);
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable) << "a title cell";
    EXPECT_FALSE(model.setData(created, "soon", Qt::EditRole));
    ASSERT_TRUE(model.setData(created, "3/4/26", Qt::EditRole));
    EXPECT_EQ(model.Record(0)->Cell(18).date.GetYear(), 2026);
    EXPECT_EQ(model.Record(0)->Cell(18).date.GetMonth(), 3);
    // The default locale belongs to the whole process, so it is set to the C locale for tests that
    // run later.
    QLocale::setDefault(QLocale::c());
}

}  // namespace
