/*
 * Shows a settings record as two groups of check boxes, whose states depend on each other through
 * the presenter. A click is passed on with its box number, and then all the boxes are read back,
 * since one tick may change or disable others. The boxes are kept in an array indexed by that
 * number.
 */
#include "desktop/Dialogs/DlgUpdateFolder.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QVBoxLayout>

#include "desktop/Dialogs/DialogHeader.h"
#include "desktop/Widgets/AlphaPic.h"

namespace {
constexpr long long kUpdateFolderHeaderPicture = 183;
}  // namespace

// The presenter gets the caller's record as a pointer, so the record has to outlive the dialog.
CDlgUpdateFolder::CDlgUpdateFolder(CDBUpdateFolderSettings* settings, QWidget* parent)
    : CLibraryDialog(parent, P::kHelpTopic), m_Presenter(settings) {
    setWindowTitle("Update Folder Settings");
    Header()->Picture()->SetPicture(kUpdateFolderHeaderPicture, 48);
    // The picture is mere decoration here, so the user cannot replace it.
    Header()->Picture()->SetReadOnly(true);
    Header()->SetTexts(
        "Update Folder Settings.",
        "You can adjust settings that will be used when updating the selected folder using this dialog.");
    // Creates one box, files it under its number and connects it. The click handler copies the
    // number, because the parameters of this call are gone by the time of a click.
    auto add = [this](P::Box box, const char* text, QVBoxLayout* layout) {
        m_Boxes[box] = new QCheckBox(text, this);
        layout->addWidget(m_Boxes[box]);
        connect(m_Boxes[box], &QCheckBox::clicked, this, [this, box](bool ticked) {
            m_Presenter.OnBoxClicked(box, ticked);
            Refresh();
        });
    };
    auto* update = new QGroupBox("Update Settings", this);
    auto* updateLayout = new QVBoxLayout(update);
    add(P::kAddNew, "Add new files and folders to your media collection", updateLayout);
    add(P::kDeleteMissing, "Delete inaccessible files and folders from your media collection", updateLayout);
    add(P::kUpdateExisting, "Update existing files", updateLayout);
    add(P::kReloadThumbnails, "Reload file thumbnails, replacing existing artwork", updateLayout);
    auto* metadata = new QGroupBox("Metadata Settings", this);
    auto* metadataLayout = new QVBoxLayout(metadata);
    add(P::kLoadMetadata, "Load metadata from media files", metadataLayout);
    add(P::kCreateThumbnails, "Create thumbnails from media files", metadataLayout);
    add(P::kExternalThumbnails, "Use external files for video thumbnails", metadataLayout);
    add(P::kSubtitles, "Load external subtitle files", metadataLayout);
    add(P::kNoEmbeddedMetadata, "Do not load embedded metadata", metadataLayout);
    Body()->addWidget(update);
    Body()->addWidget(metadata);
    Finish();
    // Must come after the last box is added, as Refresh goes through the whole array.
    Refresh();
}

void CDlgUpdateFolder::Refresh() {
    // Each number below kBoxCount needs its add call in the constructor: the array starts with
    // null pointers, and a missing box would be dereferenced here.
    for (int box = 0; box < P::kBoxCount; ++box) {
        const P::BoxState& state = m_Presenter.State(static_cast<P::Box>(box));
        // setChecked does not emit clicked, so showing the states does not report them back as
        // clicks.
        m_Boxes[box]->setChecked(state.ticked);
        m_Boxes[box]->setEnabled(state.enabled);
    }
}

// Unlike a click, this needs no Refresh: the boxes keep showing what the last one did.
bool CDlgUpdateFolder::OnOK() {
    const tsm::dialogs::OkResult result = m_Presenter.OnOK();
    ShowRefusal(result);
    return result.accepted;
}
