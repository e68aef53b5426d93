#pragma once
// Fillers of combo boxes with the program's fixed vocabularies (criteria and sort
// fields, text code pages, parental rating names) and the helpers of the time
// pickers that show times of day. Each entry's item data is the value stored.

#include <QString>

class QComboBox;
class QDateTimeEdit;

class CGUIFuncs {
public:
    // Empties the box and fills it with the criteria fields, or with the sort fields.
    static void FillCriteriaFieldCombo(QComboBox* combo, bool sortOrder, int folderType);
    // Appends the code pages (nothing is removed first).
    static void FillCodePageCombo(QComboBox* combo);
    // Appends levels 0 to 7 with their names ("Unknown" for a level without one).
    static void FillParentalRatingCombo(QComboBox* combo);
    // The user's time format without its seconds (a QTimeEdit, or a date-time
    // picker that shows only the time).
    static void SetTimeFormatWithoutSeconds(QDateTimeEdit* picker);
    // The locale format with the separator's seconds part taken out.
    static QString FormatWithoutSeconds(const QString& format, const QString& separator);
    // Equal times move the "to" picker a minute on; false when nothing changed.
    static bool KeepTimeRangeValid(QDateTimeEdit* from, QDateTimeEdit* to);
};
