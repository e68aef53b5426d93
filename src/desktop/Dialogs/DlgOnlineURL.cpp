/*
 * Takes an online URL with its title, description and rating, and can probe the address before it
 * is accepted. What the user does goes to the presenter, and Refresh then copies the presenter's
 * view back into the widgets, so the view decides what they show and which are enabled. Probing,
 * downloading a playlist, choosing among URLs and showing errors reach the presenter as callbacks;
 * the constructor fills the ones the caller left empty before it hands them over. TestURL is
 * static so that the URL list dialog can run the same probe with itself as the owner of messages.
 */
#include "desktop/Dialogs/DlgOnlineURL.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "core/Database/Main/DB.h"
#include "desktop/App/TesmarinMediaApp.h"
#include "desktop/Base/GUIFuncs.h"
#include "desktop/Base/Msg.h"
#include "desktop/Base/WaitCursor.h"
#include "desktop/Dialogs/DialogHeader.h"
#include "desktop/Dialogs/DlgOnlineURLTest.h"
#include "desktop/Dialogs/FolderDialogParts.h"
#include "desktop/Dialogs/OnlinePlaylistDownload.h"
#include "desktop/Dialogs/OnlineURLTester.h"
#include "desktop/Dialogs/QtText.h"
#include "desktop/Dialogs/TitleDescriptionRatingControls.h"
#include "desktop/Widgets/DialogService.h"

namespace {
using tsm::dialogs::Q;

void ShowError(QWidget* owner, unsigned id, const std::string& content) {
    // The refused result is built only to get the message layout from RefusalSpec; nobody reads it
    // as the outcome of OK.
    CDialogService::Instance().ShowTaskDialog(owner,
                                              tsm::dialogs::RefusalSpec(tsm::dialogs::OkResult::Refused(id, content)));
}
}  // namespace

std::string CDlgOnlineURL::TestURL(const std::string& url, CDBItemFile& record, QWidget* parent) {
    tsm::dialogs::URLTestHooks hooks;
    hooks.showError = [parent](unsigned id, const std::string& content) { ShowError(parent, id, content); };
    // The window stays painted and its timers run; what the user does waits.
    hooks.pump = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
    // Read on each call, so a changed limit holds from the next probe on; 300 waits of 100 ms come
    // to about 30 seconds.
    hooks.waits = s_Waits;
    // Lives to the end of the function, so the wait cursor covers the whole probe.
    const CWaitCursor wait;
    std::string tested = tsm::dialogs::TestURL(url, record, hooks);
    return tested;
}

CDlgOnlineURL::CDlgOnlineURL(CDBItemFile* file, QWidget* parent, COnlineURLPresenter::Services services)
    : CLibraryDialog(parent, P::kHelpTopic) {
    // Each service is checked by itself, so a caller can replace one and keep the defaults for the
    // rest.
    if (!services.testURL)
        services.testURL = [this](const std::string& url, CDBItemFile& record) { return TestURL(url, record, this); };
    if (!services.downloadPlaylist) {
        CTesmarinMediaApp* app = CTesmarinMediaApp::Get();
        // Without an application object the downloader is made with a null task manager.
        services.downloadPlaylist = tsm::dialogs::COnlinePlaylistDownload(app ? app->GetTaskManager() : nullptr);
    }
    if (!services.chooseURL)
        services.chooseURL = [this](const std::vector<std::string>& urls) -> std::optional<std::string> {
            CDlgOnlineURLTest dialog(urls, this);
            // An empty optional tells the presenter that the user cancelled, which no URL text
            // could say unambiguously.
            if (dialog.DoModal() != CDlgOnlineURLTest::IDOK) return std::nullopt;
            return dialog.ChosenURL();
        };
    if (!services.showError)
        services.showError = [this](unsigned id, const std::string& content) { ShowError(this, id, content); };
    // The services are moved from here on, so the defaults above have to be in place first; the
    // texts and picture below already need the presenter.
    m_Presenter = std::make_unique<P>(file, CDB::GetDB(false), std::move(services));

    setWindowTitle(Q(CMsg(m_Presenter->GetView().isNew ? 418 : 417).Text()));
    Header()->SetTexts(CMsg(417).Text(), CMsg(420).Text());
    tsm::dialogs::EditablePicture(
        Header(), m_Presenter->Picture(), P::kBuiltInPicture,
        [this](const tsm::dialogs::PictureState& picture) { m_Presenter->OnPictureChanged(picture); });

    auto* form = new QFormLayout;
    auto* urlRow = new QHBoxLayout;
    m_URL = new QLineEdit(this);
    m_URL->setMinimumWidth(300);
    m_Test = new QPushButton("Test URL", this);
    urlRow->addWidget(m_URL, 1);
    urlRow->addWidget(m_Test);
    form->addRow("URL:", urlRow);
    m_Title = new QLineEdit(this);
    form->addRow("Title:", m_Title);
    m_Description = new QLineEdit(this);
    form->addRow("Description:", m_Description);
    m_Rating = new QComboBox(this);
    CGUIFuncs::FillParentalRatingCombo(m_Rating);
    form->addRow("MPAA Rating:", m_Rating);
    Body()->addLayout(form);
    Finish(480);

    // textEdited reports typing but not setText, so what Refresh writes into the box does not come
    // back as an edit.
    connect(m_URL, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_Presenter->OnChangeURL(text.toStdString());
        Refresh();
    });
    connect(m_Test, &QPushButton::clicked, this, [this] {
        m_Presenter->OnTestURL();
        Refresh();
    });
    tsm::dialogs::ConnectTitleDescriptionRating(this, m_Title, m_Description, m_Rating, m_Presenter.get());
    Refresh();
}

CDlgOnlineURL::~CDlgOnlineURL() = default;

void CDlgOnlineURL::Refresh() {
    const P::View& view = m_Presenter->GetView();
    tsm::dialogs::ShowText(m_URL, view.url);
    tsm::dialogs::ShowTitleDescriptionRating(m_Title, m_Description, m_Rating, view);
    for (QWidget* field :
         {static_cast<QWidget*>(m_Title), static_cast<QWidget*>(m_Description), static_cast<QWidget*>(m_Rating)})
        field->setEnabled(view.fieldsEnabled);
    // OK follows the same flag as the three fields, while the URL box and the test button stay
    // usable, since they are the way to get the fields enabled.
    Buttons()->button(QDialogButtonBox::Ok)->setEnabled(view.fieldsEnabled);
}

bool CDlgOnlineURL::OnOK() {
    const tsm::dialogs::OkResult result = m_Presenter->OnOK();
    ShowRefusal(result);
    // Done after a refusal as well, because the dialog then stays in use and has to show the
    // presenter's current view.
    Refresh();
    return result.accepted;
}
