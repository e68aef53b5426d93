/*
 * Builds the dialog for a dynamic file list and keeps its controls in step with m_Presenter, which
 * holds the criteria rows and the view data. The two parts refresh separately: RebuildRows,
 * ShowRowState and ShowValidity handle the criteria lines and their label, Refresh handles the
 * title, limit, rating and sort controls. m_RowWidgets mirrors the presenter's rows index by
 * index, and the handlers of a line remember its row number, so a change that shifts rows must be
 * followed by RebuildRows.
 */
#include "desktop/Dialogs/DlgDynamicList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "core/Database/Main/DB.h"
#include "desktop/Base/GUIFuncs.h"
#include "desktop/Dialogs/DialogHeader.h"
#include "desktop/Dialogs/FolderDialogParts.h"
#include "desktop/Dialogs/FolderNames.h"
#include "desktop/Dialogs/QtText.h"
#include "desktop/Dialogs/SortControls.h"
#include "desktop/Dialogs/TitleDescriptionRatingControls.h"

namespace {

using tsm::criteria::CCriteriaRows;
using tsm::criteria::Choice;
using tsm::criteria::CriteriaRow;
using tsm::criteria::OperatorsOf;
using tsm::criteria::RowFields;
using tsm::criteria::RowState;
using tsm::criteria::ValueControl;
using tsm::criteria::ValueListOf;
using tsm::dialogs::Q;

QComboBox* ChoiceCombo(QWidget* parent, const std::vector<Choice>& choices, std::int64_t selected, int width) {
    auto* combo = new QComboBox(parent);
    combo->setFixedWidth(width);
    for (const Choice& choice : choices) combo->addItem(Q(choice.text), QVariant::fromValue<qlonglong>(choice.code));
    // findData gives -1 for a code that is not among the choices; the combo then shows its first
    // entry, and the stored row is not changed by that.
    const int index = combo->findData(QVariant::fromValue<qlonglong>(selected));
    combo->setCurrentIndex(index < 0 ? 0 : index);
    return combo;
}

QLineEdit* ValueEdit(QWidget* parent, const std::string& text) {
    auto* edit = new QLineEdit(Q(text), parent);
    edit->setFixedWidth(160);
    return edit;
}
}  // namespace

CDlgDynamicList::CDlgDynamicList(CDBItemFolder* folder, QWidget* parent, IFolderNames* names)
    : CLibraryDialog(parent, P::kHelpTopic) {
    CDB* db = CDB::GetDB(false);
    // The presenter is given the names that NamesOrLibrary picks, which may rest on m_OwnNames.
    // That member is declared before m_Presenter and so is destroyed after it; keep this order.
    m_Presenter = std::make_unique<P>(folder, db, tsm::dialogs::NamesOrLibrary(names, m_OwnNames, db));
    setWindowTitle(m_Presenter->GetView().isNew ? "Add Dynamic File List" : "Edit Dynamic File List Properties");
    Header()->SetTexts("Edit Dynamic File List Properties",
                       "You can specify criteria that will be used to create a dynamic list that will be built "
                       "automatically based on file's metadata.");
    tsm::dialogs::EditablePicture(
        Header(), m_Presenter->Picture(), P::kBuiltInPicture,
        [this](const tsm::dialogs::PictureState& picture) { m_Presenter->OnPictureChanged(picture); });

    auto* form = new QFormLayout;
    m_Title = new QLineEdit(this);
    form->addRow("Title:", m_Title);
    m_Description = new QLineEdit(this);
    form->addRow("Description:", m_Description);
    Body()->addLayout(form);
    m_Label = new QLabel(this);
    m_Label->setTextFormat(Qt::RichText);
    Body()->addWidget(m_Label);
    m_RowsLayout = new QVBoxLayout;
    m_RowsLayout->setSpacing(4);
    Body()->addLayout(m_RowsLayout);

    auto* limitLine = new QHBoxLayout;
    m_Limit = new QCheckBox("Limit to", this);
    m_LimitCount = new QLineEdit(this);
    // The pattern also matches an empty text, so the box can be cleared before a new count is
    // typed.
    m_LimitCount->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), m_LimitCount));
    m_LimitCount->setAlignment(Qt::AlignCenter);
    m_LimitCount->setFixedWidth(60);
    m_Sort = std::make_unique<tsm::dialogs::CSortControls>(this);
    limitLine->addWidget(m_Limit);
    limitLine->addWidget(m_LimitCount);
    limitLine->addWidget(new QLabel("items", this));
    limitLine->addSpacing(16);
    limitLine->addLayout(m_Sort->Line(), 1);
    Body()->addLayout(limitLine);
    auto* ratingForm = new QFormLayout;
    m_Rating = new QComboBox(this);
    CGUIFuncs::FillParentalRatingCombo(m_Rating);
    ratingForm->addRow("MPAA Rating:", m_Rating);
    Body()->addLayout(ratingForm);
    Finish();

    tsm::dialogs::ConnectTitleDescriptionRating(this, m_Title, m_Description, m_Rating, m_Presenter.get());
    m_Sort->Connect(this, m_Presenter.get(), [this] { Refresh(); });
    // clicked reports user action alone; setChecked in Refresh does not emit it, so the handler
    // cannot call itself in a loop.
    connect(m_Limit, &QCheckBox::clicked, this, [this](bool ticked) {
        m_Presenter->OnLimitToggled(ticked);
        Refresh();
    });
    connect(m_LimitCount, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_Presenter->OnLimitEdited(text.toStdString()); });
    // Refresh leaves the criteria lines alone, so they need their own first build here.
    RebuildRows();
    Refresh();
}

// Defined here because the header merely forward-declares CSortControls, and the unique_ptr needs
// the complete type to delete it.
CDlgDynamicList::~CDlgDynamicList() = default;

// Creates and wires the controls of one criteria line but leaves their visibility to ShowRowState,
// which the caller must run after storing the result in m_RowWidgets. The initial texts are set
// before the signals are connected, so filling a line does not count as an edit.
CDlgDynamicList::RowWidgets CDlgDynamicList::MakeRow(int row) {
    const CriteriaRow& r = m_Presenter->Rows().Rows()[row];
    RowWidgets w;
    w.line = new QWidget(this);
    auto* layout = new QHBoxLayout(w.line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    w.field = ChoiceCombo(w.line, RowFields(), r.field, 120);
    w.op = ChoiceCombo(w.line, OperatorsOf(r.field), r.op, 130);  // "not starts with" whole
    w.values = ChoiceCombo(w.line, ValueListOf(r.field), r.listValue, 160);
    w.text = ValueEdit(w.line, r.text);
    w.number = ValueEdit(w.line, r.number);
    // Digits only, as many as a 64-bit count holds.
    w.number->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,18}"), w.number));
    w.number->setAlignment(Qt::AlignCenter);
    // Starts empty so that the mask is in place before the stored duration is set and gets fitted
    // to it. The mask fixes the two colons and lets digits be absent, so a cleared field reads as
    // "::" and not as an empty text.
    w.duration = ValueEdit(w.line, "");
    w.duration->setInputMask("99:99:99");
    w.duration->setText(Q(r.duration));
    w.duration->setAlignment(Qt::AlignCenter);
    w.andOr = ChoiceCombo(w.line, {{"And", tsm::criteria::kAnd}, {"Or", tsm::criteria::kOr}}, r.relation, 60);
    w.minus = new QPushButton("-", w.line);
    w.plus = new QPushButton("+", w.line);
    w.minus->setFixedWidth(30);
    w.plus->setFixedWidth(30);
    // The operator keeps its place when hidden and the four value controls share
    // one, so that the And/Or boxes of all rows stand in one column.
    QSizePolicy keepPlace = w.op->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    w.op->setSizePolicy(keepPlace);
    auto* valueBox = new QWidget(w.line);
    valueBox->setFixedWidth(160);
    auto* valueLayout = new QHBoxLayout(valueBox);
    valueLayout->setContentsMargins(0, 0, 0, 0);
    // Adding a control to this layout moves it from w.line into valueBox, whose fixed width holds
    // the column even when all four are hidden.
    for (QWidget* control : {static_cast<QWidget*>(w.values), static_cast<QWidget*>(w.text),
                             static_cast<QWidget*>(w.number), static_cast<QWidget*>(w.duration)})
        valueLayout->addWidget(control);
    layout->addWidget(w.field);
    layout->addWidget(w.op);
    layout->addWidget(valueBox);
    layout->addWidget(w.andOr);
    layout->addStretch(1);
    layout->addWidget(w.minus);
    layout->addWidget(w.plus);

    // The handlers capture this reference and the row number. With three lines and row 1 removed,
    // the last row moves from 2 to 1 while its old handlers would still say 2, which is why
    // RebuildRows replaces all lines.
    CCriteriaRows& rows = m_Presenter->Rows();
    auto dataOf = [](QComboBox* combo, int index) { return combo->itemData(index).toLongLong(); };
    connect(w.field, QOverload<int>::of(&QComboBox::activated), this,
            [this, &rows, row, combo = w.field, dataOf](int i) {
                // The operators and the list values were filled in for the old field, so the lines
                // have to be made again.
                rows.OnFieldChosen(row, static_cast<int>(dataOf(combo, i)));
                RebuildRows();
            });
    connect(w.op, QOverload<int>::of(&QComboBox::activated), this, [this, &rows, row, combo = w.op, dataOf](int i) {
        // The operator list depends on the field alone, so a new operator changes what is visible
        // and needs no rebuild.
        rows.OnOperatorChosen(row, static_cast<int>(dataOf(combo, i)));
        ShowRowState(row);
        ShowValidity();
    });
    connect(w.values, QOverload<int>::of(&QComboBox::activated), this,
            [&rows, row, combo = w.values, dataOf](int i) { rows.OnListValueChosen(row, dataOf(combo, i)); });
    connect(w.andOr, QOverload<int>::of(&QComboBox::activated), this, [&rows, row, combo = w.andOr, dataOf](int i) {
        rows.OnRelationChosen(row, static_cast<int>(dataOf(combo, i)));
    });
    connect(w.text, &QLineEdit::textChanged, this, [this, &rows, row](const QString& text) {
        rows.OnTextEdited(row, text.toStdString());
        ShowValidity();
    });
    connect(w.number, &QLineEdit::textChanged, this, [this, &rows, row](const QString& text) {
        rows.OnNumberEdited(row, text.toStdString());
        ShowValidity();
    });
    connect(w.duration, &QLineEdit::textChanged, this,
            [&rows, row](const QString& text) { rows.OnDurationEdited(row, text.toStdString()); });
    connect(w.minus, &QPushButton::clicked, this, [this, &rows, row] {
        rows.Remove(row);
        RebuildRows();
    });
    connect(w.plus, &QPushButton::clicked, this, [this, &rows, row] {
        rows.OnPlus(row);
        RebuildRows();
    });
    return w;
}

void CDlgDynamicList::RebuildRows() {
    // Deleted later: the row whose signal asked for this is still on the stack.
    for (RowWidgets& w : m_RowWidgets) {
        // Hidden at once, since the deletion waits for the event loop and a hidden widget takes no
        // room in m_RowsLayout.
        w.line->hide();
        w.line->deleteLater();
    }
    m_RowWidgets.clear();
    for (int row = 0; row < m_Presenter->Rows().Count(); ++row) {
        // Stored first, because ShowRowState finds the controls through m_RowWidgets[row].
        m_RowWidgets.push_back(MakeRow(row));
        m_RowsLayout->addWidget(m_RowWidgets.back().line);
        ShowRowState(row);
    }
    ShowValidity();
}

void CDlgDynamicList::ShowRowState(int row) {
    // state.value holds a single kind, so at most one of the four value controls is shown.
    const RowState state = m_Presenter->Rows().StateOf(row);
    const RowWidgets& w = m_RowWidgets[row];
    w.op->setVisible(state.operatorShown);
    w.values->setVisible(state.value == ValueControl::kList);
    w.text->setVisible(state.value == ValueControl::kText);
    w.number->setVisible(state.value == ValueControl::kNumber);
    w.duration->setVisible(state.value == ValueControl::kDuration);
    w.andOr->setVisible(state.andOrShown);
    w.minus->setEnabled(state.minusEnabled);
    w.plus->setEnabled(state.plusEnabled);
}

void CDlgDynamicList::ShowValidity() {
    // Counts the built lines and not the presenter's rows, so that ShowRowState does not index
    // past m_RowWidgets.
    for (int row = 0; row < static_cast<int>(m_RowWidgets.size()); ++row) ShowRowState(row);
    const bool valid = m_Presenter->Rows().Valid();
    m_Label->setText(QString("Dynamic playlist criteria (<b><span style=\"color:%1\">%2</span></b>):")
                         .arg(valid ? "#00AA00" : "#AA0000", valid ? "Valid" : "Invalid"));
}

void CDlgDynamicList::Refresh() {
    const P::View& view = m_Presenter->GetView();
    tsm::dialogs::ShowTitleDescriptionRating(m_Title, m_Description, m_Rating, view);
    m_Limit->setChecked(view.limit);
    tsm::dialogs::ShowText(m_LimitCount, view.limitText);
    m_LimitCount->setEnabled(view.limit);
    m_Sort->Show(view.orderBy, view.field, view.direction);
}

bool CDlgDynamicList::OnOK() {
    const tsm::dialogs::OkResult result = m_Presenter->OnOK(Asker());
    ShowRefusal(result);
    // Runs after a refusal too, so the controls show whatever OnOK left in the view; the criteria
    // lines are not remade.
    Refresh();
    return result.accepted;
}
