#pragma once
// The file properties dialog and its sheet without widgets: which pages a file
// has and which one is active, whether anything changed, the apply that stores the
// pages, the artwork and the Files row in that order, and walking to the previous
// or next file of the list with the save-or-discard question. Two flags tell the
// caller afterwards to repopulate its list and recount the generated folders.
#include <vector>

#include "desktop/Dialogs/OkResult.h"
#include "desktop/Dialogs/PictureStore.h"
#include "desktop/Properties/FileGeneralPresenter.h"
#include "desktop/Properties/FileSubtitlesPresenter.h"
#include "desktop/Properties/FileTranscodingPresenter.h"
#include "desktop/Properties/OnlineMetadataPresenter.h"

class CDB;
class CDBItemFile;
class IFileList;

class CFilePresenter {
public:
    static constexpr int kHelpTopic = 32;
    enum class Page { General, OnlineMetadata, Subtitles, Transcoding };
    enum class Direction { Previous, Next };

    CFilePresenter(CDBItemFile* file, IFileList& list, CDB& db);

    CDBItemFile* File() const { return m_File; }
    CFileGeneralPresenter& General() { return m_General; }
    CFileSubtitlesPresenter& Subtitles() { return m_Subtitles; }
    COnlineMetadataPresenter& Online() { return m_Online; }
    CFileTranscodingPresenter& Transcoding() { return m_Transcoding; }
    // The pages of the shown file, in the sheet's order, and the active one.
    const std::vector<Page>& Pages() const { return m_Pages; }
    Page ActivePage() const { return m_Active; }
    void SetActivePage(Page page) { m_Active = page; }

    // The shown file's artwork as it is now, and the box's change.
    const tsm::dialogs::PictureState& Picture() const { return m_Picture; }
    void OnPictureChanged(const tsm::dialogs::PictureState& picture) { m_Picture = picture; }

    bool PreviousEnabled() const { return m_PreviousEnabled; }
    bool NextEnabled() const { return m_NextEnabled; }

    // Shows the current file: its artwork, the walk buttons and its pages.
    void ShowFile();
    void RebuildPages(bool reload);
    bool HasChanges() const;
    tsm::dialogs::OkResult SaveChanges();
    // Stores everything; refused (with the page's message) when a page refused.
    tsm::dialogs::OkResult ApplyChanges();
    // The walk: Accepted when it moved or had nowhere to go, Kept when the user
    // cancelled, Refused when the save of "Save and Proceed" was refused.
    tsm::dialogs::OkResult Walk(Direction direction, const tsm::dialogs::Ask& ask);

    bool RepopulateList() const { return m_Repopulate; }
    bool RefreshFolderCounts() const { return m_FolderCounts; }

private:
    CDBItemFile* m_File;
    IFileList& m_List;
    CDB& m_DB;
    CFileGeneralPresenter m_General;
    CFileSubtitlesPresenter m_Subtitles;
    COnlineMetadataPresenter m_Online{*this};
    CFileTranscodingPresenter m_Transcoding;
    std::vector<Page> m_Pages;
    Page m_Active = Page::General;
    tsm::dialogs::PictureState m_Picture;
    std::uint64_t m_PictureAtLoad = 0;
    bool m_PreviousEnabled = false;
    bool m_NextEnabled = false;
    bool m_Repopulate = false;
    bool m_FolderCounts = false;
};
