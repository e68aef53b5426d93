#pragma once
// The choice of tasks of a folder scan or update: nine boxes over the eight
// switches and bit 0x100 of Setting9 of the caller's record (its other bits pass
// through), two enabling rules, and an OK refused while no file task is ticked.
// The record changes only on an accepted OK.
#include <array>

#include "desktop/Dialogs/OkResult.h"

class CDBUpdateFolderSettings;

class CUpdateFolderPresenter {
public:
    enum Box {
        kAddNew,              // Setting1
        kDeleteMissing,       // Setting2
        kUpdateExisting,      // Setting3
        kReloadThumbnails,    // Setting4
        kLoadMetadata,        // Setting6
        kCreateThumbnails,    // Setting7
        kExternalThumbnails,  // Setting5
        kSubtitles,           // Setting8
        kNoEmbeddedMetadata,  // bit 0x100 of Setting9
        kBoxCount
    };
    struct BoxState {
        bool ticked = false;
        bool enabled = true;
    };
    static constexpr int kHelpTopic = 43;
    static constexpr int kNoEmbeddedMetadataBit = 0x100;

    explicit CUpdateFolderPresenter(CDBUpdateFolderSettings* settings);

    const BoxState& State(Box box) const { return m_Boxes[box]; }
    void OnBoxClicked(Box box, bool ticked);
    tsm::dialogs::OkResult OnOK();

private:
    void ApplyUpdateExistingRule();
    void ApplyCreateThumbnailsRule();

    CDBUpdateFolderSettings* m_Settings;
    std::array<BoxState, kBoxCount> m_Boxes;
};
