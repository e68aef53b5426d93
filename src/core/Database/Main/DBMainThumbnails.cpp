// Pictures of folders and files: stored once in Thumbnails and pointed to by a
// ThumbnailID, and the cover of a disk folder found among its files when the
// folder enters the library.
#include <unistd.h>

#include "core/Analysis/ImageHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Database/Main/ThumbnailSize.h"
#include "core/Records/DBFolderListing.h"
#include "core/Records/DBLog.h"
#include "platform/os/TempFolder.h"
#include "platform/runtime/PathUtil.h"

namespace {

// Kinds of metadata file the artwork reader knows: it answers a path only for
// the movie collection and series kinds; the others are still read.
constexpr int kMovieCollection = 2;
constexpr int kSeries = 4;
constexpr int kMovieNfo = 7;
constexpr int kShowNfo = 8;

std::string ArtworkOf(const std::string& metadataFile, int kind) {
    return metadataFile.empty() ? std::string() : CDBFuncs::GetFolderArtworkFromExternalFile(metadataFile, kind);
}

// The albumart*.jpg pictures: a "large" one over a "small" one, the words compared
// with their case; a picture with neither word does not count.
std::string AlbumArtOf(const CDBFolderListing& listing) {
    std::string large;
    std::string small;
    for (const std::string& path : listing.FindFiles("albumart*.jpg")) {
        const std::string name = path.substr(path.rfind('/') + 1);
        if (name.find("large") != std::string::npos)
            large = path;
        else if (name.find("small") != std::string::npos)
            small = path;
    }
    return large.empty() ? small : large;
}

// The picture a folder shows, in the order of precedence of its candidates. A
// cover taken from a metadata package is written to a temporary file of ours,
// named in `packageCover` for the caller to remove.
std::string FindCoverImage(const std::string& folder, std::string& packageCover) {
    const CDBFolderListing listing(folder);
    std::string image = ArtworkOf(listing.FindFile("mymovies.xml"), kMovieCollection);
    if (image.empty()) image = ArtworkOf(listing.FindFile("movie.nfo"), kMovieNfo);
    if (image.empty()) image = ArtworkOf(listing.FindFile("tvshow.nfo"), kShowNfo);
    if (image.empty()) image = ArtworkOf(listing.FindFile("series.xml"), kSeries);
    if (image.empty()) {
        const std::string metadata = listing.FindFolder("metadata");
        if (!metadata.empty()) image = ArtworkOf(CDBFolderListing(metadata).FindFirstFile("*.xml"), kSeries);
    }
    if (image.empty()) image = ArtworkOf(listing.FindFirstFile("*.xml"), kSeries);
    if (image.empty()) image = ArtworkOf(listing.FindFirstFile("*.nfo"), kMovieNfo);
    for (const char* name : {"folder.jpg", "folder.png", "movie.tbn"}) {
        if (image.empty()) image = listing.FindFile(name);
    }
    if (image.empty()) image = AlbumArtOf(listing);
    if (image.empty()) image = listing.FindFile("front.jpg");
    if (image.empty()) image = listing.FindFirstFile("*.tbn");
    if (!image.empty()) return image;

    const std::string package = listing.FindFirstFile("*.tgmd");
    if (package.empty()) return std::string();
    packageCover = tsm::os::TempFolder::CreateTempFile("tg_", "");
    if (packageCover.empty()) return std::string();
    if (CDBFuncs::ExtractZipCover(package, packageCover)) return packageCover;
    ::unlink(packageCover.c_str());
    packageCover.clear();
    return std::string();
}

}  // namespace

bool CDB::GetThumbnailImage(long long thumbnailID, std::unique_ptr<unsigned char[]>& data, unsigned& size) {
    return CDBFuncs::GetThumbnailImage(m_DB, thumbnailID, data, size);
}

long long CDB::AddThumbnailImage(const unsigned char* data, int size, int origin) {
    return CDBFuncs::AddThumbnailImage(m_DB, data, size, origin);
}

void CDB::SetItemThumbnail(long long itemID, int itemType, long long thumbnailID) {
    if (CDBFuncs::IsFolderType(itemType))
        Execute("UPDATE Folders SET ThumbnailID=?2 WHERE ID=?1", {itemID, thumbnailID});
    else if (CDBFuncs::IsFileType(itemType))
        Execute("UPDATE Files SET ThumbnailID=?2 WHERE ID=?1", {itemID, thumbnailID});
    else
        DB_LOG(SEVERE, "CDB::SetItemThumbnail", "Unknown type: %d", itemType);
}

void CDB::DeleteThumbnail(long long thumbnailID) { Execute("DELETE FROM Thumbnails WHERE ID=?1", {thumbnailID}); }

int CDB::GetFileThumbnailOrigin(long long fileID) {
    return static_cast<int>(
        QueryID("SELECT Origin FROM Thumbnails LEFT JOIN Files ON Files.ID=?1 WHERE Thumbnails.ID=Files.ThumbnailID",
                {fileID}));
}

bool CDB::FindFolderThumbnail(const std::string& path, std::unique_ptr<unsigned char[]>& data, unsigned& size) {
    data.reset();
    size = 0;
    // Only a folder on disk has covers: a relative path would search wherever the
    // program happens to run (folders that are not on disk keep other text there).
    if (path.empty() || path.front() != '/') return false;
    std::string packageCover;
    const std::string image = FindCoverImage(path, packageCover);
    if (image.empty()) return false;
    const unsigned edge = static_cast<unsigned>(GetThumbnailSizeLoaded(IsServer()));
    // A cover a metadata file names may be anything; only a regular file is opened.
    const bool made = tsm::path::IsRegularFile(image) &&
                      GetImageHelper()->GetFileThumbnail(image, edge, data, size, CImageHelper::kFormatJPEG,
                                                         CImageHelper::kThumbnailJPEGFlags);
    if (!made) DB_LOG(SEVERE, "CDB::FindFolderThumbnail", "Unable to get thumbnail from file: %s", image.c_str());
    if (!packageCover.empty()) ::unlink(packageCover.c_str());
    if (!made) {
        data.reset();
        size = 0;
    }
    return made;
}

long long CDB::AddFolderThumbnail(const std::string& path) {
    std::unique_ptr<unsigned char[]> data;
    unsigned size = 0;
    if (!FindFolderThumbnail(path, data, size) || size == 0) return 0;
    return AddThumbnailImage(data.get(), static_cast<int>(size), 0);
}
