/*
 * Draws the program's stock pictures in code and looks them up by id or by name. GenericPictureID
 * maps a library item to an id, Picture turns an id into a tile drawn by Tile from the Looks
 * table, and Named turns a markup name into a small disc drawn by Small. Tiles are kept in a cache
 * behind a mutex; the discs are drawn afresh on each call.
 */
#include "desktop/Markup/ImageResources.h"

#include <QPainter>
#include <QPainterPath>
#include <map>
#include <mutex>

#include "core/Records/DBItemTypeCodes.h"

namespace {

// What Tile needs for one picture: the colour, the sign in the middle and the side in pixels. An
// empty glyph selects the folded sheet instead of a sign.
struct Look {
    QColor colour;
    QString glyph;
    int size;
};

// The generic pictures are square tiles of their kind's colour with a glyph.
const std::map<long long, Look>& Looks() {
    // Built on the first call and only read afterwards. An id that GenericPictureID returns must
    // have an entry here, or Picture gives a null image for it.
    static const std::map<long long, Look> looks = {
        {134, {QColor(90, 110, 140), QString(), 128}},                 // a file of any kind: a blank sheet
        {136, {QColor(120, 90, 150), QStringLiteral("\u2630"), 128}},  // a playlist, the root
        {138, {QColor(200, 120, 40), QStringLiteral("\u266A"), 128}},  // music placeholder
        {139, {QColor(40, 110, 190), QStringLiteral("\u25B6"), 128}},  // video placeholder
        {140, {QColor(50, 150, 80), QStringLiteral("\u25A3"), 128}},   // photo placeholder
        {141, {QColor(210, 170, 60), QStringLiteral("\u25A4"), 128}},  // disk folder
        {142, {QColor(60, 150, 160), QStringLiteral("\u2731"), 128}},  // dynamic list or tree
        {196, {QColor(150, 100, 70), QStringLiteral("\u2261"), 128}},  // external playlist
        {257, {QColor(70, 120, 200), QStringLiteral("\u25CE"), 128}},  // online address
        {175, {QColor(80, 80, 80), QStringLiteral("\u25AD"), 48}},     // a device without a picture
        {177, {QColor(215, 215, 215), QStringLiteral("\u25A1"), 80}},  // a picture box without a picture
        {183, {QColor(70, 140, 110), QStringLiteral("\u21BB"), 48}},   // the update tasks' header
        {185, {QColor(40, 110, 190), QStringLiteral("\u21C4"), 48}},   // a file to transcode without a thumbnail
        {192, {QColor(60, 120, 170), QStringLiteral("\u271A"), 48}},   // the Add Metadata header
        {193, {QColor(60, 120, 170), QStringLiteral("\u270E"), 48}},   // the Edit Metadata header
        {803, {QColor(60, 150, 160), QStringLiteral("\u2605"), 48}},   // the ready-made playlists' header
        {171, {QColor(40, 90, 160), QStringLiteral("\u25C9"), 48}},    // the program's own picture (welcome)
    };
    return looks;
}

QImage Tile(const Look& look) {
    QImage image(look.size, look.size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared before the smoothed edges are blended
    // onto it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.colour);
    // The measures follow the size: at 128 the margin is 8, the square 112 wide and its corner
    // radius 24; at 48 they are 3, 42 and 9.
    const qreal edge = look.size / 16.0;
    painter.drawRoundedRect(QRectF(edge, edge, look.size - 2 * edge, look.size - 2 * edge), 3 * edge, 3 * edge);
    if (look.glyph.isEmpty()) {
        // A sheet with a folded corner, white on the tile: says nothing of the file's kind.
        const qreal width = look.size * 0.42, height = look.size * 0.54, fold = width * 0.32;
        const qreal left = (look.size - width) / 2, top = (look.size - height) / 2, right = left + width;
        QPainterPath sheet;
        // The outline cuts off the top right corner, from right - fold on the top edge to top +
        // fold on the right edge; the triangle drawn afterwards lies on the inner side of that
        // cut, as the turned-down paper.
        sheet.moveTo(left, top);
        sheet.lineTo(right - fold, top);
        sheet.lineTo(right, top + fold);
        sheet.lineTo(right, top + height);
        sheet.lineTo(left, top + height);
        sheet.closeSubpath();
        painter.setBrush(Qt::white);
        painter.drawPath(sheet);
        QPainterPath corner;
        corner.moveTo(right - fold, top);
        corner.lineTo(right - fold, top + fold);
        corner.lineTo(right, top + fold);
        corner.closeSubpath();
        painter.setBrush(look.colour.lighter(160));
        painter.drawPath(corner);
        return image;
    }
    // The pen was switched off for the shapes and text is drawn with the pen, so without this no
    // glyph would show.
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(look.size / 2);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, look.size, look.size), Qt::AlignCenter, look.glyph);
    return image;
}

// The 16-pixel pictures of the status texts: a coloured disc with a sign.
QImage Small(const QColor& colour, QChar sign) {
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(1, 1, 14, 14));
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(10);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString(sign));
    return image;
}

}  // namespace

// An unknown kind falls back to the blank sheet, an unknown subtype of a playlist folder to the
// plain playlist picture. The subtype matters for that kind alone.
long long CImageResources::GenericPictureID(int kind, int subtype) {
    switch (kind) {
        case kUserPlaylistFolder:
            return subtype == kVideoPlaceholder   ? 139
                   : subtype == kPhotoPlaceholder ? 140
                   : subtype == kMusicPlaceholder ? 138
                                                  : 136;
        case kDynamicFolder:
            return 142;
        case kDiskFolder:
            return 141;
        case kPlaylistFolder:
            return 196;
        case kOnlineURL:
            return 257;
        default:
            return 134;
    }
}

QImage CImageResources::Picture(long long id, int size) {
    static std::mutex lock;
    static std::map<long long, QImage> drawn;
    QImage image;
    {
        // Guards both the search and the drawing, so two threads neither draw one id twice nor
        // change the map together. Copying the QImage out only shares its pixels, and the scaling
        // is done after the lock is released.
        std::lock_guard<std::mutex> guard(lock);
        auto found = drawn.find(id);
        if (found == drawn.end()) {
            const auto look = Looks().find(id);
            if (look == Looks().end()) return {};
            found = drawn.emplace(id, Tile(look->second)).first;
        }
        image = found->second;
    }
    // Pictures are only made smaller: a 128 tile asked for at 32 is scaled, a 48 one asked for at
    // 100 comes back at 48.
    if (size > 0 && (image.width() > size || image.height() > size))
        image = image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QImage CImageResources::Named(const QString& name) {
    // The table's keys are in capitals, while QUrl lower-cases the host part that a markup name
    // may arrive in, so the case has to be levelled here.
    const QString key = name.toUpper();
    static const std::map<QString, std::pair<QColor, QChar>> signs = {
        {QStringLiteral("IDB_PNG_CANCEL_16"), {QColor(190, 50, 50), QChar(0x2715)}},
        {QStringLiteral("IDB_PNG_STOP_16"), {QColor(190, 50, 50), QChar(0x25A0)}},
        {QStringLiteral("IDB_PNG_DELETE_16"), {QColor(120, 120, 120), QChar(0x2212)}},
        {QStringLiteral("IDB_PNG_CHECK_16"), {QColor(40, 150, 60), QChar(0x25B6)}},
        {QStringLiteral("IDB_PNG_PAUSE_16"), {QColor(40, 90, 180), QChar(0x2016)}},
        {QStringLiteral("IDB_PNG_VIDEO_16"), {QColor(40, 110, 190), QChar(0x25B6)}},
        {QStringLiteral("IDB_PNG_MUSIC_16"), {QColor(200, 120, 40), QChar(0x266A)}},
        {QStringLiteral("IDB_PNG_PHOTO_16"), {QColor(50, 150, 80), QChar(0x25A3)}},
    };
    const auto found = signs.find(key);
    return found == signs.end() ? QImage() : Small(found->second.first, found->second.second);
}
