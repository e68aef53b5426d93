#pragma once
// A ready-made criteria folder chosen from the library's table: one "Kind: Title"
// line per entry, sorted as the list shows them. Choosing a line fills title and
// description (over what was typed) and says whether the folder builds
// subfolders from metadata. OK asks only for a title and about a sibling's title;
// no line chosen returns number 0, which creates nothing.
#include <string>
#include <vector>

#include "desktop/Dialogs/OkResult.h"
#include "desktop/Dialogs/TitleDescriptionRating.h"

class IFolderNames;

class CPredefinedPlaylistPresenter {
public:
    static constexpr int kHelpTopic = 68;
    struct Line {
        std::string text;
        int number;
    };
    struct View : tsm::dialogs::CTitleDescriptionRating {
        int line = -1;  // index into Lines(), -1 for none
    };

    CPredefinedPlaylistPresenter(long long parentID, IFolderNames* names);

    // Every entry of the table, sorted by text.
    static std::vector<Line> Lines();

    const View& GetView() const { return m_View; }
    void OnLineChosen(int index);
    void OnTitleEdited(const std::string& text) { m_View.title = text; }
    void OnDescriptionEdited(const std::string& text) { m_View.description = text; }
    void OnParentalChosen(int level) { m_View.parental = level; }

    tsm::dialogs::OkResult OnOK(const tsm::dialogs::Ask& ask);

    // The results after OK.
    int Number() const { return m_Number; }
    bool Metadata() const { return m_Metadata; }
    int Parental() const { return m_Parental; }
    long long ParentID() const { return m_ParentID; }

private:
    long long m_ParentID;
    IFolderNames* m_Names;
    std::vector<Line> m_Lines;
    View m_View;
    int m_Number = 0;
    bool m_Metadata = false;
    int m_Parental = -1;
};
