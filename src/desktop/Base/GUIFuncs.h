#pragma once
// Fillers of combo boxes with the program's fixed vocabularies (criteria and sort
// fields, text code pages, parental rating names) and the helpers of the time
// pickers that show times of day. Each entry's item data is the value stored.

#include <QString>
#include <string>

class QComboBox;
class QDateTimeEdit;

class CGUIFuncs {
public:
    // Empties the box and fills it with the criteria fields, or with the sort fields.
    static void FillCriteriaFieldCombo(QComboBox* combo, bool sortOrder, int folderType);
    // Appends the code pages (nothing is removed first).
    static void FillCodePageCombo(QComboBox* combo);
    // Empties the box and fills it with levels 0 to 7 in order, so that an index is
    // a level, each with its name.
    static void FillParentalRatingCombo(QComboBox* combo);
    // The name of a level, "Unknown" for one without a name (or with an empty one).
    static std::string ParentalRatingName(int level);
    // The user's time format without its seconds (a QTimeEdit, or a date-time
    // picker that shows only the time).
    static void SetTimeFormatWithoutSeconds(QDateTimeEdit* picker);
    // The locale format with the separator's seconds part taken out.
    static QString FormatWithoutSeconds(const QString& format, const QString& separator);
    // Equal times move the "to" picker a minute on; false when nothing changed.
    static bool KeepTimeRangeValid(QDateTimeEdit* from, QDateTimeEdit* to);
};
