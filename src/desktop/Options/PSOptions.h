#pragma once
// The options sheet: a flat navigator of the pages the opener's mask names and a
// stack showing one page. It owns what its pages share: the default folder-update
// switches, read when it opens and stored on every OK (also when a page keeps the
// sheet open), and four outcome flags the opener acts on after it closes.
#include <vector>

#include "core/Records/DBQueueRecords.h"
#include "desktop/Dialogs/LibraryDialog.h"
#include "desktop/Options/OptionsPageMask.h"
#include "desktop/Options/ServerVerbLauncher.h"

class COptionsPage;
class QStackedWidget;
class QTreeWidget;

class CPSOptions : public CLibraryDialog {
    Q_OBJECT
public:
    static constexpr int kHelpTopic = 24;
    static constexpr unsigned kCaption = 613;

    // `launcher` sends the server program its verbs (the real one by default).
    CPSOptions(QWidget* parent, unsigned pageMask, int firstPage = 0,
               tsm::options::ServerVerbLauncher launcher = tsm::options::DetachedServerVerbLauncher());

    bool m_bShutDown = false;
    bool m_bResetColumns = false;
    bool m_bResetLayout = false;
    bool m_bRatingsRenamed = false;
    CDBUpdateFolderSettings m_updateSettings;

    QTreeWidget* Navigator() const { return m_Navigator; }
    int PageCount() const { return static_cast<int>(m_Kinds.size()); }
    tsm::options::OptionsPage PageKind(int index) const { return m_Kinds[index]; }
    // The page at `index`, null while it has never been shown.
    COptionsPage* Page(int index) const { return m_Pages[index]; }
    int CurrentPage() const { return m_Current; }
    // Shows the page when the current one lets go; false when it refused.
    bool SelectPage(int index);
    const tsm::options::ServerVerbLauncher& Launcher() const { return m_Launcher; }

protected:
    bool OnOK() override;
    void done(int result) override;

private:
    COptionsPage* MakePage(tsm::options::OptionsPage kind);
    void ShowPage(int index);

    std::vector<tsm::options::OptionsPage> m_Kinds;
    std::vector<COptionsPage*> m_Pages;
    QTreeWidget* m_Navigator;
    QStackedWidget* m_Stack;
    int m_Current = -1;
    tsm::options::ServerVerbLauncher m_Launcher;
};
