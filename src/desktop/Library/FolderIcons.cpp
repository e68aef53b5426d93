/*
 * Maps a folder record to an icon index and draws the icon for that index. GetFolderImage looks at
 * the top level first, then at a picture of the folder's own, then at type and subtype; Icon
 * paints the index on first request and keeps it in a static array.
 */
#include "desktop/Library/FolderIcons.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <array>

#include "core/Records/DBItemFolder.h"
#include "core/Records/DBItemTypeCodes.h"

int CFolderIcons::GetFolderImage(const CDBItemFolder& folder, bool topLevel) {
    if (topLevel) return 0;
    // With a picture of its own only the type counts: a video placeholder gets 7 here, not 4.
    if (folder.ThumbnailID > 0) {
        switch (folder.Type) {
            case kDynamicFolder:
                return 8;
            case kDiskFolder:
                return 9;
            case kPlaylistFolder:
                return 11;
            default:
                return 7;
        }
    }
    switch (folder.Type) {
        case kDynamicFolder:
            return 2;
        case kDiskFolder:
            return 3;
        case kPlaylistFolder:
            return 10;
        default:
            break;
    }
    // Reached only by types without an icon of their own. A plain folder with ParentID 5 gets 1,
    // one with ParentID 0 or -1 gets 0.
    switch (folder.Subtype) {
        case kVideoPlaceholder:
            return 4;
        case kPhotoPlaceholder:
            return 5;
        case kMusicPlaceholder:
            return 6;
        default:
            return folder.ParentID >= 1 ? 1 : 0;
    }
}

QIcon CFolderIcons::Icon(int index) {
    // Our own artwork: the style's folder and file pictures with a colour mark per
    // kind, made once. Folders with a picture of their own carry a white dot.
    static std::array<QIcon, kCount> icons;
    if (index < 0 || index >= kCount) return {};
    if (!icons[static_cast<size_t>(index)].isNull()) return icons[static_cast<size_t>(index)];
    static const QColor marks[kCount] = {"#3060c0", "#c0a030", "#8040c0", "#30a040", "#c03030", "#30a0c0", "#c06030",
                                         "#c0a030", "#8040c0", "#30a040", "#606060", "#606060", "#000000", "#000000"};
    QStyle* style = QApplication::style();
    const bool home = index == 0;
    QPixmap pixmap = style->standardIcon(home ? QStyle::SP_DirHomeIcon : QStyle::SP_DirIcon).pixmap(16, 16);
    // QPainter cannot paint on a null pixmap, so a transparent one stands in.
    if (pixmap.isNull()) {
        pixmap = QPixmap(16, 16);
        pixmap.fill(Qt::transparent);
    }
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(marks[index]);
    painter.drawEllipse(QRectF(9, 9, 6, 6));
    // These are the four indexes GetFolderImage returns for folders with a ThumbnailID above 0.
    if ((index >= 7 && index <= 9) || index == 11) {
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(11, 11, 2, 2));
    }
    painter.end();
    icons[static_cast<size_t>(index)] = QIcon(pixmap);
    return icons[static_cast<size_t>(index)];
}
