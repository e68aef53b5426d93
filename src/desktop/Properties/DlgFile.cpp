/*
 * Runs a dialog that shows one file at a time on up to four pages and can step to its neighbours.
 * The pages are built once; ShowFile then updates the picture and the step buttons and rebuilds
 * the tabs for the current file. Fields of the General page reach the presenter through Sync, so
 * it runs before walking or storing. The Actions menu works on the presenter's current file,
 * handing move, copy and rename to an IFileDiskOps and opening the folder itself.
 */
#include "desktop/Properties/DlgFile.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "core/Database/Main/DB.h"
#include "core/Records/DBItemFile.h"
#include "desktop/Base/DesktopLog.h"
#include "desktop/Base/Msg.h"
#include "desktop/Base/Profile.h"
#include "desktop/Base/WaitCursor.h"
#include "desktop/Dialogs/DialogHeader.h"
#include "desktop/Dialogs/FolderDialogParts.h"
#include "desktop/Properties/DlgFilePPGeneral.h"
#include "desktop/Properties/DlgFilePPOnlineMetadata.h"
#include "desktop/Properties/DlgFilePPSubtitles.h"
#include "desktop/Properties/DlgFilePPTranscoding.h"
#include "desktop/Properties/FileDiskActions.h"
#include "desktop/Widgets/AlphaPic.h"
#include "desktop/Widgets/DialogService.h"
#include "desktop/Widgets/DlgEdit.h"
#include "platform/runtime/PathUtil.h"

namespace {
// These constants up to kCancel are message ids, looked up through CMsg for the dialog's texts.
constexpr unsigned kFileCaption = 61804;
constexpr unsigned kFileTitle = 398;
constexpr unsigned kFileExplanation = 399;
constexpr unsigned kMoveQuestion = 783;
constexpr unsigned kPathOnly = 784;
constexpr unsigned kOnDisk = 785;
constexpr unsigned kCancel = 335;
// Button ids returned by the move question, chosen here and unrelated to the message ids above.
constexpr int kPathOnlyLink = 101;
constexpr int kOnDiskLink = 102;
using Page = CFilePresenter::Page;

const char* PageTitle(Page page) {
    switch (page) {
        case Page::General:
            return "General";
        case Page::OnlineMetadata:
            return "Online Metadata";
        case Page::Subtitles:
            return "Subtitles";
        case Page::Transcoding:
            return "Transcoding";
    }
    // Reached only by a value outside the enumeration, since the switch covers the pages this
    // dialog knows.
    return "";
}

// The folder a Move or Copy chose last time, where its chooser opens next.
std::string RememberedFolder(const char* setting) {
    // The empty default comes back when no folder has been stored yet.
    return tsm::desktop::profile::GetString("Settings", setting, {}).toStdString();
}
}  // namespace

// m_DB is declared before m_Presenter and is therefore bound first, which the presenter's
// constructor relies on; keep that order in the class. GetDB is dereferenced at once, so a
// database must exist before the dialog is made.
CDlgFile::CDlgFile(CDBItemFile* file, IFileList& list, QWidget* parent, long long selectedFolder)
    : CLibraryDialog(parent, CFilePresenter::kHelpTopic),
      m_DB(*CDB::GetDB(false)),
      m_Presenter(file, list, m_DB),
      m_SelectedFolder(selectedFolder) {
    setWindowTitle(QString::fromStdString(CMsg(kFileCaption).Text()));
    Header()->SetTexts(CMsg(kFileTitle).Text(), CMsg(kFileExplanation).Text());
    m_Sheet = new QTabWidget(this);
    m_General = new CDlgFilePPGeneral(&m_Presenter.General(), m_Sheet);
    m_Online = new CDlgFilePPOnlineMetadata(&m_Presenter.Online(), m_Sheet);
    // The online page reaches the rest of the dialog through three hooks. The first saves the
    // General fields to the presenter, the second redraws the picture and the General page from
    // it, and the third stores everything, shows the file again and then presents the result.
    m_Online->SetSheetHooks({[this] { m_General->Sync(); },
                             [this] {
                                 tsm::dialogs::ShowPicture(Header()->Picture(), m_Presenter.Picture(),
                                                           kDocumentPicture);
                                 m_General->Refresh();
                             },
                             [this] {
                                 OnOK();
                                 ShowFile();
                                 m_Presenter.Online().ShowResult();
                             }});
    m_Subtitles = new CDlgFilePPSubtitles(&m_Presenter.Subtitles(), m_Sheet);
    m_Transcoding = new CDlgFilePPTranscoding(&m_Presenter.Transcoding(), m_Sheet);
    Body()->addWidget(m_Sheet);

    m_Previous = new QToolButton(this);
    m_Previous->setText("<");
    m_Next = new QToolButton(this);
    m_Next->setText(">");
    m_Actions = new QToolButton(this);
    m_Actions->setText("Actions");
    m_Actions->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_Actions);
    using Handler = void (CDlgFile::*)();
    // Each pair ties a message id, which supplies the entry's text, to the method the entry runs.
    for (auto [text, handler] : {std::pair<unsigned, Handler>{40054u, &CDlgFile::OpenContainingFolder},
                                 {40055u, &CDlgFile::MoveFile},
                                 {40056u, &CDlgFile::CopyFile},
                                 {40057u, &CDlgFile::RenameFile}})
        menu->addAction(QString::fromStdString(CMsg(text).Text()), this, handler);
    m_Actions->setMenu(menu);
    auto* walk = new QHBoxLayout;
    walk->addWidget(m_Previous);
    walk->addWidget(m_Next);
    walk->addStretch();
    walk->addWidget(m_Actions);
    Body()->addLayout(walk);
    Finish();

    connect(m_Previous, &QToolButton::clicked, this, [this] { OnPreviousFile(); });
    connect(m_Next, &QToolButton::clicked, this, [this] { OnNextFile(); });
    // Remembers the page the user turned to, so that it can be selected again after the tabs are
    // rebuilt for another file. Tab changes made by RebuildPages itself are ignored.
    connect(m_Sheet, &QTabWidget::currentChanged, this, [this](int) {
        if (m_Rebuilding) return;
        QWidget* shown = m_Sheet->currentWidget();
        for (Page page : {Page::General, Page::OnlineMetadata, Page::Subtitles, Page::Transcoding})
            if (PageWidget(page) == shown) m_Presenter.SetActivePage(page);
    });
    // The presenter must take up the file before its picture, page list and button states are read
    // below.
    m_Presenter.ShowFile();
    tsm::dialogs::EditablePicture(
        Header(), m_Presenter.Picture(), kDocumentPicture,
        [this](const tsm::dialogs::PictureState& picture) { m_Presenter.OnPictureChanged(picture); });
    ShowFile();
}

CDlgFile::~CDlgFile() = default;

// Maps a page to its widget whether or not that widget is a tab at the moment; null only for a
// value outside the enumeration.
QWidget* CDlgFile::PageWidget(Page page) const {
    switch (page) {
        case Page::General:
            return m_General;
        case Page::OnlineMetadata:
            return m_Online;
        case Page::Subtitles:
            return m_Subtitles;
        case Page::Transcoding:
            return m_Transcoding;
    }
    return nullptr;
}

// Redraws everything from the presenter and saves nothing, so text typed on the General page must
// be synced first or it is overwritten.
void CDlgFile::ShowFile() {
    tsm::dialogs::ShowPicture(Header()->Picture(), m_Presenter.Picture(), kDocumentPicture);
    m_Previous->setEnabled(m_Presenter.PreviousEnabled());
    m_Next->setEnabled(m_Presenter.NextEnabled());
    RebuildPages();
}

void CDlgFile::RebuildPages() {
    // Removing and adding tabs changes the current tab and emits currentChanged. Without this flag
    // the handler would store whichever page came up in between, and the active page to be
    // restored below would be lost.
    m_Rebuilding = true;
    // Painting is held back so that the half-built tab row does not flicker.
    setUpdatesEnabled(false);
    while (m_Sheet->count() > 0) m_Sheet->removeTab(0);
    // removeTab only detaches a page and does not delete it, so the same widgets can be added
    // again, in the order the presenter lists them.
    for (Page page : m_Presenter.Pages()) m_Sheet->addTab(PageWidget(page), PageTitle(page));
    // A page the file does not have is still a child of the sheet: shown with it,
    // it would lie over the tabs and the General page.
    for (Page page : {Page::General, Page::OnlineMetadata, Page::Subtitles, Page::Transcoding})
        if (m_Sheet->indexOf(PageWidget(page)) < 0) PageWidget(page)->hide();
    m_Sheet->setCurrentWidget(PageWidget(m_Presenter.ActivePage()));
    setUpdatesEnabled(true);
    m_Rebuilding = false;
    m_General->Refresh();
    m_Subtitles->Refresh();
    m_Online->Refresh();
    m_Transcoding->Refresh();
}

// Sync comes first because the presenter would otherwise leave the file without the latest General
// edits. A refusal is shown, and ShowFile runs in either case, so the dialog matches whichever
// file the presenter is on afterwards.
void CDlgFile::Walk(CFilePresenter::Direction direction) {
    m_General->Sync();
    ShowRefusal(m_Presenter.Walk(direction, Asker()));
    ShowFile();
}

void CDlgFile::OnPreviousFile() { Walk(CFilePresenter::Direction::Previous); }
void CDlgFile::OnNextFile() { Walk(CFilePresenter::Direction::Next); }

// Returns whether the changes were accepted; a refusal is passed to ShowRefusal before returning.
bool CDlgFile::OnOK() {
    m_General->Sync();
    const tsm::dialogs::OkResult result = m_Presenter.ApplyChanges();
    ShowRefusal(result);
    return result.accepted;
}

// An object given through SetDiskOps takes precedence and is not owned here. Otherwise one is
// created on first use and kept for the dialog's lifetime, with a callback that shows its task
// dialogs over this window.
IFileDiskOps& CDlgFile::DiskOps() {
    if (m_DiskOps) return *m_DiskOps;
    if (!m_OwnDiskOps)
        m_OwnDiskOps = std::make_unique<CFileDiskActions>(
            m_DB, m_SelectedFolder,
            [this](const TaskDialogContent& spec) { CDialogService::Instance().ShowTaskDialog(this, spec); });
    return *m_OwnDiskOps;
}

void CDlgFile::OpenContainingFolder() {
    const std::string path = m_Presenter.File()->Path;
    // The file manager shows the folder with the file selected; the path travels as
    // one argument, never as command text.
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus the method goes straight to opening the folder below.
    if (bus.isConnected()) {
        QDBusMessage call =
            QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                           "org.freedesktop.FileManager1", "ShowItems");
        // ShowItems takes a list of URIs and a startup id, which is left empty here.
        call << QStringList{QUrl::fromLocalFile(QString::fromStdString(path)).toString()} << QString();
        // Waits up to 5000 ms for the answer. Only a proper reply counts as success; an error or a
        // timeout falls through to opening the folder without a selection.
        if (bus.call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage) return;
    }
    std::string folder = path;
    tsm::path::RemoveFileSpec(folder);
    CDialogService::Instance().OpenUrl(QUrl::fromLocalFile(QString::fromStdString(folder)));
}

// Asks first whether to change only the stored path or also the file on disk, then for the target
// folder. Leaving either step ends the method with nothing changed.
void CDlgFile::MoveFile() {
    CDBItemFile& file = *m_Presenter.File();
    CDialogService& dialogs = CDialogService::Instance();
    TaskDialogContent question;
    question.content = CMsg(kMoveQuestion).Text();
    question.icon = TaskDialogContent::kQuestion;
    question.buttons = {{kPathOnlyLink, CMsg(kPathOnly).Text()},
                        {kOnDiskLink, CMsg(kOnDisk).Text()},
                        {TaskDialogContent::kCancel, CMsg(kCancel).Text()}};
    const int answer = dialogs.ShowTaskDialog(parentWidget() ? parentWidget() : this, question);
    // Tests for the two accepted answers, so Cancel and any other way of closing the question are
    // treated alike.
    if (answer != kPathOnlyLink && answer != kOnDiskLink) return;
    dialogs.SetChooserStart(RememberedFolder("lastMoveFolder"));
    const std::string folder = dialogs.ChooseFolder(this, CMsg(40055).Text());
    if (folder.empty()) return;
    // Saved before the move runs, so the folder is offered again next time even if the move does
    // not succeed.
    tsm::desktop::profile::WriteString("Settings", "lastMoveFolder", QString::fromStdString(folder));
    // The wait cursor lasts until this object goes out of scope, so it is created only after the
    // dialogs are done.
    const CWaitCursor wait;
    // The last argument is true for the on-disk answer and false for the path-only one.
    DiskOps().FileMove(file, folder, answer == kOnDiskLink);
}

// Works like MoveFile without the opening question, and keeps its own remembered folder, so
// copying does not alter where the move chooser starts.
void CDlgFile::CopyFile() {
    CDBItemFile& file = *m_Presenter.File();
    CDialogService& dialogs = CDialogService::Instance();
    dialogs.SetChooserStart(RememberedFolder("lastCopyFolder"));
    const std::string folder = dialogs.ChooseFolder(this, CMsg(40056).Text());
    if (folder.empty()) return;
    tsm::desktop::profile::WriteString("Settings", "lastCopyFolder", QString::fromStdString(folder));
    const CWaitCursor wait;
    DiskOps().FileCopy(file, folder);
}

void CDlgFile::RenameFile() {
    CDBItemFile& file = *m_Presenter.File();
    // Works on a copy, reduced to the bare name: /music/song.mp3 is offered as song. The file
    // record itself is left for FileRename to deal with.
    std::string name = file.Path;
    tsm::path::StripPath(name);
    tsm::path::RemoveExtension(name);
    // A name asker set from outside replaces the edit dialog. Otherwise the lambda is called on
    // the spot and overwrites name only on OK, so a cancel returns false and no rename takes
    // place.
    const bool chosen = m_AskName ? m_AskName(name) : [&] {
        CDlgEdit edit(this, QString::fromStdString(name));
        if (edit.DoModal() != CDlgEdit::IDOK) return false;
        name = edit.Text().toStdString();
        return true;
    }();
    if (chosen) DiskOps().FileRename(file, name);
}
