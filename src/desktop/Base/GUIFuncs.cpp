#include "desktop/Base/GUIFuncs.h"

#include <QComboBox>
#include <QLocale>
#include <QRegularExpression>
#include <cstdlib>
#include <QDateTimeEdit>

#include "core/Records/DBFuncsItemTypes.h"
#include "desktop/Base/Msg.h"

namespace {
enum Lists { kCriteria = 1, kSort = 2, kBoth = 3 };

struct Field {
    unsigned textId;  // 0: the fixed text
    const char* fixed;
    int data;
    int lists;
};

constexpr Field kFields[] = {
    {350, "", 0, kCriteria},   {0, "(", 100, kCriteria},   {0, ")", 101, kCriteria},   {315, "", 6, kCriteria},
    {314, "", 5, kCriteria},   {313, "", 4, kCriteria},    {351, "", 21, kBoth},       {316, "", 15, kCriteria},
    {352, "", 17, kSort},      {570, "", 25, kSort},       {571, "", 26, kSort},       {353, "", 22, kSort},
    {354, "", 20, kBoth},      {355, "", 2, kCriteria},    {317, "", 3, kCriteria},    {356, "", 13, kBoth},
    {357, "", 10, kBoth},      {358, "", 18, kBoth},       {359, "", 8, kBoth},        {360, "", 14, kBoth},
    {710, "", 201, kSort},     {361, "", 7, kBoth},        {362, "", 11, kBoth},       {318, "", 16, kCriteria},
    {363, "", 19, kBoth},      {821, "", 27, kBoth},       {364, "", 1, kBoth},        {365, "", 12, kBoth},
    {366, "", 9, kBoth},
};

// "Default" first, then the string ids 755 to 774 in the list's order.
constexpr std::pair<unsigned, int> kCodePages[] = {
    {782, 0},     {755, 874},   {756, 932},   {757, 936},   {758, 949},   {759, 950},   {760, 1200},
    {761, 1201},  {762, 1250},  {763, 1251},  {764, 1252},  {765, 1253},  {766, 1254},  {767, 1255},
    {768, 1256},  {769, 1257},  {770, 1258},  {771, 65000}, {772, 65001}, {773, 850},   {774, 852},
};
}  // namespace

void CGUIFuncs::FillCriteriaFieldCombo(QComboBox* combo, bool sortOrder, int /*folderType*/) {
    combo->clear();
    const int wanted = sortOrder ? kSort : kCriteria;
    for (const Field& field : kFields)
        if (field.lists & wanted)
            combo->addItem(field.textId ? QString::fromStdString(CMsg(field.textId)) : QString(field.fixed), field.data);
}

void CGUIFuncs::FillCodePageCombo(QComboBox* combo) {
    for (const auto& [textId, codePage] : kCodePages) combo->addItem(QString::fromStdString(CMsg(textId)), codePage);
}

void CGUIFuncs::FillParentalRatingCombo(QComboBox* combo) {
    for (int level = 0; level <= 7; ++level)
        combo->addItem(QString::fromStdString(CDBFuncsItemTypes::GetParentalRatingName(level)), level);
}

QString CGUIFuncs::FormatWithoutSeconds(const QString& format, const QString& separator) {
    QString result = format;
    const int seconds = result.indexOf(separator + "ss");
    if (seconds >= 0) return result.remove(seconds, separator.size() + 2);
    const int second = result.indexOf(separator + "s");
    if (second >= 0) result.remove(second, separator.size() + 1);
    return result;
}

void CGUIFuncs::SetTimeFormatWithoutSeconds(QDateTimeEdit* picker) {
    const QLocale locale = picker->locale();
    // The long format, as the user's time format is, without the time zone Qt adds to it.
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(QRegularExpression("\\s*t+$")).remove(QRegularExpression("^t+\\s*"));
    // The separator is what follows the hours in the locale's own format.
    QString separator = ":";
    for (int i = 0; i + 1 < format.size(); ++i)
        if (format[i] == 'h' || format[i] == 'H') {
            int end = i;
            while (end < format.size() && (format[end] == 'h' || format[end] == 'H')) ++end;
            if (end < format.size()) separator = format.mid(end, 1);
            break;
        }
    picker->setDisplayFormat(FormatWithoutSeconds(format, separator));
}

bool CGUIFuncs::KeepTimeRangeValid(QDateTimeEdit* from, QDateTimeEdit* to) {
    const QDateTime start = from->dateTime(), end = to->dateTime();
    if (start.isValid() != end.isValid()) return false;
    if (start.isValid() && std::abs(start.msecsTo(end)) >= 500) return false;
    to->setDateTime(end.addSecs(60));
    return to->dateTime() != end;
}
