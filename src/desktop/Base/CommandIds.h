#pragma once
// Every command the desktop program has, by name. The numbers are fixed: the
// string table keys each command's status text and tooltip on its id, so a
// language pack translates them under the same number, and each menu entry's
// widget is named after its id ("command32802"). Add a name here; never
// renumber one.

namespace CommandId {

// File
inline constexpr unsigned kGoBack = 32905;
inline constexpr unsigned kGoUp = 32907;
inline constexpr unsigned kFileExit = 32789;

// View
inline constexpr unsigned kRefresh = 32773;
inline constexpr unsigned kShowDescriptions = 32777;
inline constexpr unsigned kShowFolders = 32809;
inline constexpr unsigned kShowStatus = 32810;
inline constexpr unsigned kShowDevices = 32811;
inline constexpr unsigned kShowRemotePlayer = 32884;
inline constexpr unsigned kShowStatusBar = 59393;
// The placeholder the languages replace, and the range their entries take.
inline constexpr unsigned kLanguageList = 32861;
inline constexpr unsigned kFirstLanguage = 28416;
inline constexpr unsigned kLastLanguage = 28670;

// Add
inline constexpr unsigned kAddDiskFolder = 32771;
inline constexpr unsigned kAddFile = 32772;
inline constexpr unsigned kAddPlaylist = 32780;
inline constexpr unsigned kAddDynamicPlaylist = 32794;
inline constexpr unsigned kAddExternalPlaylist = 32852;
inline constexpr unsigned kAddOnlineUrl = 32860;
inline constexpr unsigned kAddCapturedStream = 32862;
inline constexpr unsigned kAddPredefinedPlaylist = 32913;

// Actions
inline constexpr unsigned kProperties = 32802;
inline constexpr unsigned kFileInformation = 32781;
inline constexpr unsigned kDelete = 32779;
inline constexpr unsigned kUpdateFolder = 32786;
inline constexpr unsigned kShuffleFolder = 32870;
inline constexpr unsigned kNoRanking = 32829;
inline constexpr unsigned kRanking1 = 32830;
inline constexpr unsigned kRanking2 = 32831;
inline constexpr unsigned kRanking3 = 32832;
inline constexpr unsigned kRanking4 = 32833;
inline constexpr unsigned kRanking5 = 32834;
inline constexpr unsigned kRanking6 = 32835;
inline constexpr unsigned kRanking7 = 32836;
inline constexpr unsigned kRanking8 = 32837;
inline constexpr unsigned kRanking9 = 32838;
inline constexpr unsigned kRanking10 = 32839;
// The parental levels 1 to 7 follow "No Rating" (kNoRating + level).
inline constexpr unsigned kNoRating = 32920;
inline constexpr unsigned kLastRating = 32927;
inline constexpr unsigned kRatingList = 32919;
inline constexpr unsigned kResetPlayCount = 32848;
inline constexpr unsigned kIncreasePlayCount = 32935;
inline constexpr unsigned kPlayLocally = 32805;
inline constexpr unsigned kTranscode = 32818;
inline constexpr unsigned kEnableBurnedInSubtitles = 32878;
inline constexpr unsigned kDisableBurnedInSubtitles = 32879;
inline constexpr unsigned kClearTranscodingQueue = 32851;
inline constexpr unsigned kReloadThumbnail = 32909;
inline constexpr unsigned kReloadMetadata = 32873;
inline constexpr unsigned kReloadSubtitles = 32874;
inline constexpr unsigned kReloadOnlineThumbnail = 32881;
inline constexpr unsigned kReloadOnlineMetadata = 32902;
inline constexpr unsigned kOpenContainingFolder = 32895;
inline constexpr unsigned kMoveToDiskFolder = 32908;
inline constexpr unsigned kCopyToDiskFolder = 32910;
inline constexpr unsigned kRenameOnDisk = 32934;
// Play To Device: the command (its entries carry their renderer's place), the
// disabled entry shown without renderers, and the ids the renderer entries show.
inline constexpr unsigned kRendererList = 32806;
inline constexpr unsigned kNoRenderer = 209;
inline constexpr unsigned kFirstRenderer = 210;
inline constexpr unsigned kLastRenderer = 240;

// The media list's sort order (its column header's menu)
inline constexpr unsigned kSortAscending = 32854;
inline constexpr unsigned kSortDescending = 32855;
inline constexpr unsigned kNoSort = 32856;

// Server
inline constexpr unsigned kStartServer = 32784;
inline constexpr unsigned kStopServer = 32785;
// The server button while the service is neither running nor stopped.
inline constexpr unsigned kServerPending = 32812;
inline constexpr unsigned kServerButton = 32808;

// Devices
inline constexpr unsigned kEditDevice = 32823;
inline constexpr unsigned kDeleteDevice = 32824;
inline constexpr unsigned kDeleteAllDevices = 32827;
inline constexpr unsigned kRefreshDevices = 32825;
inline constexpr unsigned kDeleteTranscodedFiles = 32880;

// Remote Player
inline constexpr unsigned kAddToDeviceQueue = 32867;
inline constexpr unsigned kRemoveFromPlaylist = 32885;
inline constexpr unsigned kClearPlaylist = 32886;
inline constexpr unsigned kStartPlayback = 32891;
inline constexpr unsigned kStopPlayback = 32863;
inline constexpr unsigned kPausePlayback = 32864;
inline constexpr unsigned kResumePlayback = 32865;
inline constexpr unsigned kStopAllPlayback = 32894;
inline constexpr unsigned kPreviousFile = 32893;
inline constexpr unsigned kNextFile = 32892;
inline constexpr unsigned kMute = 32882;
inline constexpr unsigned kUnmute = 32883;
inline constexpr unsigned kMoveUp = 32888;
inline constexpr unsigned kMoveDown = 32889;
inline constexpr unsigned kShufflePlaylist = 32890;
inline constexpr unsigned kLoopPlayback = 32901;
inline constexpr unsigned kRefreshRenderers = 32898;

// Tools
inline constexpr unsigned kOptions = 32787;
inline constexpr unsigned kMaintenance = 32788;
inline constexpr unsigned kResetAllPlayCounts = 32876;
inline constexpr unsigned kRemoveOrphans = 32900;
inline constexpr unsigned kUpdateAllDiskFolders = 32911;
inline constexpr unsigned kEditMetadata = 32817;
inline constexpr unsigned kPrepareFilesForDevice = 32912;
inline constexpr unsigned kToggleLogging = 32778;

// Help
inline constexpr unsigned kHelp = 32796;
inline constexpr unsigned kOnlineForum = 32797;
inline constexpr unsigned kOnlineSupport = 32798;
inline constexpr unsigned kVideoTutorials = 32897;
inline constexpr unsigned kWebSite = 32799;
inline constexpr unsigned kFacebook = 32800;
inline constexpr unsigned kCheckForUpdates = 32792;
inline constexpr unsigned kAbout = 57664;

// The tray icon's menu
inline constexpr unsigned kRestoreWindow = 32791;
inline constexpr unsigned kExitProgram = 32853;

// The Main toolbar's drop-down buttons (each opens the menu of the same id)
inline constexpr unsigned kAddDropDown = 32807;
inline constexpr unsigned kPlayToDropDown = 241;

// The picture box's context menu
inline constexpr unsigned kAddImage = 32815;
inline constexpr unsigned kRemoveImage = 32816;

// The file properties' menu buttons: the play count and last played date
inline constexpr unsigned kResetPlayed = 32869;
inline constexpr unsigned kSetPlayedToday = 32868;
inline constexpr unsigned kApplyAll = 32871;
inline constexpr unsigned kApplyAllAndSave = 32872;

}  // namespace CommandId

// The context and drop-down menus, by the ids their widgets are named after ("menu146").
namespace MenuId {

inline constexpr unsigned kListMenu = 146;
inline constexpr unsigned kTrayMenu = 154;
inline constexpr unsigned kAddMenu = CommandId::kAddDropDown;
inline constexpr unsigned kPlayToMenu = CommandId::kPlayToDropDown;
inline constexpr unsigned kPlayQueueMenu = 739;
// The folder tree's, one per folder kind.
inline constexpr unsigned kPlaylistFolderMenu = 145;
inline constexpr unsigned kDiskFolderMenu = 728;
inline constexpr unsigned kCriteriaFolderMenu = 729;

}  // namespace MenuId
