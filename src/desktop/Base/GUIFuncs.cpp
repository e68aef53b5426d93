/*
 * Fills combo boxes with pairs of shown text and stored value, and adapts time pickers to the
 * user's locale. For a picker, the locale's long format loses its time zone, the separator is read
 * from it, and the seconds are cut out together with that separator. A further helper keeps the
 * two ends of a time range apart.
 */
#include "desktop/Base/GUIFuncs.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLocale>
#include <QRegularExpression>
#include <cstdlib>

#include "core/Records/DBFuncsItemTypes.h"
#include "desktop/Base/CodePageList.h"
#include "desktop/Base/CriteriaFieldList.h"

void CGUIFuncs::FillCriteriaFieldCombo(QComboBox* combo, bool sortOrder, int /*folderType*/) {
    combo->clear();
    const auto fields = sortOrder ? CCriteriaFieldList::SortFields() : CCriteriaFieldList::CriteriaFields();
    for (const auto& [code, text] : fields) combo->addItem(QString::fromStdString(text), code);
}

void CGUIFuncs::FillCodePageCombo(QComboBox* combo) {
    for (const auto& [code, text] : CCodePageList::Named()) combo->addItem(QString::fromStdString(text), code);
}

std::string CGUIFuncs::ParentalRatingName(int level) {
    std::string name = CDBFuncsItemTypes::GetParentalRatingName(level);
    return name.empty() ? "Unknown" : name;
}

void CGUIFuncs::FillParentalRatingCombo(QComboBox* combo) {
    combo->clear();
    for (int level = 0; level <= 7; ++level) combo->addItem(QString::fromStdString(ParentalRatingName(level)), level);
}

QString CGUIFuncs::FormatWithoutSeconds(const QString& format, const QString& separator) {
    QString result = format;
    // The two-letter form has to be tried first, since a search for the separator and one "s"
    // would also match it and leave an "s" behind. With ":", "h:mm:ss AP" becomes "h:mm AP". A
    // format without seconds comes back unchanged.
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
            // Skips the whole run of hour letters, so "HH.mm.ss" yields "." whether the hour has
            // one digit or two.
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
    // Times less than half a second apart count as equal.
    if (start.isValid() && std::abs(start.msecsTo(end)) >= 500) return false;
    to->setDateTime(end.addSecs(60));
    // The value is read back because the picker may hold the new time within its own limits; then
    // nothing has moved and the result is false.
    return to->dateTime() != end;
}
