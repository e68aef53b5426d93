/*
 * Holds the working copies behind two options pages: each constructor loads the settings, the page
 * edits the copies, and OnOK writes them back. Both classes write into the settings object they
 * were given, one using Setting1 to Setting8 and the other Setting9, so they do not overwrite each
 * other. The advanced one needs OnKillActive to accept the thumbnail size before OnOK, which
 * stores it unchecked.
 */
#include "desktop/Options/FolderTaskOptionsPresenter.h"

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Main/ThumbnailSize.h"
#include "core/Records/DBQueueRecords.h"
#include "desktop/Base/WholeNumber.h"

namespace {
constexpr int kEditedBits = CAdvancedOptionsPresenter::kNoMetadataTitle | CAdvancedOptionsPresenter::kOnlineMusic |
                            CAdvancedOptionsPresenter::kNoAlbumArtwork | CAdvancedOptionsPresenter::kEmbeddedSubtitles |
                            CAdvancedOptionsPresenter::kOnlineVideo | CAdvancedOptionsPresenter::kNoFrameThumbnails |
                            CAdvancedOptionsPresenter::kNoEmbeddedMetadata;

using tsm::desktop::WholeNumber;
}  // namespace

CUpdateFoldersOptionsPresenter::CUpdateFoldersOptionsPresenter(CDBUpdateFolderSettings* settings)
    : m_Settings(settings), m_Ticks{settings->Setting1, settings->Setting2, settings->Setting3, settings->Setting4,
                                    settings->Setting5, settings->Setting6, settings->Setting7, settings->Setting8} {}

// The rules read the presenter's ticks, not the widgets. With Update existing ticked and Create
// thumbnails clear, both dependent boxes are disabled.
bool CUpdateFoldersOptionsPresenter::Enabled(Box box) const {
    if (box == kReloadThumbnails) return m_Ticks[kUpdateExisting] && m_Ticks[kCreateThumbnails];
    if (box == kExternalThumbnails) return m_Ticks[kCreateThumbnails];
    return true;
}

void CUpdateFoldersOptionsPresenter::OnOK() {
    CDBUpdateFolderSettings& s = *m_Settings;
    s.Setting1 = m_Ticks[kAddNew];
    s.Setting2 = m_Ticks[kDeleteMissing];
    s.Setting3 = m_Ticks[kUpdateExisting];
    // Reloading thumbnails is a part of updating existing files.
    s.Setting4 = m_Ticks[kUpdateExisting] && m_Ticks[kReloadThumbnails];
    s.Setting5 = m_Ticks[kExternalThumbnails];
    s.Setting6 = m_Ticks[kLoadMetadata];
    s.Setting7 = m_Ticks[kCreateThumbnails];
    s.Setting8 = m_Ticks[kSubtitles];
}

CAdvancedOptionsPresenter::CAdvancedOptionsPresenter(CDBUpdateFolderSettings* settings, CDBConfig* config)
    : m_Settings(settings),
      m_Config(config),
      m_Bits(settings->Setting9 & kEditedBits),
      m_UpdateWhileStreaming(config->GetUpdateFoldersWhileStreaming()),
      m_CodePage(config->GetDefaultCodepage()),
      m_ThumbnailSize(std::to_string(g_nThumbnailSize.load())) {}

tsm::dialogs::OkResult CAdvancedOptionsPresenter::OnKillActive() const {
    const int size = WholeNumber(m_ThumbnailSize);
    // Both ends are valid: 160 and 640 pass, 159 and 641 are refused.
    if (size < 160 || size > 640) return tsm::dialogs::OkResult::Refused(kThumbnailSizeOutOfRange);
    return tsm::dialogs::OkResult::Accepted();
}

void CAdvancedOptionsPresenter::OnOK() {
    // Bits outside the mask 0x177 survive. With Setting9 at 0x189 the page holds 0x101; clearing
    // bit 0x1 leaves 0x100, and 0x88 | 0x100 stores 0x188.
    m_Settings->Setting9 = (m_Settings->Setting9 & ~kEditedBits) | m_Bits;
    m_Config->SetUpdateFoldersWhileStreaming(m_UpdateWhileStreaming);
    m_Config->SetDefaultCodepage(m_CodePage);
    const int size = WholeNumber(m_ThumbnailSize);
    m_Config->SetThumbnailSize(size);
    // The desktop's own scanning uses the new size at once.
    g_nThumbnailSize = size;
}
