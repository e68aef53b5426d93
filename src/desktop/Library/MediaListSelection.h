#pragma once
// What the rules of the media list's commands read of its selection: how many rows
// of which kinds, the first of them, and the ranking and rating they share. It is
// read once and shared by every rule until the selection or the rows change, or a
// refresh pass starts (a command may have changed what the rows hold): a selection
// of 100,000 rows costs one walk over it, whatever the number of rules and menus.

#include <QObject>
#include <optional>
#include <vector>

#include "desktop/Library/MediaListModel.h"

class CTesmarinMediaView;

class CMediaListSelection {
public:
    struct Summary {
        int rows = 0;
        int folders = 0;
        int files = 0;    // the other rows have no record
        int streams = 0;  // online URLs and captured streams among the files
        int videos = 0;
        int music = 0;
        // The first selected row, in the list's order.
        CMediaListModel::RowFacts first;
        // Shared by every selected file (ranking) or every selected folder and file (rating); unset when they differ.
        std::optional<int> ranking;
        std::optional<int> parental;
        std::vector<long long> fileIDs;

        bool Empty() const { return rows == 0; }
        // Every selected row is a file (true for none).
        bool OnlyFiles() const { return files == rows; }
        bool NoFolder() const { return folders == 0; }
    };

    explicit CMediaListSelection(const CTesmarinMediaView& list);

    const Summary& Read() const;
    // One row selected, a file: what it is, else null.
    const CMediaListModel::RowFacts* OneFile() const;
    // How many selected files show their subtitles without burning them in, for every renderer;
    // the library is asked once for the whole selection.
    int FilesWithoutBurnedIn() const;
    // The next rule reads the selection again.
    void Forget() const;

private:
    Summary ReadSelection() const;

    const CTesmarinMediaView& m_List;
    QObject m_Connections;
    mutable std::optional<Summary> m_Summary;
    mutable std::optional<int> m_WithoutBurnedIn;
};
