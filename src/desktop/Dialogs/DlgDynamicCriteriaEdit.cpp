/*
 * Connects the widgets of the metadata rename dialog to m_Presenter, which holds the state. A
 * signal handler passes a row position or a text to the presenter, then copies the resulting
 * entries, indexes and title back to the widgets where they depend on it. The refresh cascades
 * downwards: a new type refills the values, the title and the combine list, while a new value
 * refreshes the title and the combine list. Positions are the link between combo rows and
 * presenter entries, so both must keep the same order.
 */
#include "desktop/Dialogs/DlgDynamicCriteriaEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSignalBlocker>
#include <QStringListModel>

#include "desktop/Base/Msg.h"
#include "desktop/Base/WaitCursor.h"
#include "desktop/Dialogs/DialogHeader.h"
#include "desktop/Widgets/AlphaPic.h"

namespace {
constexpr unsigned kDynamicCriteriaEditHeaderPicture = 193;
constexpr unsigned kDynamicCriteriaEditTitle = 304;
constexpr unsigned kDynamicCriteriaEditExplanation = 305;
constexpr unsigned kDynamicCriteriaEditCaption = 61890;

// A kind may have tens of thousands of values: the combo takes a plain list model,
// measures no entry for its width and draws its list with one row height.
QComboBox* LongCombo(QWidget* parent, QStringListModel* model) {
    auto* combo = new QComboBox(parent);
    combo->setModel(model);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(24);
    if (auto* view = qobject_cast<QListView*>(combo->view())) view->setUniformItemSizes(true);
    return combo;
}
}  // namespace

CDlgDynamicCriteriaEdit::CDlgDynamicCriteriaEdit(CDB& db, CDynamicCriteriaEditPresenter::AfterCommit afterCommit,
                                                 QWidget* parent)
    : CLibraryDialog(parent, CDynamicCriteriaEditPresenter::kHelpTopic), m_Presenter(db, std::move(afterCommit)) {
    setWindowTitle(QString::fromStdString(CMsg(kDynamicCriteriaEditCaption).Text()));
    Header()->Picture()->SetReadOnly(true);
    Header()->Picture()->SetPicture(kDynamicCriteriaEditHeaderPicture, 48);
    Header()->SetTexts(CMsg(kDynamicCriteriaEditTitle).Text(), CMsg(kDynamicCriteriaEditExplanation).Text());

    m_Type = new QComboBox(this);
    // The kind is stored as item data, but OnSelchangeType hands on the row number, so the rows
    // must stay in the order of Types().
    for (const auto& [text, kind] : m_Presenter.Types()) m_Type->addItem(QString::fromStdString(text), kind);
    m_ValueModel = new QStringListModel(this);
    m_Value = LongCombo(this, m_ValueModel);
    m_CombineCheck = new QCheckBox("Combine with:", this);
    m_CombineModel = new QStringListModel(this);
    m_Combine = LongCombo(this, m_CombineModel);
    m_Title = new QLineEdit(this);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("Type:", this), 0, 0);
    grid->addWidget(m_Type, 0, 1);
    grid->addWidget(m_Value, 0, 2);
    grid->addWidget(m_CombineCheck, 1, 0);
    grid->addWidget(m_Combine, 1, 1, 1, 2);
    grid->addWidget(new QLabel("Title:", this), 2, 0);
    grid->addWidget(m_Title, 2, 1, 1, 2);
    grid->setColumnStretch(2, 1);
    Body()->addLayout(grid);
    Finish(480);

    // Connected after the combos are set up: adding the first item to an empty QComboBox makes it
    // current and emits currentIndexChanged, which would run OnSelchangeType before the other
    // widgets exist.
    connect(m_Type, &QComboBox::currentIndexChanged, this, &CDlgDynamicCriteriaEdit::OnSelchangeType);
    connect(m_Value, &QComboBox::currentIndexChanged, this, &CDlgDynamicCriteriaEdit::OnSelchangeValue);
    connect(m_Combine, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_Presenter.OnSelchangeCombine(index); });
    connect(m_CombineCheck, &QCheckBox::toggled, this, [this](bool checked) {
        m_Presenter.OnCombineClicked(checked);
        m_Combine->setEnabled(checked);
    });
    connect(m_Title, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_Presenter.OnChangeTitle(text.toStdString()); });

    // Starts with "<select type>", the value combo empty and the combine combo off.
    m_Value->setEnabled(false);
    m_Combine->setEnabled(false);
}

void CDlgDynamicCriteriaEdit::OnSelchangeType(int index) {
    // Lives to the end of the handler, so it spans both the presenter's work and the refill of the
    // combos.
    const CWaitCursor wait;
    m_Presenter.OnSelchangeType(index);
    ShowValues();
}

void CDlgDynamicCriteriaEdit::OnSelchangeValue(int index) {
    m_Presenter.OnSelchangeValue(index);
    // setText emits textChanged when the text differs, so the presenter gets its own title back
    // through OnChangeTitle.
    m_Title->setText(QString::fromStdString(m_Presenter.Title()));
    ShowCombineValues();
}

void CDlgDynamicCriteriaEdit::ShowValues() {
    Fill(m_Value, m_ValueModel, m_Presenter.Values(), m_Presenter.ValueIndex());
    m_Value->setEnabled(m_Presenter.ValueEnabled());
    m_Title->setText(QString::fromStdString(m_Presenter.Title()));
    // Called by hand because Fill blocks the value combo's signals, so OnSelchangeValue does not
    // run.
    ShowCombineValues();
}

void CDlgDynamicCriteriaEdit::ShowCombineValues() {
    Fill(m_Combine, m_CombineModel, m_Presenter.CombineValues(), m_Presenter.CombineIndex());
}

void CDlgDynamicCriteriaEdit::Fill(QComboBox* combo, QStringListModel* model,
                                   const CDynamicCriteriaEditPresenter::Entries& entries, int index) {
    // The presenter holds the ids by position; the combo only shows the texts.
    const QSignalBlocker block(combo);
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(entries.size()));
    for (const auto& entry : entries) texts << QString::fromStdString(entry.first);
    model->setStringList(texts);
    // Set after the model, whose reset drops the former row; an index of -1 leaves the combo
    // without a selection.
    combo->setCurrentIndex(index);
}

bool CDlgDynamicCriteriaEdit::OnOK() {
    // The result goes to ShowRefusal whether accepted or not; the accepted flag alone decides the
    // return value.
    const tsm::dialogs::OkResult result = m_Presenter.OnOK();
    ShowRefusal(result);
    return result.accepted;
}
