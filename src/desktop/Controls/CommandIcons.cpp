/*
 * Gives a command id the matching standard icon of the widget style in use, so the pictures follow
 * the desktop's theme.
 */
#include "desktop/Controls/CommandIcons.h"

#include <QStyle>

namespace {

// Several ids share a picture, as the start commands 32784 and 32891 share the play arrow. An id
// without a case of its own gets the reload arrow, the same as 32786.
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
        default: return QStyle::SP_BrowserReload;
    }
}

}  // namespace

// The style is used without a check, so the caller must pass one that exists.
QIcon CCommandIcons::Of(unsigned commandId, const QStyle* style) { return style->standardIcon(PixmapOf(commandId)); }
