/*
 * Turns a folder path into a description of the DVD in it. SetPath settles the folder and the
 * disc's name, ReadVideoManager takes the disc-wide facts from the manager's IFO file, and
 * ReadTitleSets builds one CMovie per title set that has VOB files. GetMainTitle chooses among
 * those movies, so it finds nothing before ReadTitleSets has run. Problems met on the way collect
 * in m_Messages, whose address the readers made here receive.
 */
#include "core/Analysis/DVD.h"

#include "core/Analysis/DVDFiles.h"
#include "core/Analysis/IFO.h"
#include "platform/runtime/StringUtil.h"

namespace CDVD {

namespace {

// The last component of a path without a trailing '/'; "" for the root.
std::string LastComponent(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

bool CDVD::SetPath(const std::string& folder) {
    std::string text = folder;
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    m_Drive = false;
    m_Folder = folder;

    // A mount point stands for a drive's root: its VIDEO_TS folder is meant, and
    // the disc is named by the mount point's own name (its label when mounted by udisks).
    if (!text.empty() && text[0] == '/' && IsMountPoint(text)) {
        // "/media/FILM" gives the folder "/media/FILM/VIDEO_TS" and the name "FILM"; the root is a
        // case of its own because appending to it would double the slash.
        m_Folder = text == "/" ? "/VIDEO_TS" : text + "/VIDEO_TS";
        m_Name = LastComponent(text);
        m_Drive = true;
        return true;
    }
    const size_t slash = text.rfind('/');
    if (slash == std::string::npos) {
        m_Name = "Movie";
        return false;
    }
    // For "/media/FILM/VIDEO_TS" this is "/media/FILM"; when that is a mount point, the disc takes
    // its name and the folder stays as given.
    const std::string remainder = slash == 0 ? "/" : text.substr(0, slash);
    if (IsMountPoint(remainder)) {
        m_Name = LastComponent(remainder);
        m_Drive = true;
        return true;
    }
    m_Name = LastComponent(text);
    if (tsm::str::EqualsNoCase(m_Name, "VIDEO_TS")) m_Name = LastComponent(remainder);
    return true;
}

bool CDVD::ReadVideoManager() {
    const CFolderListing listing(m_Folder);
    std::string path = listing.Find("video_ts.ifo");
    if (path.empty()) path = listing.Folder() + "video_ts.ifo";
    // CIFO::Read needs a movie to fill; this one is dropped on return and only the CDiscInfo is
    // kept.
    CMovie scratch(&m_Messages);
    CIFO ifo(&m_Messages);
    ifo.Read(path, &scratch);
    CDiscInfo info;
    if (!ifo.GetDiscInfo(info)) {
        m_DiscInfo.reset();
        return false;
    }
    m_DiscInfo = std::make_unique<CDiscInfo>(info);
    return true;
}

void CDVD::ReadTitleSets() {
    m_Movies.clear();
    const CFolderListing listing(m_Folder);
    // Title sets 24 and above are never read.
    for (int number = 1; number <= 23; ++number) {
        // A gap in the numbering does not end the search, and a title set with an IFO file but no
        // VOB is passed over.
        if (!listing.Any(tsm::str::Format("vts_%02d_", number), ".vob")) continue;
        auto movie = std::make_unique<CMovie>(&m_Messages);
        movie->Read(listing, number);
        for (CTitle& title : movie->Titles) title.ComputeTotals();
        m_Movies.push_back(std::move(movie));
    }
}

bool CDVD::GetMainTitle(MainTitle& main) const {
    main = MainTitle();
    for (const auto& movie : m_Movies) {
        for (const CTitle& title : movie->Titles) {
            for (const CAngle& angle : title.Angles) {
                // The first angle is taken whatever its time, even 0, and later ones must be
                // strictly longer. The pointers lead into m_Movies, so they hold only until the
                // next ReadTitleSets or Reset.
                if (main.Angle && angle.PlaybackTime <= main.Angle->PlaybackTime) continue;
                main.Movie = movie.get();
                main.Title = &title;
                main.Angle = &angle;
            }
        }
    }
    if (!main.Angle) return false;
    main.VOBName = tsm::str::Format("VTS_%02d_%d.VOB", main.Movie->GetTitleSetNumber(), main.Title->GetVOBNumber());
    main.Duration = main.Angle->PlaybackTime;
    return true;
}

void CDVD::Reset() {
    m_Messages.clear();
    m_Movies.clear();
    m_DiscInfo.reset();
}

}  // namespace CDVD
