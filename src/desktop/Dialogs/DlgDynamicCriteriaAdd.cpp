/*
 * Lets the user pick a type, then a value from the list or a typed title, and leaves the result in
 * m_Presenter for the caller to read. A new type refills the list, a new row sets the title, and
 * typing moves the list selection. Since title and list drive each other, updates made by code run
 * under a QSignalBlocker so that they do not come back as a user's change. The constructor fills
 * the list itself once the signals are connected.
 */
#include "desktop/Dialogs/DlgDynamicCriteriaAdd.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "desktop/Base/Msg.h"
#include "desktop/Base/WaitCursor.h"
#include "desktop/Dialogs/DialogHeader.h"
#include "desktop/Widgets/AlphaPic.h"
#include "desktop/Widgets/DialogService.h"

namespace {
constexpr unsigned kDynamicCriteriaAddHeaderPicture = 192;
constexpr unsigned kDynamicCriteriaAddTitle = 320;
constexpr unsigned kDynamicCriteriaAddExplanation = 321;
constexpr unsigned kDynamicCriteriaAddCaption = 61806;
}  // namespace

CDlgDynamicCriteriaAdd::CDlgDynamicCriteriaAdd(CDB& db, int dataType, QWidget* parent)
    : CMyXTResizeDialog(parent, true), m_Presenter(db, dataType) {
    setWindowTitle(QString::fromStdString(CMsg(kDynamicCriteriaAddCaption).Text()));
    m_Header = new CDialogHeader(this);
    m_Header->Picture()->SetReadOnly(true);
    m_Header->Picture()->SetPicture(kDynamicCriteriaAddHeaderPicture, 48);
    m_Header->SetTexts(CMsg(kDynamicCriteriaAddTitle).Text(), CMsg(kDynamicCriteriaAddExplanation).Text());
    m_Type = new QComboBox(this);
    // Filled before currentIndexChanged is connected, because the first item added makes index 0
    // current and would trigger the handler.
    for (const auto& [text, kind] : m_Presenter.Types()) m_Type->addItem(QString::fromStdString(text), kind);
    m_Values = new QListWidget(this);
    // Lets the view measure one item and reuse its size, which matters for a long list.
    m_Values->setUniformItemSizes(true);
    m_Title = new QLineEdit(this);
    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_Header);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("Type:", this), 0, 0);
    grid->addWidget(m_Type, 0, 1);
    grid->addWidget(m_Values, 1, 0, 1, 2);
    grid->addWidget(new QLabel("Title:", this), 2, 0);
    grid->addWidget(m_Title, 2, 1);
    grid->setRowStretch(1, 1);
    layout->addLayout(grid, 1);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (OnOK()) done(IDOK);
    });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { done(IDCANCEL); });
    connect(buttons, &QDialogButtonBox::helpRequested, this,
            [] { CDialogService::Instance().OpenHelpTopic(CDynamicCriteriaAddPresenter::kHelpTopic); });
    connect(m_Type, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_Presenter.OnSelchangeType(index);
        FillValueList();
    });
    connect(m_Values, &QListWidget::currentRowChanged, this, [this](int row) {
        m_Presenter.OnSelchangeValue(row);
        const QSignalBlocker block(m_Title);
        m_Title->setText(QString::fromStdString(m_Presenter.Title()));
        m_Title->setEnabled(m_Presenter.TitleEnabled());
    });
    connect(m_Title, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_Presenter.OnChangeTitle(text.toStdString());
        ShowSelection();
    });
    {
        // Blocked so that the handler does not run here; the FillValueList call below then fills
        // the list once, whether or not the index changes.
        const QSignalBlocker block(m_Type);
        m_Type->setCurrentIndex(m_Presenter.TypeIndex());
    }
    FillValueList();
    resize(360, 420);
    OnInitDialog();
    // Comes after the default size, which would otherwise override a loaded placement.
    AutoLoadPlacement("DlgDynamicCriteriaAdd");
}

// Closing with Escape ends a QDialog with 0, so whatever is not IDOK is reported as IDCANCEL.
int CDlgDynamicCriteriaAdd::DoModal() { return exec() == IDOK ? IDOK : IDCANCEL; }

void CDlgDynamicCriteriaAdd::FillValueList() {
    {
        const CWaitCursor wait;
        // Clearing and refilling could raise currentRowChanged and reach OnSelchangeValue. The
        // inner block ends the wait cursor and this blocker before the selection is shown.
        const QSignalBlocker block(m_Values);
        m_Values->clear();
        QStringList texts;
        texts.reserve(static_cast<qsizetype>(m_Presenter.Values().size()));
        for (const std::string& value : m_Presenter.Values()) texts << QString::fromStdString(value);
        m_Values->addItems(texts);
        m_Values->setEnabled(m_Presenter.ListEnabled());
    }
    ShowSelection();
    const QSignalBlocker block(m_Title);
    m_Title->setText(QString::fromStdString(m_Presenter.Title()));
    m_Title->setEnabled(m_Presenter.TitleEnabled());
}

void CDlgDynamicCriteriaAdd::ShowSelection() {
    // The typed text stays as it is: the list only follows it.
    const QSignalBlocker block(m_Values);
    const int row = m_Presenter.SelectedValue();
    // Without the blocker this would run the row handler, which sets the title: with Dr typed and
    // Drama selected, the edit could be overwritten in mid-word.
    m_Values->setCurrentRow(row);
    if (row < 0)
        m_Values->clearSelection();
    else
        m_Values->scrollToItem(m_Values->item(row));
}

bool CDlgDynamicCriteriaAdd::OnOK() {
    const tsm::dialogs::OkResult result = m_Presenter.OnOK();
    // A refusal with id 0 shows no message; the dialog just stays open.
    if (!result.accepted && result.refusalId != 0)
        CDialogService::Instance().ShowTaskDialog(this, tsm::dialogs::RefusalSpec(result));
    return result.accepted;
}

void CDlgDynamicCriteriaAdd::keyPressEvent(QKeyEvent* event) {
    // F1 ends here. Other keys must go on to the base class, since QDialog handles Enter and
    // Escape in its own keyPressEvent.
    if (event->key() == Qt::Key_F1) {
        CDialogService::Instance().OpenHelpTopic(CDynamicCriteriaAddPresenter::kHelpTopic);
        return;
    }
    CMyXTResizeDialog::keyPressEvent(event);
}
