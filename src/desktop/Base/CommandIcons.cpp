/*
 * Picks one of Qt's stock pixmaps for a command id and has a widget style turn it into an icon.
 * Both public methods share the one table in OwnPixmapOf and differ in what they do for an id
 * without a picture: Own gives a null icon, Of a stand-by picture. Own uses the application's
 * style, Of the style it is handed.
 */
#include "desktop/Base/CommandIcons.h"

#include <QApplication>
#include <QStyle>
#include <optional>

#include "desktop/Base/CommandIds.h"

namespace {

// The result is optional because no enum value can stand for "no picture": 0 is itself a valid
// StandardPixmap. Pictures are not unique, so an id cannot be told from its picture: starting the
// server, playing locally, starting and resuming playback all give SP_MediaPlay.
std::optional<QStyle::StandardPixmap> OwnPixmapOf(unsigned commandId) {
    switch (commandId) {
        case CommandId::kAddDropDown:
            return QStyle::SP_FileDialogNewFolder;
        case CommandId::kProperties:
            return QStyle::SP_FileDialogDetailedView;
        case CommandId::kDelete:
            return QStyle::SP_TrashIcon;
        case CommandId::kUpdateFolder:
            return QStyle::SP_BrowserReload;
        case CommandId::kGoBack:
            return QStyle::SP_ArrowBack;
        case CommandId::kGoUp:
            return QStyle::SP_ArrowUp;
        case CommandId::kPlayLocally:
            return QStyle::SP_MediaPlay;
        case CommandId::kPlayToDropDown:
            return QStyle::SP_DriveNetIcon;
        case CommandId::kTranscode:
            return QStyle::SP_MediaSeekForward;
        case CommandId::kStartServer:
            return QStyle::SP_MediaPlay;
        case CommandId::kStopServer:
            return QStyle::SP_MediaStop;
        case CommandId::kStartPlayback:
            return QStyle::SP_MediaPlay;
        case CommandId::kStopPlayback:
            return QStyle::SP_MediaStop;
        case CommandId::kPausePlayback:
            return QStyle::SP_MediaPause;
        case CommandId::kResumePlayback:
            return QStyle::SP_MediaPlay;
        case CommandId::kMute:
            return QStyle::SP_MediaVolumeMuted;
        case CommandId::kUnmute:
            return QStyle::SP_MediaVolume;
        case CommandId::kPreviousFile:
            return QStyle::SP_MediaSkipBackward;
        case CommandId::kNextFile:
            return QStyle::SP_MediaSkipForward;
        case CommandId::kStopAllPlayback:
            return QStyle::SP_MediaStop;
        case CommandId::kRemoveFromPlaylist:
            return QStyle::SP_DialogDiscardButton;
        case CommandId::kClearPlaylist:
            return QStyle::SP_TrashIcon;
        case CommandId::kMoveUp:
            return QStyle::SP_ArrowUp;
        case CommandId::kMoveDown:
            return QStyle::SP_ArrowDown;
        case CommandId::kShufflePlaylist:
            return QStyle::SP_BrowserReload;
        case CommandId::kLoopPlayback:
            return QStyle::SP_MediaSeekForward;
        // Ids such as kServerPending or kOptions end here, and each caller chooses its own
        // fallback.
        default:
            return std::nullopt;
    }
}

}  // namespace

// QApplication::style() needs a widget application, so the cast also turns away a plain
// QCoreApplication, not just a missing instance. The CCommand constructor calls this for each
// command and may set the null icon, which simply shows no picture.
QIcon CCommandIcons::Own(unsigned commandId) {
    const std::optional<QStyle::StandardPixmap> pixmap = OwnPixmapOf(commandId);
    if (!pixmap || !qobject_cast<QApplication*>(QCoreApplication::instance())) return {};
    return QApplication::style()->standardIcon(*pixmap);
}

// The style must not be null. The fallback is also the picture of kUpdateFolder and
// kShufflePlaylist, so kServerPending looks the same as those two.
QIcon CCommandIcons::Of(unsigned commandId, const QStyle* style) {
    return style->standardIcon(OwnPixmapOf(commandId).value_or(QStyle::SP_BrowserReload));
}
