/*
 * Shows the server settings in widgets and passes them to and from a presenter that holds the
 * values and their rules. The presenter is made in OnInitDialog, not in the constructor, so Show,
 * Read, OnKillActive and OnOK may run only after it. Show copies the values to the widgets and
 * Read copies them back, so both must cover the same fields. Registering the service acts at once,
 * without waiting for OK.
 */
#include "desktop/Options/PPOptionsServer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Main/DBFuncs.h"
#include "desktop/Base/GUIFuncs.h"
#include "desktop/Base/Msg.h"
#include "desktop/Base/WaitCursor.h"
#include "desktop/Dialogs/FolderDialogParts.h"
#include "desktop/Dialogs/PatternEdit.h"
#include "desktop/Dialogs/QtText.h"
#include "desktop/Options/PSOptions.h"

using tsm::dialogs::Q;

// Builds and lays out the widgets but gives them no values: both combos stay empty and the
// presenter stays null until OnInitDialog.
CPPOptionsServer::CPPOptionsServer(CPSOptions* sheet)
    : COptionsPage(sheet),
      m_Name(new CPatternEdit(this)),
      m_Port(new CPatternEdit(this)),
      m_Allow(new QCheckBox("Allow new devices to connect by default", this)),
      m_DefaultRating(new QCheckBox("Set default MPAA rating for new devices:", this)),
      m_Rating(new QComboBox(this)),
      m_OnlyMAC(new QCheckBox("Use only MAC address to detect devices (see help)", this)),
      m_StartWithSystem(new QCheckBox("Start server when the system starts", this)),
      m_Percent(new QLineEdit(this)),
      m_ShowPlayCount(new QCheckBox("Show play count on the device:", this)),
      m_PlayCountMode(new QComboBox(this)),
      m_Register(new QPushButton("Register Server Service", this)) {
    setObjectName("CPPOptionsServer");
    m_Name->setObjectName("1000");
    m_Port->setObjectName("1001");
    m_Percent->setObjectName("1004");
    m_Name->SetPattern(CServerOptionsPresenter::kNamePattern);
    m_Port->SetPattern(CServerOptionsPresenter::kPortPattern);
    // Digits only, as typed; the page's checks judge the rest.
    m_Port->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), m_Port));
    m_Percent->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), m_Percent));
    m_Percent->setAlignment(Qt::AlignCenter);
    m_Percent->setMaximumWidth(60);

    // Made without a parent because the page's main layout takes it over below; the rows added
    // later work the same way.
    auto* form = new QFormLayout;
    form->addRow("Server Name:", m_Name);
    form->addRow("Server Port:", m_Port);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    // The server reads its name and port when it starts: said where they are changed.
    auto* restartNote = new QLabel(
        "A new name or port takes effect when the server starts again (Server > Stop Server, then Start Server).",
        this);
    restartNote->setObjectName("restartNote");
    restartNote->setWordWrap(true);
    layout->addWidget(restartNote);
    layout->addWidget(m_Allow);
    auto* rating = new QHBoxLayout;
    rating->addWidget(m_DefaultRating);
    rating->addWidget(m_Rating);
    layout->addLayout(rating);
    layout->addWidget(m_OnlyMAC);
    layout->addWidget(m_StartWithSystem);
    auto* percent = new QFormLayout;
    percent->addRow("Percent of file played to update the playcount:", m_Percent);
    layout->addLayout(percent);
    auto* playCount = new QHBoxLayout;
    playCount->addWidget(m_ShowPlayCount);
    playCount->addWidget(m_PlayCountMode);
    layout->addLayout(playCount);
    layout->addWidget(m_Register, 0, Qt::AlignLeft);
    layout->addStretch(1);
}

CPPOptionsServer::~CPPOptionsServer() = default;

std::string CPPOptionsServer::Explanation() const { return "Use these settings to control server-specific options."; }

// The order matters: the presenter loads the stored values, then the combos get their items, and
// only then does Show select positions, because setCurrentIndex on an empty combo selects nothing.
// The toggle handlers are connected last so that the first fill does not run them.
void CPPOptionsServer::OnInitDialog() {
    m_Presenter = std::make_unique<CServerOptionsPresenter>(CDBConfig::GetDB(false, false),
                                                            CDBFuncs::GetServiceStartupType(), Sheet()->Launcher());
    CGUIFuncs::FillParentalRatingCombo(m_Rating);
    // The presenter works with the position, not the text, so these two items must keep their
    // order.
    m_PlayCountMode->addItem(Q(CMsg(786)));
    m_PlayCountMode->addItem(Q(CMsg(360)));
    Show();
    // Ticking either box enables or disables its combo. Read runs before Show because Show
    // rewrites every field from the presenter and would otherwise undo typed text and the tick
    // itself. The setChecked calls in Show then find the state already set, so toggled is not
    // emitted again.
    for (QCheckBox* box : {m_DefaultRating, m_ShowPlayCount})
        connect(box, &QCheckBox::toggled, this, [this] {
            Read();
            Show();
        });
    connect(m_Register, &QPushButton::clicked, this, [this] {
        const CWaitCursor wait;
        m_Presenter->OnRegister();
    });
}

void CPPOptionsServer::Show() {
    const CServerOptionsPresenter::Values& v = m_Presenter->Get();
    m_Name->setText(Q(v.name));
    m_Port->setText(Q(v.port));
    m_Allow->setChecked(v.allowNewDevices);
    m_DefaultRating->setChecked(v.defaultRatingTicked);
    m_Rating->setCurrentIndex(v.ratingLevel);
    m_Rating->setEnabled(m_Presenter->RatingComboEnabled());
    m_OnlyMAC->setChecked(v.useOnlyMAC);
    m_StartWithSystem->setChecked(v.startWithSystem);
    m_Percent->setText(Q(v.percent));
    m_ShowPlayCount->setChecked(v.showPlayCount);
    m_PlayCountMode->setCurrentIndex(v.playCountMode);
    m_PlayCountMode->setEnabled(m_Presenter->PlayCountComboEnabled());
}

// Copies without checking anything. The port and the percent stay text, so that OnKillActive can
// judge what was typed.
void CPPOptionsServer::Read() {
    CServerOptionsPresenter::Values& v = m_Presenter->Edit();
    v.name = m_Name->text().toStdString();
    v.port = m_Port->text().toStdString();
    v.allowNewDevices = m_Allow->isChecked();
    v.defaultRatingTicked = m_DefaultRating->isChecked();
    // A combo with nothing selected reports -1, which becomes position 0 here.
    v.ratingLevel = std::max(0, m_Rating->currentIndex());
    v.useOnlyMAC = m_OnlyMAC->isChecked();
    v.startWithSystem = m_StartWithSystem->isChecked();
    v.percent = m_Percent->text().toStdString();
    v.showPlayCount = m_ShowPlayCount->isChecked();
    v.playCountMode = std::max(0, m_PlayCountMode->currentIndex());
}

// The presenter judges its own copy of the values, and text typed since the last Read is not in it
// yet, so Read must come first.
tsm::dialogs::OkResult CPPOptionsServer::OnKillActive() {
    Read();
    return m_Presenter->OnKillActive();
}

void CPPOptionsServer::OnOK() {
    Read();
    m_Presenter->OnOK();
}
