/*
 * Maps a command id to one of Qt's standard pixmaps and lets the given style draw it, so the
 * pictures follow the desktop's look and no image files are needed. The style pointer is
 * dereferenced unchecked and must not be null.
 */
#include "desktop/Widgets/CommandIcons.h"

#include <QStyle>

namespace {

// Ids may share a picture: 32805, 32784, 32891 and 32865 all give SP_MediaPlay, so the picture
// alone does not identify a command.
QStyle::StandardPixmap PixmapOf(unsigned commandId) {
    switch (commandId) {
        case 32807: return QStyle::SP_FileDialogNewFolder;
        case 32802: return QStyle::SP_FileDialogDetailedView;
        case 32779: return QStyle::SP_TrashIcon;
        case 32786: return QStyle::SP_BrowserReload;
        case 32905: return QStyle::SP_ArrowBack;
        case 32907: return QStyle::SP_ArrowUp;
        case 32805: return QStyle::SP_MediaPlay;
        case 241: return QStyle::SP_DriveNetIcon;
        case 32818: return QStyle::SP_MediaSeekForward;
        case 32784: return QStyle::SP_MediaPlay;
        case 32785: return QStyle::SP_MediaStop;
        case 32891: return QStyle::SP_MediaPlay;
        case 32863: return QStyle::SP_MediaStop;
        case 32864: return QStyle::SP_MediaPause;
        case 32865: return QStyle::SP_MediaPlay;
        case 32882: return QStyle::SP_MediaVolumeMuted;
        case 32883: return QStyle::SP_MediaVolume;
        case 32893: return QStyle::SP_MediaSkipBackward;
        case 32892: return QStyle::SP_MediaSkipForward;
        case 32894: return QStyle::SP_MediaStop;
        case 32885: return QStyle::SP_DialogDiscardButton;
        case 32886: return QStyle::SP_TrashIcon;
        case 32888: return QStyle::SP_ArrowUp;
        case 32889: return QStyle::SP_ArrowDown;
        case 32890: return QStyle::SP_BrowserReload;
        case 32901: return QStyle::SP_MediaSeekForward;
        // Keeps the lookup total: an id without a case, 0 included, gets the same reload picture
        // as 32786 and 32890.
        default: return QStyle::SP_BrowserReload;
    }
}

}  // namespace

QIcon CCommandIcons::Of(unsigned commandId, const QStyle* style) { return style->standardIcon(PixmapOf(commandId)); }
