#pragma once
// The rich texts of the status bar's panes 105 (counts of the folder selected in
// the tree) and 106 (the brand). Words from the string table and the site address
// are escaped; numbers are grouped as the given locale groups them.

#include <QLocale>
#include <QString>
#include <optional>

class CStatusPaneTexts {
public:
    struct FolderCounts {
        long long folders = 0;
        long long files = 0;
    };
    // Without a selected folder the pane says "Loading...".
    static QString Counts(const std::optional<FolderCounts>& selected, const QLocale& locale);
    static QString Brand(const QString& siteAddress);
};
