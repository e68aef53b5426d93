#pragma once
// The DVD-Video reader: describes a VIDEO_TS folder from its navigation files
// alone (the disc's name, its title sets with their VOB sizes, titles, angles,
// chapters and cells). Built, read and destroyed within one call of its user:
// SetPath, then ReadVideoManager, and only when both succeed ReadTitleSets.

#include <memory>
#include <string>
#include <vector>

#include "core/Analysis/DVDMovie.h"
#include "core/Analysis/DVDRecords.h"

namespace CDVD {

// The title the library and the transcoder take for the whole disc.
struct MainTitle {
    const CMovie* Movie = nullptr;
    const CTitle* Title = nullptr;
    const CAngle* Angle = nullptr;
    // "VTS_nn_t.VOB", named by title set and title number.
    std::string VOBName;
    double Duration = 0.0;
};

class CDVD {
public:
    CDVD() = default;
    ~CDVD() { Reset(); }
    CDVD(const CDVD&) = delete;
    CDVD& operator=(const CDVD&) = delete;

    // Sets the folder and the name; false only when the text has no folder part.
    bool SetPath(const std::string& folder);
    // Reads "video_ts.ifo"; true when it is a video manager with a header.
    bool ReadVideoManager();
    // Replaces the movies by title sets 1 to 23 of the folder.
    void ReadTitleSets();

    std::string GetName() const { return m_Name; }
    const std::string& GetFolder() const { return m_Folder; }
    bool IsDrive() const { return m_Drive; }
    // Null when nothing went wrong.
    const MessageList* GetMessages() const { return m_Messages.empty() ? nullptr : &m_Messages; }
    const CDiscInfo* GetDiscInfo() const { return m_DiscInfo.get(); }
    const std::vector<std::unique_ptr<CMovie>>& GetMovies() const { return m_Movies; }
    // The angle with the greatest playback time, the first one on a tie.
    bool GetMainTitle(MainTitle& main) const;

    void Reset();

private:
    std::unique_ptr<CDiscInfo> m_DiscInfo;
    std::vector<std::unique_ptr<CMovie>> m_Movies;
    std::string m_Folder;
    std::string m_Name;
    MessageList m_Messages;
    bool m_Drive = false;
};

}  // namespace CDVD
