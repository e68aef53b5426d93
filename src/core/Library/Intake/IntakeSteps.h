#pragma once
// The steps of library intake that other parts of the library bring: metadata
// files beside a media file, its subtitles, its thumbnails, the import of playlist
// files and the automatic transcodes of new files. The threads here call them
// through this one interface; each step does nothing until a part fills it in.

#include <memory>
#include <string>

class CDBItemFile;
class CDBUpdateFolderSettings;
class CDBCriteriaQueue;
class CThreadProcessFiles;
class CThreadProcessFolders;
class CThreadWatchMutex;
class CThreadTranscoders;
class CDevices;

// A running playlist import as the file queue sees it: found by its folder, asked
// to stop, waited for.
class CPlaylistImportThread {
public:
    virtual ~CPlaylistImportThread() = default;
    virtual long long GetFolderID() const = 0;
    virtual void SetQuit() = 0;
    // True when the import ended within the time.
    virtual bool WaitDone(int timeoutMs) = 0;
};

// The thumbnail bytes of one file: owned, with their length.
struct CThumbnailBytes {
    std::unique_ptr<unsigned char[]> data;
    unsigned length = 0;
};

class CIntakeSteps {
public:
    virtual ~CIntakeSteps() = default;

    // Values from metadata files lying beside the media file, into the record.
    virtual void GetMetadataExternal(const std::string& /*path*/, CDBItemFile* /*record*/) {}
    // Subtitle files beside the media file (with `subtitles`) and its ".mta" link.
    virtual void ProcessExternalFiles(long long /*itemID*/, const std::string& /*path*/, int /*kind*/,
                                      bool /*subtitles*/) {}
    // Starts the thread that extracts the embedded subtitle streams; false when it
    // did not start.
    virtual bool StartEmbeddedSubtitles(bool /*serverFlag*/, long long /*itemID*/, const std::string& /*path*/) {
        return true;
    }

    // A picture made from the media file itself (a frame, a picture stream, the
    // embedded cover) for the item a worker processes; position in seconds or -1,
    // stream index or -1.
    virtual bool GetFileThumbnail(long long /*itemID*/, const std::string& /*path*/, int /*kind*/,
                                  long long /*duration*/, CThumbnailBytes& /*thumbnail*/, int /*position*/,
                                  int /*streamIndex*/, bool /*blank*/) {
        return false;
    }
    // The file a DVD folder's thumbnail is taken from, and at which position; "" for none.
    virtual std::string GetPathForThumbnail(long long /*itemID*/, int /*subtype*/, int& /*position*/) { return ""; }
    // A cover image file beside the media file; true when one was found.
    virtual bool GetThumbnailExternal(const std::string& /*path*/, int /*kind*/, CThumbnailBytes& /*thumbnail*/) {
        return false;
    }

    // Starts the import of a playlist file found by a folder walk or due for an
    // update (a thread of its own that enters the file queue's playlist list while
    // it runs).
    virtual void StartPlaylistImport(const std::string& path, long long folderID, bool serverFlag,
                                     CThreadProcessFiles* files, CThreadProcessFolders* folders,
                                     CDBCriteriaQueue* criteria, CThreadWatchMutex* watcher, bool maintenance,
                                     const CDBUpdateFolderSettings& settings, int codePage);

    // A worker asked to stop: the tools the steps run for that item (the ffmpeg
    // program) are ended, so that a stop does not wait for a long conversion.
    virtual void StopTools(long long /*itemID*/) {}

    // The transcodes that devices with automatic transcoding want of a new file.
    virtual void StartAutoTranscodes(bool /*serverFlag*/, long long /*itemID*/, CThreadTranscoders* /*transcoders*/,
                                     CDevices* /*devices*/) {}

    // The steps that do nothing.
    static CIntakeSteps* None();
};
