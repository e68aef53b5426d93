// The combo fillers and the time pickers' helpers: the criteria and sort field
// lists, the code pages appended twice, eight parental levels read "Unknown"
// without names, formats without seconds, and equal times moved a minute apart.
// The dialogs' own lists of code pages and fields hold what the fillers hold, in
// the language of the string table.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateTimeEdit>
#include <QTimeEdit>
#include <map>
#include <utility>

#include "DesktopTestSupport.h"
#include "desktop/Base/GUIFuncs.h"
#include "desktop/Base/StringTable.h"
#include "desktop/Dialogs/CriteriaFields.h"
#include "desktop/Dialogs/ExternalPlaylistPresenter.h"
#include "desktop/Dialogs/PlaylistPresenter.h"
#include "desktop/Properties/DeviceSubtitlesPresenter.h"

namespace {

// Plain strings in row order, which gtest can compare and print on failure.
std::vector<std::string> Texts(const QComboBox& combo) {
    std::vector<std::string> texts;
    for (int i = 0; i < combo.count(); ++i) texts.push_back(combo.itemText(i).toStdString());
    return texts;
}
// Matches the whole text and its case, so "(" is not found inside a longer entry.
bool Has(const QComboBox& combo, const char* text) { return combo.findText(text) >= 0; }

using Entries = std::vector<std::pair<long long, std::string>>;
// Pairs each row's stored code with its text and keeps the order. A row without a number as data
// would show up with code 0.
Entries EntriesOf(const QComboBox& combo) {
    Entries entries;
    for (int i = 0; i < combo.count(); ++i)
        entries.push_back({combo.itemData(i).toLongLong(), combo.itemText(i).toStdString()});
    return entries;
}
// The same for the dialogs' own lists, whose entries have a code and a text. A combo box still
// goes to the overload above, which is preferred to a template.
template <typename List>
Entries EntriesOf(const List& list) {
    Entries entries;
    for (const auto& entry : list) entries.push_back({entry.code, entry.text});
    return entries;
}
// Drops the order, so lists sorted differently can be compared by content. Of two entries with the
// same code the first is kept.
std::map<long long, std::string> ByCode(const Entries& entries) { return {entries.begin(), entries.end()}; }

TEST(GUIFuncs, CriteriaAndSortFieldLists) {
    tsm::test::EnsureApplication();
    QComboBox combo;
    // A row from before the call, to show that this filler empties the combo first.
    combo.addItem("left over");
    CGUIFuncs::FillCriteriaFieldCombo(&combo, false, 31);
    // The 24 rows include the "<select criteria>" entry at index 0, which is why the real codes
    // start at row 1.
    EXPECT_EQ(combo.count(), 24);
    EXPECT_EQ(Texts(combo)[0], "<select criteria>");
    EXPECT_EQ(combo.itemData(1).toInt(), 100);
    EXPECT_EQ(combo.itemData(2).toInt(), 101);
    for (const char* date : {"Date Added", "Date Created", "Date Modified", "Date Played", "Random", "left over"})
        EXPECT_FALSE(Has(combo, date)) << date;
    EXPECT_EQ(combo.itemData(combo.findText("Studio")).toInt(), 16);

    // Fills the same combo again as a sort list: the date fields and "Random" appear, while the
    // prompt, the brackets and "Artist" are gone.
    CGUIFuncs::FillCriteriaFieldCombo(&combo, true, 30);
    for (const char* none : {"<select criteria>", "(", ")", "Artist"}) EXPECT_FALSE(Has(combo, none)) << none;
    for (const char* date : {"Date Added", "Date Created", "Date Modified", "Date Played"})
        EXPECT_TRUE(Has(combo, date)) << date;
    EXPECT_EQ(combo.itemData(combo.findText("Random")).toInt(), 201);
    EXPECT_EQ(combo.itemData(combo.findText("Track")).toInt(), 27);
}

TEST(GUIFuncs, CodePagesAndParentalLevels) {
    tsm::test::EnsureApplication();
    QComboBox pages;
    CGUIFuncs::FillCodePageCombo(&pages);
    // Unlike the field filler, this one appends. Two calls give 2 * 21 = 42 rows, and row 21 is
    // the first of the second batch.
    CGUIFuncs::FillCodePageCombo(&pages);
    ASSERT_EQ(pages.count(), 42);
    EXPECT_EQ(pages.itemText(0).toStdString(), "Default");
    EXPECT_EQ(pages.itemText(21).toStdString(), "Default");
    EXPECT_EQ(pages.itemData(18).toInt(), 65001);
    EXPECT_EQ(pages.itemText(20).toStdString(), "Latin-2 (852)");

    QComboBox levels;
    CGUIFuncs::FillParentalRatingCombo(&levels);
    ASSERT_EQ(levels.count(), 8);
    for (int level = 0; level < 8; ++level) {
        // The level is stored as the row's data and equals its index, 0 to 7, so it can be told
        // apart even though the texts are all alike.
        EXPECT_EQ(levels.itemData(level).toInt(), level);
        EXPECT_EQ(levels.itemText(level).toStdString(), "Unknown") << "no names configured";
    }
}

// A language pack that names a code page and two fields its own way.
class TranslatedLists : public ::testing::Test {
protected:
    void SetUp() override {
        tsm::test::EnsureApplication();
        CStringTable::Instance().UsePack({{763, "Kyrillisch (1251)"}, {313, "Interpret"}, {710, "Zufall"}});
    }
    // The string table outlives the test, so the pack is taken out again; this runs after a failed
    // assertion too.
    void TearDown() override { CStringTable::Instance().UsePack({}); }
};

TEST_F(TranslatedLists, EveryCodePageListOffersTheSameNamedPages) {
    QComboBox filled;
    CGUIFuncs::FillCodePageCombo(&filled);
    const Entries subtitles = EntriesOf(filled);
    ASSERT_EQ(subtitles.size(), 21u);
    EXPECT_EQ(ByCode(subtitles).at(1251), "Kyrillisch (1251)");
    // Both lists are sorted by name while the filler keeps its own order, so the contents are
    // compared by code. The sorting is then checked between neighbours, without regard to case.
    for (const Entries& sorted :
         {EntriesOf(CExternalPlaylistPresenter::CodePages()), EntriesOf(CDeviceSubtitlesPresenter::Encodings())}) {
        EXPECT_EQ(ByCode(sorted), ByCode(subtitles));
        // Sorted as their lists are: "Default" among the names, not first.
        for (size_t i = 1; i < sorted.size(); ++i)
            EXPECT_LE(QString::fromStdString(sorted[i - 1].second)
                          .compare(QString::fromStdString(sorted[i].second), Qt::CaseInsensitive),
                      0);
    }
}

TEST_F(TranslatedLists, CriteriaRowsAndSortListsHoldTheFillersFields) {
    QComboBox criteria, sort;
    CGUIFuncs::FillCriteriaFieldCombo(&criteria, false, 31);
    CGUIFuncs::FillCriteriaFieldCombo(&sort, true, 30);
    // Compared as whole lists, so the order must agree as well as codes and texts.
    EXPECT_EQ(EntriesOf(tsm::criteria::RowFields()), EntriesOf(criteria));
    EXPECT_EQ(EntriesOf(CPlaylistPresenter::SortFields()), EntriesOf(sort));
    // Field 4 takes its label from string 313 of the pack, and code 201 below takes its own from
    // string 710.
    EXPECT_EQ(tsm::criteria::FieldLabel(4), "Interpret");
    EXPECT_EQ(ByCode(EntriesOf(sort)).at(201), "Zufall");
}

TEST(GUIFuncs, TimeFormatsWithoutSeconds) {
    EXPECT_EQ(CGUIFuncs::FormatWithoutSeconds("HH:mm:ss", ":").toStdString(), "HH:mm");
    EXPECT_EQ(CGUIFuncs::FormatWithoutSeconds("H.mm.s", ".").toStdString(), "H.mm");
    // The seconds go together with the separator before them, while what follows stays: "h:mm:ss
    // AP" loses ":ss" and keeps " AP". A format without seconds comes back unchanged.
    EXPECT_EQ(CGUIFuncs::FormatWithoutSeconds("h:mm:ss AP", ":").toStdString(), "h:mm AP");
    EXPECT_EQ(CGUIFuncs::FormatWithoutSeconds("HH:mm", ":").toStdString(), "HH:mm");
    tsm::test::EnsureApplication();
    QTimeEdit picker;
    // The locale is set explicitly, so the result does not depend on the machine's settings.
    picker.setLocale(QLocale(QLocale::German, QLocale::Germany));
    CGUIFuncs::SetTimeFormatWithoutSeconds(&picker);
    EXPECT_EQ(picker.displayFormat().toStdString(), "HH:mm");
    picker.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    // Called again after the change of locale; the format must come from the new locale, not from
    // the one already shortened.
    CGUIFuncs::SetTimeFormatWithoutSeconds(&picker);
    EXPECT_EQ(picker.displayFormat().toStdString(), "h:mm AP");
}

TEST(GUIFuncs, EqualTimesMoveTheEndAMinuteOn) {
    tsm::test::EnsureApplication();
    QDateTimeEdit from, to;
    for (QDateTimeEdit* picker : {&from, &to}) picker->setDisplayFormat("HH:mm");
    const QDate day(2026, 12, 15);
    from.setDateTime(QDateTime(day, QTime(22, 0)));
    to.setDateTime(QDateTime(day, QTime(22, 0)));
    // The return value tells whether the end was moved: 22:00 against 22:00 becomes 22:01 and
    // gives true, and the second call finds them apart and gives false.
    EXPECT_TRUE(CGUIFuncs::KeepTimeRangeValid(&from, &to));
    EXPECT_EQ(to.dateTime(), QDateTime(day, QTime(22, 1)));
    EXPECT_FALSE(CGUIFuncs::KeepTimeRangeValid(&from, &to)) << "already apart";

    // One minute after 23:59 falls on the next day. The end must carry its date along; with the
    // time alone it would land at 0:00 of the same day, before the start.
    from.setDateTime(QDateTime(day, QTime(23, 59)));
    to.setDateTime(QDateTime(day, QTime(23, 59)));
    EXPECT_TRUE(CGUIFuncs::KeepTimeRangeValid(&from, &to));
    EXPECT_EQ(to.dateTime(), QDateTime(day.addDays(1), QTime(0, 0)));
}

}  // namespace
