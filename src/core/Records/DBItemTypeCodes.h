#pragma once
// The Type and Subtype codes of the library's files and folders as the databases store
// them, for the code that reads and writes the rows itself and the code that acts on a
// row by its kind.

// Files.Type, and the Type of a file's streams.
inline constexpr int kMusic = 10, kVideo = 11, kPhoto = 12, kSubtitleStream = 14;
inline constexpr int kOnlineURL = 50, kCapturedStream = 60;
// The kinds of a rendition a transcode writes for a music, video or photo file.
inline constexpr int kTranscodedMusic = 40, kTranscodedVideo = 41, kTranscodedPhoto = 42;

// Files.Subtype: a DVD-Video title set, and an online URL that is audio only.
inline constexpr int kDvdTitle = 12, kOnlineAudio = 18;

// Folders.Type. A playlist the user fills is also the kind of the library root and of
// the three media placeholders; kPlaylistFolder is a playlist read from a file.
inline constexpr int kUserPlaylistFolder = 30;
inline constexpr int kDynamicFolder = 31, kDiskFolder = 32, kPlaylistFolder = 33;
// A container only the media server builds while browsing; no Folders row has it.
inline constexpr int kBrowseContainer = 34;

// Folders.Subtype of a kUserPlaylistFolder (0: a plain playlist or the root).
inline constexpr int kVideoPlaceholder = 1, kPhotoPlaceholder = 2, kMusicPlaceholder = 3;
// Of a kDiskFolder: added by the user (and watched), or a subfolder found on disk.
inline constexpr int kWatchedDiskFolder = 4, kDiskSubfolder = 5;
// Of a kDynamicFolder: a flat list, a tree over metadata levels, and the folders the
// tree generates (one per metadata value or parental level).
inline constexpr int kDynamicPlaylist = 6, kHierarchicalFolder = 7, kValueFolder = 8;
// Of a kPlaylistFolder: the format of its file.
inline constexpr int kXmlPlaylist = 13, kPlsPlaylist = 14, kM3uPlaylist = 15, kWplPlaylist = 16;
