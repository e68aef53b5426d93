/*
 * Runs a dialog with a page list beside a stack that shows one page. Pages are built when first
 * shown, and each switch goes through SelectPage, which asks the current page to let go before
 * ShowPage brings up the next. A built page in the background has therefore already been accepted,
 * so OnOK asks only the current one and then lets every built page store its values.
 */
#include "desktop/Options/PSOptions.h"

#include <QHBoxLayout>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/Database/Config/DBConfig.h"
#include "desktop/Base/ColorTheme.h"
#include "desktop/Base/Msg.h"
#include "desktop/Base/Profile.h"
#include "desktop/Dialogs/DialogHeader.h"
#include "desktop/Options/OptionsPage.h"
#include "desktop/Options/PPOptionsAddFiles.h"
#include "desktop/Options/PPOptionsAdvanced.h"
#include "desktop/Options/PPOptionsDefaults.h"
#include "desktop/Options/PPOptionsFileLocations.h"
#include "desktop/Options/PPOptionsGeneral.h"
#include "desktop/Options/PPOptionsParental.h"
#include "desktop/Options/PPOptionsServer.h"
#include "desktop/Options/PPOptionsTranscoding.h"
#include "desktop/Widgets/AlphaPic.h"

using tsm::options::OptionsPage;

// m_Pages takes its size from m_Kinds, so m_Kinds has to stay declared before it. Navigator rows,
// stack slots, m_Kinds and m_Pages share one index. The shared folder settings are read before the
// first page is made.
CPSOptions::CPSOptions(QWidget* parent, unsigned pageMask, int firstPage, tsm::options::ServerVerbLauncher launcher)
    : CLibraryDialog(parent, kHelpTopic),
      m_Kinds(tsm::options::OptionsPagesOf(pageMask)),
      m_Pages(m_Kinds.size(), nullptr),
      m_Navigator(new QTreeWidget(this)),
      m_Stack(new QStackedWidget(this)),
      m_Launcher(std::move(launcher)) {
    setObjectName("CPSOptions");
    setWindowTitle(QString::fromStdString(CMsg(kCaption).Text()));
    // A table without a row leaves the record's defaults.
    if (CDBConfig* config = CDBConfig::GetDB(false, false)) config->GetUpdateFolderSettings(m_updateSettings);
    // The sheet has no picture of its own: no empty picture frame in its header.
    Header()->Picture()->hide();

    m_Navigator->setHeaderHidden(true);
    m_Navigator->setRootIsDecorated(false);
    m_Navigator->setFixedWidth(150);
    for (OptionsPage kind : m_Kinds) {
        new QTreeWidgetItem(m_Navigator, {QString::fromStdString(tsm::options::OptionsPageCaption(kind))});
        // Each page's window is made when it is first shown; until then an empty slot.
        m_Stack->addWidget(new QWidget(m_Stack));
    }
    auto* row = new QHBoxLayout;
    row->addWidget(m_Navigator);
    row->addWidget(m_Stack, 1);
    Body()->addLayout(row);
    Finish();

    // A click moves the navigator before the current page has been asked, so a refusal has to move
    // it back. The first test skips a missing item, whose index is -1, and the row already shown.
    connect(m_Navigator, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        const int index = m_Navigator->indexOfTopLevelItem(item);
        if (index < 0 || index == m_Current) return;
        if (!SelectPage(index)) {
            // The page kept the focus: the navigator points at it again.
            const QSignalBlocker block(m_Navigator);
            m_Navigator->setCurrentItem(m_Navigator->topLevelItem(m_Current));
        }
    });
    // firstPage is a position among the pages of the mask, not a page kind: with three pages 2
    // opens the last, while 3 or -1 falls back to 0.
    if (!m_Kinds.empty()) SelectPage(firstPage >= 0 && firstPage < PageCount() ? firstPage : 0);
}

// Asking for the page already shown succeeds without checking it. m_Current is -1 only until the
// first page is shown, when there is nothing to leave.
bool CPSOptions::SelectPage(int index) {
    if (index == m_Current) return true;
    if (m_Current >= 0) {
        const tsm::dialogs::OkResult leave = m_Pages[m_Current]->OnKillActive();
        if (!leave.accepted) {
            ShowRefusal(leave);
            return false;
        }
    }
    ShowPage(index);
    return true;
}

void CPSOptions::ShowPage(int index) {
    if (!m_Pages[index]) {
        COptionsPage* page = MakePage(m_Kinds[index]);
        // Adding the page to the slot's layout makes the slot its parent, so m_Pages holds
        // pointers that it does not own.
        auto* layout = new QVBoxLayout(m_Stack->widget(index));
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        m_Pages[index] = page;
        // Runs once per page, before any other call the sheet makes on it; the Server page, for
        // one, has no presenter until then.
        page->OnInitDialog();
    }
    m_Current = index;
    m_Stack->setCurrentIndex(index);
    // SelectPage can also be called from code, so the navigator is moved here too. Its signals are
    // blocked because the switch has already been made.
    const QSignalBlocker block(m_Navigator);
    m_Navigator->setCurrentItem(m_Navigator->topLevelItem(index));
    Header()->SetTexts(tsm::options::OptionsPageCaption(m_Kinds[index]), m_Pages[index]->Explanation());
    m_Pages[index]->OnSetActive();
}

COptionsPage* CPSOptions::MakePage(OptionsPage kind) {
    switch (kind) {
        case OptionsPage::General:
            return new CPPOptionsGeneral(this);
        case OptionsPage::Server:
            return new CPPOptionsServer(this);
        case OptionsPage::UpdateFolders:
            return new CPPOptionsAddFiles(this);
        case OptionsPage::Transcoding:
            return new CPPOptionsTranscoding(this);
        case OptionsPage::FileLocations:
            return new CPPOptionsFileLocations(this);
        case OptionsPage::Advanced:
            return new CPPOptionsAdvanced(this);
        case OptionsPage::Defaults:
            return new CPPOptionsDefaults(this);
        case OptionsPage::Parental:
            return new CPPOptionsParental(this);
        default:
            // Pages this build does not have yet show nothing and apply nothing.
            return new COptionsPage(this);
    }
}

// Returns whether the sheet may close. A refusal by the current page keeps all pages from storing,
// not just that one. Pages that were never shown are null in m_Pages and are passed over.
bool CPSOptions::OnOK() {
    bool close = true;
    if (m_Current >= 0) {
        const tsm::dialogs::OkResult leave = m_Pages[m_Current]->OnKillActive();
        if (!leave.accepted) {
            ShowRefusal(leave);
            close = false;
        }
    }
    if (close)
        for (COptionsPage* page : m_Pages)
            if (page) page->OnOK();
    // Stored on every OK, also when a page kept the sheet open.
    CDBConfig::GetDB(false, false)->SetUpdateFolderSettings(m_updateSettings);
    return close;
}

// OK and Cancel both end here, and on OK the pages have already stored their values when the theme
// is read.
void CPSOptions::done(int result) {
    CLibraryDialog::done(result);
    // The stored theme again: after Cancel this undoes a theme the General page previewed.
    CColorTheme::Apply(tsm::desktop::profile::GetInt("Settings", "colorTheme", 0));
}
