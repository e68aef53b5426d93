/*
 * Builds a modal dialog from a TaskDialogContent and returns the id of the button that ended it.
 * The constructor fills the window from top to bottom: icon and texts, command links, the row of
 * plain buttons, then the footer. A clicked button writes its id to m_Chosen and accepts the
 * dialog; Run presets Cancel and reads m_Chosen afterwards, so an ending without a button counts
 * as Cancel.
 */
#include "desktop/Widgets/TaskDialog.h"

#include <QCommandLinkButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "desktop/Base/Msg.h"

namespace {

QLabel* PlainLabel(const std::string& text, QWidget* parent) {
    auto* label = new QLabel(QString::fromStdString(text), parent);
    // By default QLabel guesses the format and would render a text that looks like HTML as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QStyle::StandardPixmap IconOf(int icon) {
    switch (icon) {
        case TaskDialogContent::kError:
            return QStyle::SP_MessageBoxCritical;
        case TaskDialogContent::kWarning:
            return QStyle::SP_MessageBoxWarning;
        case TaskDialogContent::kQuestion:
            return QStyle::SP_MessageBoxQuestion;
        // Takes kInformation and unknown values; kNone does not get here, as the constructor skips
        // the icon for it.
        default:
            return QStyle::SP_MessageBoxInformation;
    }
}

}  // namespace

CTaskDialog::CTaskDialog(const TaskDialogContent& spec, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromStdString(spec.title.empty() ? CMsg(57344).Text() : spec.title));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    if (spec.icon != TaskDialogContent::kNone) {
        auto* icon = new QLabel(this);
        icon->setPixmap(style()->standardIcon(IconOf(spec.icon)).pixmap(32, 32));
        top->addWidget(icon, 0, Qt::AlignTop);
    }
    auto* texts = new QVBoxLayout;
    if (!spec.mainInstruction.empty()) {
        QLabel* instruction = PlainLabel(spec.mainInstruction, this);
        QFont font = instruction->font();
        font.setBold(true);
        instruction->setFont(font);
        texts->addWidget(instruction);
    }
    if (!spec.content.empty()) texts->addWidget(PlainLabel(spec.content, this));
    top->addLayout(texts, 1);
    layout->addLayout(top);

    // Joins the main layout only after all buttons are made, so this row stands below the command
    // links whatever their order in the spec.
    auto* plainButtons = new QHBoxLayout;
    plainButtons->addStretch(1);
    auto add = [&](int id, const std::string& text) {
        QAbstractButton* button = nullptr;
        // "Update\nStart now" becomes a link titled "Update" with the note "Start now"; only the
        // first line break splits, later ones stay in the note.
        const size_t lineBreak = text.find('\n');
        if (lineBreak != std::string::npos) {
            button = new QCommandLinkButton(QString::fromStdString(text.substr(0, lineBreak)),
                                            QString::fromStdString(text.substr(lineBreak + 1)), this);
            layout->addWidget(button);
        } else {
            button = new QPushButton(QString::fromStdString(text), this);
            plainButtons->addWidget(button);
        }
        // Button() finds the buttons through this map, which the Cancel check and the default
        // button below rely on.
        m_Buttons[id] = button;
        connect(button, &QAbstractButton::clicked, this, [this, id] {
            m_Chosen = id;
            accept();
        });
    };
    for (const TaskDialogButton& button : spec.buttons) add(button.id, button.text);
    // A question that may be cancelled offers Cancel beside its answers, unless its own
    // buttons already cancel (a "Don't update now" link, a "Cancel" of its own). A notice
    // with an OK shows that OK alone: Escape and the close box end it as well.
    if (spec.cancellable && !Button(TaskDialogContent::kCancel) && !Button(TaskDialogContent::kOk))
        add(TaskDialogContent::kCancel, CMsg(335).Text());
    // One that may not be cancelled ends only through its buttons.
    m_Cancellable = spec.cancellable;
    // This only takes away the close box; Escape is held off by reject.
    if (!m_Cancellable) setWindowFlag(Qt::WindowCloseButtonHint, false);
    layout->addLayout(plainButtons);
    if (!spec.footer.empty()) layout->addWidget(PlainLabel(spec.footer, this));
    if (QAbstractButton* chosen = Button(spec.defaultId)) {
        // A command link is a QPushButton too, so the cast succeeds for both kinds of button.
        if (auto* push = qobject_cast<QPushButton*>(chosen)) push->setDefault(true);
        chosen->setFocus();
    }
}

QAbstractButton* CTaskDialog::Button(int id) const {
    const auto found = m_Buttons.find(id);
    return found == m_Buttons.end() ? nullptr : found->second;
}

void CTaskDialog::reject() {
    // Escape and the close box come here.
    if (m_Cancellable) QDialog::reject();
}

int CTaskDialog::Run() {
    // Set at each run, so that an earlier answer is not returned again.
    m_Chosen = TaskDialogContent::kCancel;
    exec();
    return m_Chosen;
}
