/*
 * Maps a settings record onto check boxes, keeps dependent boxes consistent and writes the ticks
 * back on OK. The constructor and OnOK spell out the same mapping in opposite directions, and the
 * box order differs from the setting numbers, so a change to one list must be made in the other.
 */
#include "desktop/Dialogs/UpdateFolderPresenter.h"

#include "core/Records/DBQueueRecords.h"

namespace {
constexpr unsigned kNoTasks = 467;
}

CUpdateFolderPresenter::CUpdateFolderPresenter(CDBUpdateFolderSettings* settings) : m_Settings(settings) {
    m_Boxes[kAddNew].ticked = settings->Setting1;
    m_Boxes[kDeleteMissing].ticked = settings->Setting2;
    m_Boxes[kUpdateExisting].ticked = settings->Setting3;
    m_Boxes[kReloadThumbnails].ticked = settings->Setting4;
    m_Boxes[kExternalThumbnails].ticked = settings->Setting5;
    m_Boxes[kLoadMetadata].ticked = settings->Setting6;
    m_Boxes[kCreateThumbnails].ticked = settings->Setting7;
    m_Boxes[kSubtitles].ticked = settings->Setting8;
    m_Boxes[kNoEmbeddedMetadata].ticked = (settings->Setting9 & kNoEmbeddedMetadataBit) != 0;
    // The second rule has the last word: with updating ticked and thumbnail creation unticked, the
    // first enables the reload box and the second disables it.
    ApplyUpdateExistingRule();
    ApplyCreateThumbnailsRule();
}

void CUpdateFolderPresenter::ApplyUpdateExistingRule() {
    BoxState& reload = m_Boxes[kReloadThumbnails];
    reload.enabled = m_Boxes[kUpdateExisting].ticked;
    // The tick is dropped, not remembered, so enabling the box again shows it unticked.
    if (!reload.enabled) reload.ticked = false;
}

void CUpdateFolderPresenter::ApplyCreateThumbnailsRule() {
    BoxState& reload = m_Boxes[kReloadThumbnails];
    BoxState& external = m_Boxes[kExternalThumbnails];
    if (m_Boxes[kCreateThumbnails].ticked) {
        reload.enabled = m_Boxes[kUpdateExisting].ticked;
        external.enabled = true;
        return;
    }
    // Both boxes are cleared as well as disabled, so OnOK stores false for them.
    reload = {false, false};
    external = {false, false};
}

void CUpdateFolderPresenter::OnBoxClicked(Box box, bool ticked) {
    // A disabled box keeps its state even if a click is reported for it.
    if (!m_Boxes[box].enabled) return;
    m_Boxes[box].ticked = ticked;
    if (box == kUpdateExisting) ApplyUpdateExistingRule();
    if (box == kCreateThumbnails) ApplyCreateThumbnailsRule();
}

tsm::dialogs::OkResult CUpdateFolderPresenter::OnOK() {
    // Metadata, thumbnail or subtitle ticks do not suffice alone. The check comes before the first
    // write, so a refusal leaves the record untouched.
    if (!m_Boxes[kAddNew].ticked && !m_Boxes[kDeleteMissing].ticked && !m_Boxes[kUpdateExisting].ticked)
        return tsm::dialogs::OkResult::Refused(kNoTasks);
    m_Settings->Setting1 = m_Boxes[kAddNew].ticked;
    m_Settings->Setting2 = m_Boxes[kDeleteMissing].ticked;
    m_Settings->Setting3 = m_Boxes[kUpdateExisting].ticked;
    m_Settings->Setting4 = m_Boxes[kReloadThumbnails].ticked;
    m_Settings->Setting5 = m_Boxes[kExternalThumbnails].ticked;
    m_Settings->Setting6 = m_Boxes[kLoadMetadata].ticked;
    m_Settings->Setting7 = m_Boxes[kCreateThumbnails].ticked;
    m_Settings->Setting8 = m_Boxes[kSubtitles].ticked;
    // Changes one bit and keeps the rest: 0x101 becomes 0x001 when the box is unticked.
    if (m_Boxes[kNoEmbeddedMetadata].ticked)
        m_Settings->Setting9 |= kNoEmbeddedMetadataBit;
    else
        m_Settings->Setting9 &= ~kNoEmbeddedMetadataBit;
    return tsm::dialogs::OkResult::Accepted();
}
