// The combo fillers and the time pickers' helpers: the criteria and sort field
// lists, the code pages appended twice, eight parental levels read "Unknown"
// without names, formats without seconds, and equal times moved a minute apart.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateTimeEdit>
#include <QTimeEdit>

#include "DesktopTestSupport.h"
#include "desktop/Base/GUIFuncs.h"

namespace {

std::vector<std::string> Texts(const QComboBox& combo) {
    std::vector<std::string> texts;
    for (int i = 0; i < combo.count(); ++i) texts.push_back(combo.itemText(i).toStdString());
    return texts;
}
bool Has(const QComboBox& combo, const char* text) { return combo.findText(text) >= 0; }

TEST(GUIFuncs, CriteriaAndSortFieldLists) {
    tsm::test::EnsureApplication();
    QComboBox combo;
    combo.addItem("left over");
    CGUIFuncs::FillCriteriaFieldCombo(&combo, false, 31);
    EXPECT_EQ(combo.count(), 24);
    EXPECT_EQ(Texts(combo)[0], "<select criteria>");
    EXPECT_EQ(combo.itemData(1).toInt(), 100);
    EXPECT_EQ(combo.itemData(2).toInt(), 101);
    for (const char* date : {"Date Added", "Date Created", "Date Modified", "Date Played", "Random", "left over"})
        EXPECT_FALSE(Has(combo, date)) << date;
    EXPECT_EQ(combo.itemData(combo.findText("Studio")).toInt(), 16);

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
        EXPECT_EQ(levels.itemData(level).toInt(), level);
        EXPECT_EQ(levels.itemText(level).toStdString(), "Unknown") << "no names configured";
    }
}

TEST(GUIFuncs, TimeFormatsWithoutSeconds) {
    EXPECT_EQ(CGUIFuncs::FormatWithoutSeconds("HH:mm:ss", ":").toStdString(), "HH:mm");
    EXPECT_EQ(CGUIFuncs::FormatWithoutSeconds("H.mm.s", ".").toStdString(), "H.mm");
    EXPECT_EQ(CGUIFuncs::FormatWithoutSeconds("h:mm:ss AP", ":").toStdString(), "h:mm AP");
    EXPECT_EQ(CGUIFuncs::FormatWithoutSeconds("HH:mm", ":").toStdString(), "HH:mm");
    tsm::test::EnsureApplication();
    QTimeEdit picker;
    picker.setLocale(QLocale(QLocale::German, QLocale::Germany));
    CGUIFuncs::SetTimeFormatWithoutSeconds(&picker);
    EXPECT_EQ(picker.displayFormat().toStdString(), "HH:mm");
    picker.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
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
    EXPECT_TRUE(CGUIFuncs::KeepTimeRangeValid(&from, &to));
    EXPECT_EQ(to.dateTime(), QDateTime(day, QTime(22, 1)));
    EXPECT_FALSE(CGUIFuncs::KeepTimeRangeValid(&from, &to)) << "already apart";

    from.setDateTime(QDateTime(day, QTime(23, 59)));
    to.setDateTime(QDateTime(day, QTime(23, 59)));
    EXPECT_TRUE(CGUIFuncs::KeepTimeRangeValid(&from, &to));
    EXPECT_EQ(to.dateTime(), QDateTime(day.addDays(1), QTime(0, 0)));
}

}  // namespace
