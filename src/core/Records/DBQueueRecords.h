#pragma once
// The rows of the work queues, of the devices table and the transcode requests as
// they travel between threads: one member per column in table order, except where
// a comment says otherwise. Readers fill them by column position, so the member
// lists follow the tables. Records returned by the database code belong to the
// caller.

#include <cstddef>
#include <string>

#include "core/Records/DeviceProfile.h"
#include "platform/runtime/OleDateTime.h"

class CDevice;

// The nine folder-update switches: the UpdateFolderSettings row of the
// configuration database and the Setting columns of a queued file. The record's
// default for Setting9 (2) is not what a new configuration file stores (38).
class CDBUpdateFolderSettings {
public:
    bool Setting1 = true;
    bool Setting2 = true;
    bool Setting3 = false;
    bool Setting4 = false;
    bool Setting5 = false;
    bool Setting6 = true;
    bool Setting7 = true;
    bool Setting8 = true;
    int Setting9 = 2;  // a set of bits
};

// A file waiting for, or under, analysis (ItemsToProcess).
class CDBItemToProcess {
public:
    // Status: waiting for its turn, done, or given up on (failed rows stay listed).
    static constexpr int kWaiting = 0, kProcessed = 5, kFailed = 6;

    long long ItemID = 0;
    std::string Path;
    long long ThumbnailID = 0;
    int Status = 0;
    int ItemType = 0;
    int ItemSubtype = 0;
    int FileOrigin = 0;
    long long Duration = 0;
    bool IsMaintain = false;
    CDBUpdateFolderSettings Settings;
};

// A folder being walked (ProcessingFolders), or a queued folder-tree change
// (FoldersToProcess: the title travels in Path and the change type in ActionType).
class CDBFolderToProcess {
public:
    // ProcessingFolders' ActionType: a folder just stored in the library, or a walk
    // (or playlist import) under way.
    static constexpr int kNewFolder = 1, kWalkInProgress = 3;
    // FoldersToProcess' change type: what the desktop's folder tree must redo.
    static constexpr int kFolderAdded = 1, kFolderGone = 2, kFolderChanged = 3, kGeneratedCountsChanged = 4;

    long long FolderID = 0;
    std::string Path;
    int FileCount = 0;
    int CurrentCount = 0;
    int FileOrigin = 0;
    long long ParentID = 0;
    int ActionType = 0;
};

// A file waiting for its criteria folders to be worked out (CriteriaItemsToProcess).
class CDBCriteriaItemToProcess {
public:
    long long ItemID = 0;
    int ItemType = 0;
    int Status = 0;
};

// One transcode (Transcoding), all 33 columns.
class CDBTranscoding {
public:
    long long ID = 0;
    long long FileID = 0;
    long long DeviceID = 0;
    std::string FilePath;
    std::string FileTitle;
    int FileType = 0;
    int FileSubtype = 0;
    long long FileDuration = 0;
    long long CurrentDuration = 0;
    int CurrentFps = 0;
    int CurrentBitrate = 0;
    int Origin = 0;
    tsm::OleDateTime StartTime;
    int Status = 0;
    std::string TranscodingPath;
    std::string ContainerID;
    std::string ContainerName;
    std::string VideoCodecID;
    std::string VideoCodecName;
    long long VideoStreamID = 0;
    std::string AudioCodecID;
    std::string AudioCodecName;
    long long AudioStreamID = 0;
    std::string SubtitleCodecID;
    std::string SubtitleCodecName;
    long long SubtitleStreamID = 0;
    bool IsRemuxing = false;
    bool AudioSync = false;
    bool OverwriteExisting = false;
    int AspectRatio = 0;
    bool Upscale = false;
    int FrameRate = 0;
    int DeviceSystem = 0;
};

// An online-metadata lookup as handed to the online thread (OnlineQueue without its ID).
class CDBOnlineQueueItem {
public:
    long long FileID = 0;
    int FileType = 0;
    int OnlineSource = 0;
    std::string FileTitle;
    std::string FileArtist;
    std::string FileAlbum;
    int ProcessingType = 0;
};

// One renderer's Devices row. Two members sit elsewhere than their columns:
// AltRatingEnabled after AltRatingEnd and BlockEnabled after BlockEnd (the table
// has each flag before its dates). The last member is no column: the profile the
// renderer was recognised as, owned by the device model and never freed here.
class CDBDevice {
public:
    long long ID = 0;
    std::string IPAddress;
    std::string MACAddress;
    std::string DeviceUUID;
    std::string DeviceManufacturer;
    std::string DeviceModel;
    std::string DeviceFriendlyName;
    std::string DeviceDefinition = "0";  // "0": not recognised yet
    long long ThumbnailID = 0;
    bool DeviceAccess = true;
    std::string DeviceAccessIP;
    int DeviceRegion = 0;
    int DeviceRating = 0;
    bool DeviceTranscoding = true;
    std::string TranscodingLanguage;
    int TranscodingAspectRatio = 0;
    bool TranscodingUpscale = false;
    bool DisableManufacturerExtensions = false;
    int MaximumBitrate = 0;
    int AltRating = -1;
    tsm::OleDateTime AltRatingStart;
    tsm::OleDateTime AltRatingEnd;
    bool AltRatingEnabled = false;
    int ActionsMask = 0;
    std::string SubtitlesLanguage;
    bool SubtitlesBurn = false;
    std::string SubtitlesFont = "Arial";
    int SubtitlesSize = 12;
    int SubtitlesColor = 0xFFFFFF;
    int SubtitlesEncoding = 0;
    int ImagePlaybackInterval = 8000;
    bool StaticDevice = true;
    int MaximumWidth = 0;
    int MaximumHeight = 0;
    int SubtitlesScale = 100;
    bool AutoTranscode = false;
    tsm::OleDateTime BlockStart;
    tsm::OleDateTime BlockEnd;
    bool BlockEnabled = false;
    int Advanced = 0;

    CDevice* GetDefinition() const { return m_Definition; }
    // The definition as the databases see it, without the device model.
    const CDeviceProfile* GetProfile() const { return m_Profile; }
    // Takes a CDevice: the caller, which knows the whole class, converts it to the
    // profile it derives from.
    template <class Definition>
    void SetDefinition(Definition* definition) {
        m_Definition = definition;
        m_Profile = definition;
    }
    void SetDefinition(std::nullptr_t) {
        m_Definition = nullptr;
        m_Profile = nullptr;
    }

private:
    CDevice* m_Definition = nullptr;
    const CDeviceProfile* m_Profile = nullptr;
};

// A ForcedFile row of the main database, and the format options of one transcode
// request. Member order is not the table's (bind and read by column there); the
// three flags QueueTranscode, ForceTranscode and OverwriteExisting have no column.
class CDBForcedFile {
public:
    long long FileID = 0;
    long long DeviceID = 0;
    std::string ContainerID;
    std::string VideoCodecID;
    std::string AudioCodecID;
    std::string SubtitleCodecID;
    bool IsRemuxing = false;
    bool AudioSync = false;
    long long VideoIndex = 0;
    long long AudioIndex = 0;
    long long SubtitleIndex = 0;
    bool QueueTranscode = true;      // false starts the transcode at once instead of queueing it
    bool ForceTranscode = false;     // skip a native format
    bool OverwriteExisting = false;  // copied into the Transcoding row
    int AspectRatio = 0;
    bool Upscale = false;
    int FrameRate = 0;
    int DeviceSystem = 0;
};
