#pragma once
// The Subtitles page of a video's properties without widgets: the subtitle streams
// inside the file (delete one, change its description and language, extract them
// again) and the subtitle tracks the library holds for it (delete one, change its
// language, search the disk again), with the selected track's text read in a
// chosen code page. Every change is stored at once; a change of the streams also
// replaces the record's stream list and counts as a change of the file.
#include <string>
#include <vector>

#include "desktop/Dialogs/OkResult.h"

class CDB;
class CDBItemFile;

class CFileSubtitlesPresenter {
public:
    static constexpr const char* kLanguagePattern = "[a-z]{3}";

    struct Item {
        std::string text;
        long long data = 0;  // FileStreams.ID or Subtitles.ID
    };

    explicit CFileSubtitlesPresenter(CDB& db) : m_DB(db) {}

    // The page as the sheet builds it anew: the preview back on the default code
    // page, both groups filled.
    void Load(CDBItemFile* file);
    // Fills both groups from the record and the library.
    void Populate(CDBItemFile* file);
    // Another file is shown: the changes counted so far belong to the one before.
    void OnFileShown() { m_Modified = false; }
    bool IsModified() const { return m_Modified; }
    // Empty, or three lower-case letters.
    static bool LanguageAccepted(const std::string& language);

    // Embedded streams.
    const std::vector<Item>& Embedded() const { return m_Embedded; }
    int EmbeddedSelection() const { return m_EmbeddedSelection; }
    bool EmbeddedEnabled() const { return !m_Embedded.empty(); }
    bool EmbeddedButtonsEnabled() const { return m_EmbeddedSelection >= 0; }
    void OnSelchangeEmbedded(int index);
    tsm::dialogs::OkResult OnDeleteEmbedded(const tsm::dialogs::Ask& ask);
    tsm::dialogs::OkResult OnUpdateEmbedded();
    void OnReloadEmbedded();
    std::string description, streamLanguage;

    // Subtitle tracks.
    const std::vector<Item>& External() const { return m_External; }
    int ExternalSelection() const { return m_ExternalSelection; }
    bool ExternalEnabled() const { return !m_External.empty(); }
    bool ExternalButtonsEnabled() const { return m_ExternalSelection >= 0; }
    void OnSelchangeExternal(int index);
    // The preview's code page (0: the library's default).
    int CodePage() const { return m_CodePage; }
    void OnSelchangeCodePage(int codePage);
    const std::string& Preview() const { return m_Preview; }
    tsm::dialogs::OkResult OnDeleteExternal(const tsm::dialogs::Ask& ask);
    tsm::dialogs::OkResult OnUpdateExternal();
    void OnReloadExternal();
    std::string subtitleLanguage;

private:
    static tsm::dialogs::OkResult LanguageRefused();
    bool ConfirmDelete(const tsm::dialogs::Ask& ask, const std::string& item) const;
    void ShowTrack(long long subtitleID);
    void RereadStreams();

    CDB& m_DB;
    CDBItemFile* m_File = nullptr;
    std::vector<Item> m_Embedded, m_External;
    int m_EmbeddedSelection = -1, m_ExternalSelection = -1;
    int m_CodePage = 0;
    std::string m_Preview;
    bool m_Modified = false;
};
