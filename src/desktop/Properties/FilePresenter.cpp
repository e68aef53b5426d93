/*
 * Coordinates the pages of one file and the steps between files. ShowFile loads the artwork and
 * pages, ApplyChanges stores them and loads them again, and Walk may apply before it switches
 * m_File and calls ShowFile. The pages work on the same record, which belongs to the list.
 */
#include "desktop/Properties/FilePresenter.h"

#include "core/Database/Main/DB.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBItemTypeCodes.h"
#include "desktop/Base/Msg.h"
#include "desktop/Properties/FileList.h"

namespace {
constexpr unsigned kChangedQuestion = 711;
constexpr unsigned kSaveAndProceed = 712;
constexpr unsigned kDiscardAndProceed = 713;
constexpr unsigned kCancel = 335;
constexpr int kSave = 101;
constexpr int kDiscard = 102;
}  // namespace

// Loads nothing yet: Pages() is empty until ShowFile has run.
CFilePresenter::CFilePresenter(CDBItemFile* file, IFileList& list, CDB& db)
    : m_File(file), m_List(list), m_DB(db), m_Subtitles(db), m_Transcoding(db) {}

void CFilePresenter::ShowFile() {
    // Cleared first, so the previous file's picture is not carried over.
    m_Picture = {0, true, {}};
    tsm::dialogs::LoadPicture(m_DB, m_File->ThumbnailID, m_Picture);
    m_PictureAtLoad = m_Picture.hash;
    m_PreviousEnabled = m_List.GetPreviousFile(m_File->ID) != nullptr;
    m_NextEnabled = m_List.GetNextFile(m_File->ID) != nullptr;
    // The streams changed on the file shown before are no change of this one.
    m_Subtitles.OnFileShown();
    RebuildPages(true);
}

// A video gets all four pages, other types only General and Transcoding.
void CFilePresenter::RebuildPages(bool reload) {
    const bool video = m_File->Type == kVideo;
    m_Pages = {Page::General};
    if (video) m_Pages.insert(m_Pages.end(), {Page::OnlineMetadata, Page::Subtitles});
    m_Pages.push_back(Page::Transcoding);
    // The kind of page the user was on stays active where the file has it.
    if (!video && (m_Active == Page::OnlineMetadata || m_Active == Page::Subtitles)) m_Active = Page::General;
    m_General.LoadFromFile(m_File, reload);
    if (video) m_Online.Populate();
    if (video) m_Subtitles.Load(m_File);
    m_Transcoding.Populate(*m_File);
}

bool CFilePresenter::HasChanges() const {
    return m_General.IsChanged() || m_Transcoding.IsModified() || (m_File->Type == kVideo && m_Subtitles.IsModified());
}

// The General page goes first because it can refuse; the transcoding values are then left unsaved.
tsm::dialogs::OkResult CFilePresenter::SaveChanges() {
    tsm::dialogs::OkResult saved = m_General.SaveToFile(m_DB);
    if (saved.accepted) m_Transcoding.SaveValues();
    return saved;
}

tsm::dialogs::OkResult CFilePresenter::ApplyChanges() {
    // Noted before saving, because the answer is needed again for the list update below.
    const bool changes = HasChanges();
    if (changes) {
        m_Repopulate = m_FolderCounts = true;
        if (auto saved = SaveChanges(); !saved.accepted) return saved;
    }
    bool artwork = false;
    if (tsm::dialogs::StorePicture(m_DB, m_PictureAtLoad, m_Picture, m_File->ThumbnailID)) {
        m_DB.SetItemThumbnail(m_File->ID, m_File->Type, m_File->ThumbnailID);
        // The stored picture becomes the new baseline for the next apply.
        m_PictureAtLoad = m_Picture.hash;
        artwork = true;
    }
    // Comes after the artwork step, so the list receives the record with its final thumbnail id.
    if (changes || artwork) m_List.UpdateFile(*m_File);
    // Reloading renews the General page's snapshot, so the values just stored no longer count as
    // changes.
    RebuildPages(true);
    return tsm::dialogs::OkResult::Accepted();
}

tsm::dialogs::OkResult CFilePresenter::Walk(Direction direction, const tsm::dialogs::Ask& ask) {
    if (HasChanges()) {
        TaskDialogContent question;
        question.mainInstruction = CMsg(kChangedQuestion).Text();
        question.icon = TaskDialogContent::kQuestion;
        question.buttons = {{kSave, CMsg(kSaveAndProceed).Text()},
                            {kDiscard, CMsg(kDiscardAndProceed).Text()},
                            {TaskDialogContent::kCancel, CMsg(kCancel).Text()}};
        const int answer = ask(question);
        if (answer == kSave) {
            if (auto applied = ApplyChanges(); !applied.accepted) return applied;
        } else if (answer != kDiscard) {
            return tsm::dialogs::OkResult::Kept();
        }
    }
    CDBItemFile* target =
        direction == Direction::Previous ? m_List.GetPreviousFile(m_File->ID) : m_List.GetNextFile(m_File->ID);
    // At either end of the list the file stays shown, and a save made just before stands.
    if (!target) return tsm::dialogs::OkResult::Accepted();
    m_File = target;
    ShowFile();
    m_List.SelectFile(m_File->ID);
    return tsm::dialogs::OkResult::Accepted();
}
