/*
 * Builds the Update Folders page and moves ticks between its check boxes and the presenter. The
 * constructor only makes the widgets; OnInitDialog creates the presenter on the sheet's settings
 * and fills the boxes from it. A change to either box that others depend on runs Read and then
 * ShowEnabling, and OnOK reads the boxes a last time before the presenter stores them.
 */
#include "desktop/Options/PPOptionsAddFiles.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QVBoxLayout>

#include "desktop/Options/PSOptions.h"

namespace {
struct BoxText {
    CUpdateFoldersOptionsPresenter::Box box;
    const char* id;
    const char* text;
};
// The page's order, which differs from the switches' order.
constexpr BoxText kTopBoxes[] = {
    {CUpdateFoldersOptionsPresenter::kAddNew, "1002", "Add new files and folders to your media collection"},
    {CUpdateFoldersOptionsPresenter::kDeleteMissing, "1047",
     "Delete inaccessible files and folders from your media collection"},
    {CUpdateFoldersOptionsPresenter::kUpdateExisting, "1048", "Update existing files"},
};
constexpr BoxText kMetadataBoxes[] = {
    {CUpdateFoldersOptionsPresenter::kLoadMetadata, "1014", "Load metadata from media files"},
    {CUpdateFoldersOptionsPresenter::kCreateThumbnails, "1005", "Create thumbnails from media files"},
    {CUpdateFoldersOptionsPresenter::kExternalThumbnails, "1007", "Use external files for video thumbnails"},
    {CUpdateFoldersOptionsPresenter::kSubtitles, "1097", "Load external subtitle files"},
};
}  // namespace

CPPOptionsAddFiles::CPPOptionsAddFiles(CPSOptions* sheet) : COptionsPage(sheet) {
    setObjectName("CPPOptionsAddFiles");
    auto* layout = new QVBoxLayout(this);
    // Files each box under its Box value. The three, one and four calls below cover all eight
    // values, which the later loops rely on, since they use each pointer without a null check.
    auto add = [this](const BoxText& entry, QWidget* parent, QLayout* to) {
        QCheckBox*& box = m_Boxes[entry.box];
        box = new QCheckBox(entry.text, parent);
        box->setObjectName(entry.id);
        to->addWidget(box);
    };
    // All four update switches in one group, as the folder's own Update Folder Settings dialog shows them.
    auto* update = new QGroupBox("Update Settings", this);
    auto* updateLayout = new QVBoxLayout(update);
    for (const BoxText& entry : kTopBoxes) add(entry, update, updateLayout);
    add({Presenter::kReloadThumbnails, "1008", "Reload file thumbnails, replacing existing artwork"}, update,
        updateLayout);
    layout->addWidget(update);
    auto* metadata = new QGroupBox("Metadata Settings", this);
    auto* metadataLayout = new QVBoxLayout(metadata);
    for (const BoxText& entry : kMetadataBoxes) add(entry, metadata, metadataLayout);
    layout->addWidget(metadata);
    layout->addStretch(1);
}

CPPOptionsAddFiles::~CPPOptionsAddFiles() = default;

std::string CPPOptionsAddFiles::Explanation() const {
    return "Use these settings to specify default options when updating disk folders.";
}

void CPPOptionsAddFiles::OnInitDialog() {
    // The presenter keeps this pointer into the sheet, so the sheet's settings must outlive its
    // use.
    m_Presenter = std::make_unique<Presenter>(&Sheet()->m_updateSettings);
    for (int box = 0; box < Presenter::kBoxCount; ++box)
        m_Boxes[box]->setChecked(m_Presenter->Ticked(static_cast<Presenter::Box>(box)));
    ShowEnabling();
    // Connected after the boxes are filled: otherwise a setChecked above could run Read while
    // later boxes still hold their initial state and overwrite loaded ticks.
    for (QCheckBox* box : {m_Boxes[Presenter::kUpdateExisting], m_Boxes[Presenter::kCreateThumbnails]})
        connect(box, &QCheckBox::toggled, this, [this] {
            // Enabled looks at the presenter's ticks, so they must be current first.
            Read();
            ShowEnabling();
        });
}

void CPPOptionsAddFiles::Read() {
    for (int box = 0; box < Presenter::kBoxCount; ++box)
        m_Presenter->Ticked(static_cast<Presenter::Box>(box)) = m_Boxes[box]->isChecked();
}

void CPPOptionsAddFiles::ShowEnabling() {
    for (int box = 0; box < Presenter::kBoxCount; ++box)
        m_Boxes[box]->setEnabled(m_Presenter->Enabled(static_cast<Presenter::Box>(box)));
}

// Needs OnInitDialog to have run, as there is no presenter before it.
void CPPOptionsAddFiles::OnOK() {
    Read();
    m_Presenter->OnOK();
}
