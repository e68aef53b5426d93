/*
 * Shows the limits for the transcoding folder, two delete buttons and the hours for manual
 * transcoding. Signal handlers write each user change to the presenter at once, so OnKillActive
 * and OnOK pass straight through without reading the widgets. Refresh goes the other way and sets
 * ticks, enabled states and times from the presenter. The deletions run as soon as they are
 * confirmed and do not wait for OK.
 */
#include "desktop/Options/PPOptionsTranscoding.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimeEdit>

#include "core/Database/Config/DBConfig.h"
#include "desktop/Base/WaitCursor.h"
#include "desktop/Markup/MarkupToHtml.h"
#include "desktop/Options/PSOptions.h"
#include "desktop/Widgets/DialogService.h"

namespace {
// Drops the seconds: 22:15:40 becomes 22:15.
QTime TimeOf(const tsm::OleDateTime& value) { return QTime(value.GetHour(), value.GetMinute()); }
}  // namespace

// The longer ":ss" has to be removed before ":s": from HH:mm:ss this order gives HH:mm, while the
// other would leave HH:mms. The picker gets its time later, from Refresh.
QTimeEdit* CPPOptionsTranscoding::MakePicker() {
    auto* picker = new QTimeEdit(this);
    // The locale's short time without its seconds: only hour and minute count.
    picker->setDisplayFormat(
        QLocale().timeFormat(QLocale::ShortFormat).remove(QStringLiteral(":ss")).remove(QStringLiteral(":s")));
    return picker;
}

// The presenter comes first because the edits are created with its texts. They are connected only
// after that, so filling them writes nothing back. The closing Refresh sets the ticks, enabled
// states and times.
CPPOptionsTranscoding::CPPOptionsTranscoding(CPSOptions* sheet)
    : COptionsPage(sheet),
      m_Presenter(std::make_unique<P>(CDBConfig::GetDB(false, false), tsm::OleDateTime::GetCurrentTime())) {
    setObjectName("CPPOptionsTranscoding");
    m_SizeBox = new QCheckBox("Delete oldest files once folder reaches", this);
    m_Size = new QLineEdit(QString::fromStdString(m_Presenter->SizeText()), this);
    m_AgeBox = new QCheckBox("Delete files older than", this);
    m_Age = new QLineEdit(QString::fromStdString(m_Presenter->AgeText()), this);
    for (QLineEdit* edit : {m_Size, m_Age}) {
        // The validator limits typing only; an edit that is cleared still reaches the presenter as
        // empty text.
        edit->setValidator(new QIntValidator(0, 999999, edit));
        edit->setAlignment(Qt::AlignCenter);
        edit->setMaximumWidth(80);
    }
    m_Size->setObjectName("1000");
    m_Age->setObjectName("1001");
    m_SizeLabel = new QLabel(this);
    m_DeleteTranscoded = new QPushButton("Delete All Transcoded Files", this);
    m_DeleteThumbnails = new QPushButton("Delete Thumbnails", this);
    m_HoursBox = new QCheckBox("Process manual transcoding during set hours", this);
    m_From = MakePicker();
    m_To = MakePicker();

    auto* grid = new QGridLayout(this);
    grid->addWidget(m_SizeBox, 0, 0);
    grid->addWidget(m_Size, 0, 1);
    grid->addWidget(new QLabel("GB", this), 0, 2);
    grid->addWidget(m_AgeBox, 1, 0);
    grid->addWidget(m_Age, 1, 1);
    grid->addWidget(new QLabel("days", this), 1, 2);
    grid->addWidget(m_SizeLabel, 2, 0, 1, 4);
    grid->addWidget(m_DeleteTranscoded, 3, 0);
    grid->addWidget(m_DeleteThumbnails, 3, 1, 1, 3);
    grid->addWidget(m_HoursBox, 4, 0, 1, 4);
    auto* hours = new QHBoxLayout;
    hours->addWidget(m_From);
    hours->addWidget(new QLabel("to", this));
    hours->addWidget(m_To);
    hours->addStretch();
    grid->addLayout(hours, 5, 0, 1, 4);
    // Column 3 and row 6 take the spare space, which keeps the fields together at the top left.
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(6, 1);

    // The handlers keep pointers into the presenter, so it must not be replaced while the page
    // lives. They listen to clicked, which setChecked does not emit, so Refresh cannot set them
    // off.
    for (auto [box, flag] : {std::pair{m_SizeBox, &m_Presenter->SizeTicked()},
                             {m_AgeBox, &m_Presenter->AgeTicked()},
                             {m_HoursBox, &m_Presenter->HoursTicked()}})
        connect(box, &QCheckBox::clicked, this, [this, flag = flag](bool ticked) {
            *flag = ticked;
            Refresh();
        });
    connect(m_Size, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_Presenter->SizeText() = text.toStdString(); });
    connect(m_Age, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_Presenter->AgeText() = text.toStdString(); });
    // A changed time goes to the presenter as hour and minute, and Refresh then shows both bounds
    // as the presenter holds them after the change.
    for (auto [picker, bound] : {std::pair{m_From, P::kFrom}, {m_To, P::kTo}})
        connect(picker, &QTimeEdit::timeChanged, this, [this, bound = bound](const QTime& time) {
            m_Presenter->OnTimeChanged(bound, time.hour(), time.minute());
            Refresh();
        });
    connect(m_DeleteTranscoded, &QPushButton::clicked, this, [this] { OnDelete(P::kTranscodedFiles); });
    connect(m_DeleteThumbnails, &QPushButton::clicked, this, [this] { OnDelete(P::kThumbnails); });
    Refresh();
}

CPPOptionsTranscoding::~CPPOptionsTranscoding() = default;

std::string CPPOptionsTranscoding::Explanation() const {
    return "Use these settings to control the size of the transcoding folder.";
}

void CPPOptionsTranscoding::Refresh() {
    m_SizeBox->setChecked(m_Presenter->SizeTicked());
    m_Size->setEnabled(m_Presenter->SizeTicked());
    m_AgeBox->setChecked(m_Presenter->AgeTicked());
    m_Age->setEnabled(m_Presenter->AgeTicked());
    m_HoursBox->setChecked(m_Presenter->HoursTicked());
    // setTime emits timeChanged, which would call OnTimeChanged and Refresh again while only one
    // picker is up to date. Both are therefore silenced before either is set.
    const QSignalBlocker fromBlock(m_From);
    const QSignalBlocker toBlock(m_To);
    m_From->setTime(TimeOf(m_Presenter->From()));
    m_To->setTime(TimeOf(m_Presenter->To()));
    m_From->setEnabled(m_Presenter->HoursTicked());
    m_To->setEnabled(m_Presenter->HoursTicked());
}

void CPPOptionsTranscoding::UpdateFolderSizeLabel() {
    m_SizeLabel->setText(CMarkupToHtml::Convert(m_Presenter->SizeMarkup()));
}

// The label is filled here and not in the constructor, so it is blank until the page is first
// shown and is rebuilt each time the user comes back.
void CPPOptionsTranscoding::OnSetActive() { UpdateFolderSizeLabel(); }

// Any answer but Yes leaves without deleting. The wait cursor is made after the question, so it
// covers only the deletion and the rebuilding of the label, whose old text describes the folder
// before the deletion.
void CPPOptionsTranscoding::OnDelete(P::Kind kind) {
    if (CDialogService::Instance().ShowTaskDialog(this, P::DeleteQuestion(kind)) != tsm::dialogs::kYes) return;
    const CWaitCursor wait;
    m_Presenter->Delete(kind);
    UpdateFolderSizeLabel();
}

tsm::dialogs::OkResult CPPOptionsTranscoding::OnKillActive() { return m_Presenter->OnKillActive(); }

void CPPOptionsTranscoding::OnOK() { m_Presenter->OnOK(); }
