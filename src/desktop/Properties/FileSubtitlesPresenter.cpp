/*
 * Edits the subtitle streams and tracks of one record through the database, keeping between calls
 * only the texts and ids of both lists, a selection in each, the edit fields and the preview.
 * Populate rebuilds that state and ends in the selection handlers, which read the selected row
 * again by its id. The update methods take their values from the public edit fields, so a caller
 * sets these after selecting and before updating. A stored change is followed by another Populate,
 * which moves both selections back to the first entry and overwrites edits not yet stored. The
 * record is held as a bare pointer and has to outlive its use here.
 */
#include "desktop/Properties/FileSubtitlesPresenter.h"

#include <list>
#include <memory>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBItemTypeCodes.h"
#include "core/Records/DBRecords.h"
#include "desktop/Base/DesktopLog.h"
#include "desktop/Base/Msg.h"
#include "desktop/Dialogs/PatternRule.h"
#include "desktop/Properties/SubtitleCodePage.h"
#include "desktop/Properties/SubtitleItemText.h"

namespace {
constexpr const char* kFileSubtitlesPresenterSource = "FileSubtitlesPresenter.cpp";
constexpr unsigned kBadLanguage = 298;
constexpr unsigned kLanguageHow = 299;
constexpr unsigned kDeleteQuestion = 793;
// The desktop's own connection, never the server's.
constexpr bool kDesktop = false;

// Gives 0 when there is no configuration to ask, so decoding a preview does not depend on one.
int DefaultCodePage() {
    CDBConfig* config = CDBConfig::GetDB(kDesktop, false);
    return config ? config->GetDefaultCodepage() : 0;
}

// The length is passed explicitly, so zero bytes inside the text survive, as UTF-16 text has them.
// Testing it for a positive value first also keeps a negative length from turning into a huge
// size_t.
std::string Bytes(const CDBSubtitle& subtitle) {
    if (!subtitle.SubtitleData || subtitle.SubtitleDataLength <= 0) return {};
    return std::string(subtitle.SubtitleData.get(), static_cast<size_t>(subtitle.SubtitleDataLength));
}
}  // namespace

// The empty string is let through before the pattern is tried, because the pattern demands three
// letters and would refuse a field the user has cleared.
bool CFileSubtitlesPresenter::LanguageAccepted(const std::string& language) {
    return language.empty() || tsm::dialogs::PatternAccepts(kLanguagePattern, language);
}

tsm::dialogs::OkResult CFileSubtitlesPresenter::LanguageRefused() {
    return tsm::dialogs::OkResult::Refused(kBadLanguage, CMsg(kLanguageHow).Text());
}

// The code page has to be reset before Populate, whose selection handler already decodes the
// preview with it. The refills after a change call Populate directly and so keep the page the user
// chose.
void CFileSubtitlesPresenter::Load(CDBItemFile* file) {
    m_CodePage = 0;
    Populate(file);
}

void CFileSubtitlesPresenter::Populate(CDBItemFile* file) {
    m_File = file;
    m_Embedded.clear();
    m_External.clear();
    m_EmbeddedSelection = m_ExternalSelection = -1;
    if (!m_File) return;
    for (const auto& stream : m_File->SubtitleStreams)
        m_Embedded.push_back({CSubtitleItemText::Embedded(*stream), stream->ID});
    if (!m_Embedded.empty()) m_EmbeddedSelection = 0;
    std::list<std::unique_ptr<CDBSubtitle>> subtitles;
    m_DB.GetSubtitles(m_File->ID, subtitles);
    for (const auto& subtitle : subtitles) m_External.push_back({CSubtitleItemText::External(*subtitle), subtitle->ID});
    if (!m_External.empty()) m_ExternalSelection = 0;
    // Both handlers run even with -1: that is how an empty list clears the fields and the preview
    // left from the file shown before.
    OnSelchangeExternal(m_ExternalSelection);
    OnSelchangeEmbedded(m_EmbeddedSelection);
}

void CFileSubtitlesPresenter::OnSelchangeEmbedded(int index) {
    // An index outside the list becomes -1, so later code may index the vector after testing only
    // for a negative value. With two entries, 0 and 1 are kept, while 2 and -1 both give -1.
    m_EmbeddedSelection = index >= 0 && index < static_cast<int>(m_Embedded.size()) ? index : -1;
    if (m_EmbeddedSelection < 0) {
        description.clear();
        streamLanguage.clear();
        return;
    }
    const long long id = m_Embedded[static_cast<size_t>(m_EmbeddedSelection)].data;
    if (id <= 0) return;
    std::unique_ptr<CDBStream> stream;
    m_DB.GetStream(id, stream);
    // A stream that is gone leaves the edits as they were.
    if (!stream) return;
    description = stream->Description;
    streamLanguage = stream->StreamLanguage;
}

void CFileSubtitlesPresenter::OnSelchangeExternal(int index) {
    m_ExternalSelection = index >= 0 && index < static_cast<int>(m_External.size()) ? index : -1;
    if (m_ExternalSelection < 0) {
        subtitleLanguage.clear();
        m_Preview.clear();
        return;
    }
    ShowTrack(m_External[static_cast<size_t>(m_ExternalSelection)].data);
}

// The page is remembered even when no track is selected, and the next one shown is decoded with
// it. The row is read from the database again because only the decoded text is kept, not the bytes
// it came from.
void CFileSubtitlesPresenter::OnSelchangeCodePage(int codePage) {
    m_CodePage = codePage;
    if (m_ExternalSelection >= 0) ShowTrack(m_External[static_cast<size_t>(m_ExternalSelection)].data);
}

void CFileSubtitlesPresenter::ShowTrack(long long subtitleID) {
    std::unique_ptr<CDBSubtitle> subtitle;
    if (subtitleID <= 0 || !m_DB.GetSubtitle(subtitleID, subtitle) || !subtitle) return;
    subtitleLanguage = subtitle->SubtitleLanguage;
    m_Preview = CSubtitleCodePage::Decode(Bytes(*subtitle), m_CodePage, DefaultCodePage());
}

bool CFileSubtitlesPresenter::ConfirmDelete(const tsm::dialogs::Ask& ask, const std::string& item) const {
    TaskDialogContent question;
    question.icon = TaskDialogContent::kQuestion;
    question.mainInstruction = CMsg(kDeleteQuestion).Text();
    question.content = item;
    question.buttons = TaskDialogContent::YesNo();
    // Without a callback the answer counts as No, so nothing is deleted unconfirmed.
    return ask && ask(question) == tsm::dialogs::kYes;
}

// Populate lists the embedded streams from the record, not from the database. After a stream row
// changes, the record therefore has to be read again before the refill, or a deleted stream would
// still be listed.
void CFileSubtitlesPresenter::RereadStreams() {
    m_File->SubtitleStreams.clear();
    m_DB.GetItemStreamsByType(m_File->ID, m_File->SubtitleStreams, kSubtitleStream);
}

tsm::dialogs::OkResult CFileSubtitlesPresenter::OnDeleteEmbedded(const tsm::dialogs::Ask& ask) {
    if (!m_File || m_EmbeddedSelection < 0) return tsm::dialogs::OkResult::Kept();
    // Taken by value, so that the text and the id stay valid while the question is open, whatever
    // happens to the list meanwhile.
    const Item item = m_Embedded[static_cast<size_t>(m_EmbeddedSelection)];
    if (!ConfirmDelete(ask, item.text)) return tsm::dialogs::OkResult::Kept();
    if (item.data > 0) {
        m_DB.DeleteStream(item.data);
        RereadStreams();
        Populate(m_File);
        m_Modified = true;
    }
    return tsm::dialogs::OkResult::Accepted();
}

tsm::dialogs::OkResult CFileSubtitlesPresenter::OnUpdateEmbedded() {
    if (!m_File || m_EmbeddedSelection < 0) return tsm::dialogs::OkResult::Kept();
    // The check comes before any write, so a refused language leaves the row untouched and the
    // user's edits in place.
    if (!LanguageAccepted(streamLanguage)) return LanguageRefused();
    const long long id = m_Embedded[static_cast<size_t>(m_EmbeddedSelection)].data;
    if (id > 0) {
        m_DB.UpdateStreamInfo(id, description, streamLanguage);
        RereadStreams();
        Populate(m_File);
        m_Modified = true;
    }
    return tsm::dialogs::OkResult::Accepted();
}

// The extraction works from the file's id and path and its result is read back from the database,
// hence the order. The file counts as modified even when the same streams come back, as nothing
// compares them with the old ones.
void CFileSubtitlesPresenter::OnReloadEmbedded() {
    if (!m_File) return;
    m_File->SubtitleStreams.clear();
    CDBFuncs::ProcessSubtitlesEmbedded(m_File->ID, m_File->Path, kDesktop);
    m_DB.GetItemStreamsByType(m_File->ID, m_File->SubtitleStreams, kSubtitleStream);
    Populate(m_File);
    m_Modified = true;
}

tsm::dialogs::OkResult CFileSubtitlesPresenter::OnDeleteExternal(const tsm::dialogs::Ask& ask) {
    if (!m_File || m_ExternalSelection < 0) return tsm::dialogs::OkResult::Kept();
    const Item item = m_External[static_cast<size_t>(m_ExternalSelection)];
    if (!ConfirmDelete(ask, item.text)) return tsm::dialogs::OkResult::Kept();
    // DeleteSubtitle is given the file's id and the track's file name instead of the row's id, so
    // the row is read first to learn that name.
    std::unique_ptr<CDBSubtitle> subtitle;
    // Only the library's rows go; the subtitle file stays on the disk.
    if (item.data > 0 && m_DB.GetSubtitle(item.data, subtitle) && subtitle) {
        m_DB.DeleteSubtitle(m_File->ID, subtitle->SubtitleFile);
        Populate(m_File);
    }
    return tsm::dialogs::OkResult::Accepted();
}

tsm::dialogs::OkResult CFileSubtitlesPresenter::OnUpdateExternal() {
    if (!m_File || m_ExternalSelection < 0) return tsm::dialogs::OkResult::Kept();
    if (!LanguageAccepted(subtitleLanguage)) return LanguageRefused();
    const long long id = m_External[static_cast<size_t>(m_ExternalSelection)].data;
    std::unique_ptr<CDBSubtitle> subtitle;
    // With code page 0 no page was chosen, and only the language is stored. With another page the
    // stored bytes are converted and written along with the language, provided the round trip
    // succeeds.
    if (id > 0 && m_CodePage != 0 && m_DB.GetSubtitle(id, subtitle) && subtitle) {
        // The text goes back only when the code page holds it byte for byte: bytes
        // the code page lacks would come back as "?" and the track be spoilt.
        const std::string stored = Bytes(*subtitle);
        std::string encoded;
        if (CSubtitleCodePage::RoundTrip(stored, m_CodePage, encoded)) {
            m_DB.UpdateSubtitle(id, subtitleLanguage, encoded.data(), static_cast<int>(encoded.size()));
        } else {
            DESKTOP_LOG(WARNING, kFileSubtitlesPresenterSource, "CDlgFilePPSubtitles::OnUpdateExternal",
                        "Subtitle text not stored again: code page %d does not hold it unchanged (%lld)", m_CodePage,
                        id);
            m_DB.UpdateSubtitle(id, subtitleLanguage, nullptr, 0);
        }
    } else if (id > 0) {
        m_DB.UpdateSubtitle(id, subtitleLanguage, nullptr, 0);
    }
    Populate(m_File);
    return tsm::dialogs::OkResult::Accepted();
}

// Unlike the embedded streams, the tracks have no list in the record to bring up to date: Populate
// queries them itself.
void CFileSubtitlesPresenter::OnReloadExternal() {
    if (!m_File) return;
    CDBFuncs::ProcessSubtitles(m_File->ID, m_File->Path, kDesktop, true);
    Populate(m_File);
}
