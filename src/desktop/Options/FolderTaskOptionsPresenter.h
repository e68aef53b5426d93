#pragma once
// The Update Folders and Advanced pages without widgets. Both edit the sheet's
// default folder-update switches (the sheet stores them); Advanced also edits
// three Config values. Unlike a single folder's task dialog, a disabled box here
// keeps its tick: only "Reload thumbnails" is cleared on OK without "Update existing".
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "desktop/Dialogs/OkResult.h"

class CDBConfig;
class CDBUpdateFolderSettings;

class CUpdateFoldersOptionsPresenter {
public:
    // Setting1 to Setting8, in this order.
    enum Box {
        kAddNew,
        kDeleteMissing,
        kUpdateExisting,
        kReloadThumbnails,
        kExternalThumbnails,
        kLoadMetadata,
        kCreateThumbnails,
        kSubtitles,
        kBoxCount
    };

    explicit CUpdateFoldersOptionsPresenter(CDBUpdateFolderSettings* settings);

    bool& Ticked(Box box) { return m_Ticks[box]; }
    bool Enabled(Box box) const;
    void OnOK();

private:
    CDBUpdateFolderSettings* m_Settings;
    std::array<bool, kBoxCount> m_Ticks{};
};

class CAdvancedOptionsPresenter {
public:
    // The bits of Setting9 the page edits; the others pass through.
    static constexpr int kNoMetadataTitle = 0x1, kOnlineMusic = 0x2, kNoAlbumArtwork = 0x4, kEmbeddedSubtitles = 0x10,
                         kOnlineVideo = 0x20, kNoFrameThumbnails = 0x40, kNoEmbeddedMetadata = 0x100;
    static constexpr unsigned kThumbnailSizeOutOfRange = 61572;

    CAdvancedOptionsPresenter(CDBUpdateFolderSettings* settings, CDBConfig* config);

    bool Bit(int bit) const { return (m_Bits & bit) != 0; }
    void SetBit(int bit, bool ticked) { m_Bits = ticked ? m_Bits | bit : m_Bits & ~bit; }
    bool& UpdateWhileStreaming() { return m_UpdateWhileStreaming; }
    // The stored code page, kept when the list has no entry for it.
    int& CodePage() { return m_CodePage; }
    std::string& ThumbnailSize() { return m_ThumbnailSize; }

    tsm::dialogs::OkResult OnKillActive() const;
    void OnOK();

private:
    CDBUpdateFolderSettings* m_Settings;
    CDBConfig* m_Config;
    int m_Bits;
    bool m_UpdateWhileStreaming;
    int m_CodePage;
    std::string m_ThumbnailSize;
};
