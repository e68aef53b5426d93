/*
 * Builds the parental controls page: a rating, a second rating for certain hours, and hours in
 * which the device is blocked, each behind its own check box. Clicks and time changes go to the
 * presenter, and Refresh then redraws the page from it, so enabled controls follow the ticks. The
 * rating combos only report their choice, as nothing else on the page depends on it.
 */
#include "desktop/Properties/DlgDevicePPParental.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QSignalBlocker>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "desktop/Base/GUIFuncs.h"
#include "desktop/Dialogs/FolderDialogParts.h"

namespace {
// Drops the date and the seconds: 22:30:45 is shown as 22:30.
QTime TimeOf(const tsm::OleDateTime& value) { return QTime(value.GetHour(), value.GetMinute()); }

// The locale's short time without its seconds.
QString ShortTimeFormat() {
    QString format = QLocale().timeFormat(QLocale::ShortFormat);
    // The longer pattern has to go first: "h:mm:ss" becomes "h:mm", while removing ":s" first
    // would leave "h:mms".
    return format.remove(QStringLiteral(":ss")).remove(QStringLiteral(":s"));
}
}  // namespace

QTimeEdit* CDlgDevicePPParental::MakePicker() {
    auto* picker = new QTimeEdit(this);
    picker->setDisplayFormat(ShortTimeFormat());
    picker->setAlignment(Qt::AlignRight);
    return picker;
}

CDlgDevicePPParental::CDlgDevicePPParental(P* presenter, QWidget* parent) : QWidget(parent), m_Presenter(presenter) {
    auto* group = new QGroupBox("Parental Controls", this);
    auto* grid = new QGridLayout(group);
    m_RatingBox = new QCheckBox("Rating:", this);
    m_Rating = new QComboBox(this);
    // The handlers below pass the combo index on as the rating level, so the order of these
    // entries must match the levels.
    CGUIFuncs::FillParentalRatingCombo(m_Rating);
    m_AltBox = new QCheckBox("Set different rating during the following hours:", this);
    m_AltStart = MakePicker();
    m_AltEnd = MakePicker();
    m_AltRating = new QComboBox(this);
    CGUIFuncs::FillParentalRatingCombo(m_AltRating);
    m_BlockBox = new QCheckBox("Block device during the following hours:", this);
    m_BlockStart = MakePicker();
    m_BlockEnd = MakePicker();
    grid->addWidget(m_RatingBox, 0, 0);
    grid->addWidget(m_Rating, 0, 1, 1, 3);
    grid->addWidget(m_AltBox, 1, 0, 1, 4);
    grid->addWidget(m_AltStart, 2, 0);
    grid->addWidget(new QLabel("to", this), 2, 1);
    grid->addWidget(m_AltEnd, 2, 2);
    grid->addWidget(m_AltRating, 2, 3);
    grid->addWidget(m_BlockBox, 3, 0, 1, 4);
    grid->addWidget(m_BlockStart, 4, 0);
    grid->addWidget(new QLabel("to", this), 4, 1);
    grid->addWidget(m_BlockEnd, 4, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addStretch();

    // Wires a box to its presenter method. The inner lambda copies the method pointer because it
    // outlives this constructor, and Refresh then enables or disables the controls behind the box.
    auto clicked = [this](QCheckBox* box, void (P::*handler)(bool)) {
        connect(box, &QCheckBox::clicked, this, [this, handler](bool ticked) {
            (m_Presenter->*handler)(ticked);
            Refresh();
        });
    };
    clicked(m_RatingBox, &P::OnRatingClicked);
    clicked(m_AltBox, &P::OnAltClicked);
    clicked(m_BlockBox, &P::OnBlockClicked);
    connect(m_Rating, &QComboBox::activated, this, [this](int level) { m_Presenter->OnRatingSelected(level); });
    connect(m_AltRating, &QComboBox::activated, this, [this](int level) { m_Presenter->OnAltRatingSelected(level); });
    // The bound and the block flag tell the shared handler which end of which window a picker
    // edits; only the hour and minute are passed on.
    auto picked = [this](QTimeEdit* picker, P::Bound bound, bool block) {
        connect(picker, &QTimeEdit::timeChanged, this, [this, bound, block](QTime time) {
            if (block)
                m_Presenter->OnBlockTimeChanged(bound, time.hour(), time.minute());
            else
                m_Presenter->OnAltTimeChanged(bound, time.hour(), time.minute());
            // Reads both windows back, so the pickers show the times the presenter holds after the
            // change.
            Refresh();
        });
    };
    picked(m_AltStart, P::kStart, false);
    picked(m_AltEnd, P::kEnd, false);
    picked(m_BlockStart, P::kStart, true);
    picked(m_BlockEnd, P::kEnd, true);
    Refresh();
}

void CDlgDevicePPParental::Refresh() {
    // Unlike clicked and activated, timeChanged also fires when code sets the time. The blockers
    // last until Refresh returns; without them setTime would call the handler, and so Refresh
    // again, while the page is half updated.
    const QSignalBlocker blocks[] = {QSignalBlocker(m_AltStart), QSignalBlocker(m_AltEnd), QSignalBlocker(m_BlockStart),
                                     QSignalBlocker(m_BlockEnd)};
    m_RatingBox->setChecked(m_Presenter->RatingTicked());
    m_Rating->setCurrentIndex(m_Presenter->Rating());
    m_Rating->setEnabled(m_Presenter->RatingTicked());
    // An unticked window still shows its times, with its controls disabled.
    const P::Window& alt = m_Presenter->AltWindow();
    m_AltBox->setChecked(alt.ticked);
    m_AltStart->setTime(TimeOf(alt.start));
    m_AltEnd->setTime(TimeOf(alt.end));
    m_AltRating->setCurrentIndex(m_Presenter->AltRating());
    // The casts give the list a single element type, which the range loop needs to deduce it from
    // pickers and a combo.
    for (QWidget* w :
         {static_cast<QWidget*>(m_AltStart), static_cast<QWidget*>(m_AltEnd), static_cast<QWidget*>(m_AltRating)})
        w->setEnabled(alt.ticked);
    const P::Window& block = m_Presenter->BlockWindow();
    m_BlockBox->setChecked(block.ticked);
    m_BlockStart->setTime(TimeOf(block.start));
    m_BlockEnd->setTime(TimeOf(block.end));
    m_BlockStart->setEnabled(block.ticked);
    m_BlockEnd->setEnabled(block.ticked);
}
