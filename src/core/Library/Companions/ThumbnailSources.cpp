/*
 * Finds a picture for a library file and turns it into thumbnail bytes through the image helper.
 * GetFileThumbnail uses the photo itself or a temporary picture from the ffmpeg program, while
 * GetThumbnailExternal uses the cover image FindCover picks. For a DVD folder, GetPathForThumbnail
 * first works out the VOB file and position to cut from, which a caller can then pass to
 * GetFileThumbnail. Names are looked up through folder listings, so the paths returned are those
 * found on the disk.
 */
#include "core/Library/Companions/ThumbnailSources.h"

#include <cstdio>

#include "core/Analysis/DVD.h"
#include "core/Analysis/FFmpegHelper.h"
#include "core/Analysis/ImageHelper.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Database/Main/ThumbnailSize.h"
#include "core/Library/Intake/IntakeSteps.h"
#include "core/Library/Intake/LibraryLog.h"
#include "core/Records/DBItemTypeCodes.h"
#include "platform/runtime/PathUtil.h"
#include "platform/runtime/StringUtil.h"

namespace {

constexpr int kDvdFolder = 12;
constexpr int kDvdIfo = 32;

using Listing = CCompanionListing;

bool MakeThumbnail(CDB* db, const std::string& source, CThumbnailBytes& thumbnail) {
    const unsigned size = static_cast<unsigned>(g_nThumbnailSize.load());
    return db->GetImageHelper()->GetFileThumbnail(source, size, thumbnail.data, thumbnail.length,
                                                  CImageHelper::kFormatJPEG, CImageHelper::kThumbnailJPEGFlags);
}

// The first of the names present in the listing.
std::string FirstOf(const std::string& folder, const Listing& listing, std::initializer_list<std::string> names) {
    // The order of the names decides, not that of the folder: an earlier name wins wherever it is
    // listed.
    for (const std::string& name : names) {
        std::string path = CDBFuncs::FindCompanionFile(folder, listing, name);
        if (!path.empty()) return path;
    }
    return "";
}

// A music folder's own covers: "AlbumArt…Large.jpg" over "…Small.jpg", then
// "front.jpg", then the "covers" folder's front over its CD picture.
std::string FindMusicCover(const std::string& folder, const Listing& listing) {
    // A "large" picture returns at once, while a "small" one is only remembered in case a large
    // one follows. Names with neither word are passed over.
    std::string small;
    for (const std::string& path : CDBFuncs::MatchCompanionFiles(folder, listing, "albumart", ".jpg")) {
        std::string name = path;
        tsm::path::StripPath(name);
        name = tsm::str::ToLowerAscii(name);
        if (name.find("large") != std::string::npos) return path;
        if (name.find("small") != std::string::npos) small = path;
    }
    if (!small.empty()) return small;
    std::string front = CDBFuncs::FindCompanionFile(folder, listing, "front.jpg");
    if (!front.empty()) return front;
    const std::string covers = CDBFuncs::FindCompanionFolder(folder, listing, "covers");
    if (covers.empty()) return "";
    // Matched anywhere in the lowercased name, so "Album-Front.jpg" counts as a front. A CD
    // picture is held back until the whole folder has been searched for one.
    std::string disc;
    for (const std::string& path :
         CDBFuncs::MatchCompanionFiles(covers, CDBFuncs::ListCompanionFolder(covers), "", ".jpg")) {
        std::string name = path;
        tsm::path::StripPath(name);
        name = tsm::str::ToLowerAscii(name);
        if (name.find("front.jpg") != std::string::npos) return path;
        if (name.find("cd.jpg") != std::string::npos) disc = path;
    }
    return disc;
}

}  // namespace

bool CThumbnailSources::GetFileThumbnail(const std::string& path, int kind, long long duration,
                                         CThumbnailBytes& thumbnail, int position, int streamIndex, bool blank) {
    static const char* const kMethod = "CThreadProcessFile::GetFileThumbnail";
    CDB* db = CDB::GetDB(m_ServerFlag);
    std::string source;
    bool temporary = false;
    if (kind == kPhoto) {
        source = path;
    } else if (kind == kVideo || kind == kMusic) {
        uint16_t size = static_cast<uint16_t>(g_nThumbnailSize.load());
        uint16_t width = size, height = size;
        source =
            db->GetFFmpegHelper()->CreateThumbnail(path, kind, duration, &width, &height, position, streamIndex, blank);
        // Marks the source as a file made for this call. A photo's source is the user's own file
        // and must never get this mark, since the marked file is deleted below.
        temporary = !source.empty();
    } else {
        LIB_LOG(SEVERE, kMethod, "Unknown file type: %d", kind);
        return false;
    }
    bool made = false;
    if (!source.empty()) {
        made = MakeThumbnail(db, source, thumbnail);
        if (!made) LIB_LOG(SEVERE, kMethod, "Unable to get thumbnail from file: %s", source.c_str());
    }
    // Removed whether or not the thumbnail could be made, so failed attempts leave no pictures
    // behind.
    if (temporary) std::remove(source.c_str());
    return made;
}

// Goes from the item's recorded IFO file to a title set, then walks the disc's structure for the
// title and position, and last looks for the matching VOB file in the same folder.
std::string CThumbnailSources::GetPathForThumbnail(long long itemID, int subtype, int& position) {
    static const char* const kMethod = "CThreadProcessFile::GetPathForThumbnail";
    if (subtype != kDvdFolder) return "";
    std::string ifo;
    CDB::GetDB(m_ServerFlag)->GetExternalFile(itemID, kDvdIfo, ifo);
    if (ifo.empty()) {
        LIB_LOG(SEVERE, kMethod, "External file not found for: %lld (%d)", itemID, subtype);
        return "";
    }
    std::string name = ifo;
    tsm::path::StripPath(name);
    // "VTS_02_0.IFO" gives 2, the two digits after the four-character prefix. "VIDEO_TS.IFO"
    // leaves 0, which accepts every title set.
    int requested = 0;
    if (!tsm::str::EqualsNoCase(name, "VIDEO_TS.IFO") && tsm::str::StartsWithNoCase(name, "VTS_"))
        std::sscanf(name.c_str() + 4, "%2d", &requested);
    std::string folder = ifo;
    tsm::path::RemoveFileSpec(folder);

    int titleSet = 0, title = 0;
    CDVD::CDVD dvd;
    if (dvd.SetPath(folder) && dvd.ReadVideoManager()) {
        dvd.ReadTitleSets();
        for (const auto& movie : dvd.GetMovies()) {
            if (requested > 0 && movie->GetTitleSetNumber() != requested) continue;
            for (const CDVD::CTitle& current : movie->Titles) {
                for (const CDVD::CAngle& angle : current.Angles) {
                    // Each angle walked overwrites title set, title and position together, so the
                    // three belong to the same angle: the last one walked.
                    titleSet = movie->GetTitleSetNumber();
                    title = current.Number;
                    std::vector<double> chapters;
                    for (const CDVD::CChapter& chapter : angle.Chapters) chapters.push_back(chapter.Totals.Duration);
                    position = PositionInAngle(chapters);
                }
            }
        }
    }
    // Still 0 when the disc could not be read or no angle matched; position is then as the caller
    // gave it.
    if (titleSet < 1) return "";
    // Title set 2 with title 1 gives "VTS_02_1.VOB".
    const std::string vob = tsm::str::Format("VTS_%02d_%d.VOB", titleSet, title);
    std::string path = CDBFuncs::FindCompanionFile(folder, CDBFuncs::ListCompanionFolder(folder), vob);
    if (path.empty()) {
        path = folder;
        tsm::path::Append(path, vob);
        LIB_LOG(SEVERE, kMethod, "Video file missing: %s", path.c_str());
        return "";
    }
    return path;
}

// Chapters of 10, 30 and 50 seconds give 25: the first sets 9, the second changes nothing and the
// third returns half its length. With only 10 and 30 the result is 9, and an empty list gives 15.
// Fractions are cut off, so 45 gives 22.
int CThumbnailSources::PositionInAngle(const std::vector<double>& chapterSeconds) {
    int position = 15;
    for (const double length : chapterSeconds) {
        if (length > 40) return static_cast<int>(length / 2);
        if (length < 15) position = static_cast<int>(length - 1);
    }
    return position;
}

std::string CThumbnailSources::FindCover(const std::string& path, int kind) {
    std::string folder = path;
    tsm::path::RemoveFileSpec(folder);
    std::string baseName = path;
    tsm::path::StripPath(baseName);
    tsm::path::RemoveExtension(baseName);
    // Read once and used for each search of this folder below.
    const Listing listing = CDBFuncs::ListCompanionFolder(folder);

    std::string cover;
    if (kind == kMusic) cover = FindMusicCover(folder, listing);
    if (cover.empty()) cover = FirstOf(folder, listing, {baseName + ".jpg", baseName + ".png"});
    if (cover.empty()) {
        // The artwork folder is searched only for the file's own name; an empty path skips it.
        const std::string artwork = CDBConfig::GetDB(m_ServerFlag, false)->GetPathToArtwork();
        if (!artwork.empty())
            cover = FirstOf(artwork, CDBFuncs::ListCompanionFolder(artwork), {baseName + ".jpg", baseName + ".png"});
    }
    // Names shared by the whole folder come last, so a picture named after the file wins, even one
    // from the artwork folder.
    if (cover.empty()) cover = FirstOf(folder, listing, {"folder.jpg", "folder.png", "cover.jpg", "cover.png"});
    return cover;
}

bool CThumbnailSources::GetThumbnailExternal(const std::string& path, int kind, CThumbnailBytes& thumbnail) {
    const std::string cover = FindCover(path, kind);
    if (cover.empty()) return false;
    // An unreadable cover empties the thumbnail, so no partial bytes remain, yet the result is
    // still true. A caller that needs a picture must check the bytes as well.
    if (!MakeThumbnail(CDB::GetDB(m_ServerFlag), cover, thumbnail)) thumbnail = CThumbnailBytes();
    return true;
}
