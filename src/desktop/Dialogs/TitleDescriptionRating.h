#pragma once
// The title, description and parental rating that the library's folder and item
// dialogs edit on their record, as one piece of each dialog's view: read from the
// record when the dialog opens, written back on OK (the title as the sort title
// too) and compared with what the dialog found. The rating is told apart because a
// changed rating also moves the item between the rating folders.
#include <string>

namespace tsm::dialogs {

class CTitleDescriptionRating {
public:
    enum EmptyTitle { kTitleAsStored, kUntitledWhenEmpty };

    std::string title, description;
    int parental = 0;

    // The record's values, an empty title shown as "<Untitled>" where asked.
    template <typename Record>
    void Open(const Record& record, EmptyTitle emptyTitle) {
        Open(record.Title, record.Description, record.Parental, emptyTitle);
    }
    void Open(const std::string& openingTitle, const std::string& openingDescription, int openingParental,
              EmptyTitle emptyTitle);

    template <typename Record>
    void Store(Record& record) const {
        record.Title = record.SortTitle = title;
        record.Description = description;
        record.Parental = parental;
    }
    // After Store: whether the title or the description, or the rating, differ
    // from what the record held when the dialog opened.
    template <typename Record>
    bool TextsChanged(const Record& record) const {
        return record.Title != m_OpeningTitle || record.Description != m_OpeningDescription;
    }
    template <typename Record>
    bool RatingChanged(const Record& record) const {
        return record.Parental != m_OpeningParental;
    }

private:
    std::string m_OpeningTitle, m_OpeningDescription;
    int m_OpeningParental = 0;
};

}  // namespace tsm::dialogs
