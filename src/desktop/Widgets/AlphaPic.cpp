/*
 * Keeps a picture in two forms: the encoded bytes, which callers read back, and a decoded image,
 * which is painted. Both SetPicture overloads and OnAddImage fill the bytes and then call Decode,
 * which renews the image and the hash together. OnRemoveImage empties all three. Painting may
 * shrink the decoded image but never touches the bytes or the hash.
 */
#include "desktop/Widgets/AlphaPic.h"

#include <QBuffer>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <memory>

#include "core/Analysis/ImageHelper.h"
#include "core/Database/Main/DBFuncs.h"
#include "desktop/Base/DesktopLog.h"
#include "desktop/Base/MenuResources.h"
#include "desktop/Base/Msg.h"
#include "desktop/Base/MsgText.h"
#include "desktop/Markup/ImageResources.h"
#include "desktop/Widgets/DialogService.h"

namespace {

constexpr const char* kAlphaPicSource = "AlphaPic";
constexpr int kEmptyPictureSize = 80;
const QColor kHintColour(0x18, 0x18, 0x18);

using tsm::desktop::Text;

}  // namespace

CAlphaPic::CAlphaPic(QWidget* parent) : QWidget(parent) {
    m_CaptionFont.setFamily("Arial");
    m_CaptionFont.setPixelSize(10);
    m_CaptionFont.setStyleStrategy(QFont::PreferAntialias);
}

void CAlphaPic::SetReadOnly(bool readOnly) {
    m_ReadOnly = readOnly;
    if (readOnly)
        unsetCursor();
    else
        setCursor(Qt::PointingHandCursor);
    // The repaint is needed because the hint over an empty box is drawn only when the box is
    // editable.
    update();
}

bool CAlphaPic::Decode(const char* operation) {
    // Decoding into a local image leaves the shown one untouched if the bytes turn out to be no
    // picture.
    QImage decoded;
    if (m_Bytes.empty() || !decoded.loadFromData(m_Bytes.data(), static_cast<int>(m_Bytes.size()))) {
        DESKTOP_LOG(SEVERE, kAlphaPicSource, operation, "Unable to load image!");
        return false;
    }
    m_Image = decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The hash covers the encoded bytes, not the pixels: the same picture encoded differently gets
    // another hash.
    m_Hash = CDBFuncs::HashThumbnail(m_Bytes.data(), m_Bytes.size());
    return true;
}

void CAlphaPic::SetPicture(const unsigned char* data, size_t length) {
    m_Resource = false;
    // Holding no bytes while an old picture stays on screen would let OK store
    // "no picture" behind the user's back: no bytes clear the box.
    if (!data || length == 0 || length > static_cast<size_t>(INT32_MAX)) {
        OnRemoveImage();
        return;
    }
    // Unlike the clearing branch above, setting bytes emits no PictureChanged.
    m_Bytes.assign(data, data + length);
    Decode("CAlphaPic::SetPicture");
    update();
}

void CAlphaPic::SetPicture(unsigned resourceId, int edge) {
    m_ResourceId = resourceId;
    m_ResourceSize = edge;
    m_Bytes.clear();
    const QImage picture = CImageResources::Picture(resourceId, edge);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // The program's picture is encoded as PNG so that the data, size and hash getters work for it
    // as for any other picture.
    if (!picture.isNull() && picture.save(&buffer, "PNG")) {
        const QByteArray& png = buffer.data();
        m_Bytes.assign(png.begin(), png.end());
    }
    Decode("CAlphaPic::SetPicture");
    m_Resource = true;
    update();
}

void CAlphaPic::OnRemoveImage() {
    m_Bytes.clear();
    // Zero is also the hash of a box that never held a picture.
    m_Hash = 0;
    m_Image = QImage();
    update();
    emit PictureChanged();
}

QString CAlphaPic::FileFilter() {
    QString patterns = QString::fromStdString(CDBFuncs::s_ImageExtensions);
    // Puts a star before each extension: ".jpg;.png" would become "*.jpg;*.png". The patterns are
    // passed twice because the text shows them once in the description and once as the filter
    // itself.
    patterns.replace(".", "*.");
    std::string filter;
    CMsg::FormatChecked(CMsg(280).Text(), {patterns.toStdString(), patterns.toStdString()}, filter);
    // The text is "description (patterns)|patterns||"; the file dialog takes the
    // description with its patterns in brackets, separated by blanks.
    return QString::fromStdString(filter).section('|', 0, 0).replace(';', ' ');
}

void CAlphaPic::OnAddImage() {
    const QString path = QString::fromStdString(
        CDialogService::Instance().ChooseOpenFile(this, CMsg(40114).Text(), FileFilter().toStdString()));
    // An empty path means no file was chosen, and the current picture stays.
    if (!path.isEmpty()) {
        std::unique_ptr<unsigned char[]> thumbnail;
        unsigned length = 0;
        CImageHelper helper;
        if (!helper.GetFileThumbnail(path.toStdString(), kThumbnailSize, thumbnail, length, CImageHelper::kFormatPNG,
                                     CImageHelper::kPNGNoCompression) ||
            !thumbnail || length == 0) {
            TaskDialogContent spec;
            spec.mainInstruction = CMsg(281).Text();
            spec.content = path.toStdString();
            spec.icon = TaskDialogContent::kError;
            spec.buttons = {{1, "OK"}};
            spec.cancellable = false;
            CDialogService::Instance().ShowTaskDialog(this, spec);
        } else {
            m_Bytes.assign(thumbnail.get(), thumbnail.get() + length);
            // Listeners hear of a change only when the thumbnail could be decoded.
            if (Decode("CAlphaPic::OnAddImage")) {
                m_Resource = false;
                emit PictureChanged();
            }
        }
    }
    update();
}

QMenu* CAlphaPic::CreateContextMenu() {
    auto* menu = new QMenu(this);
    for (const MenuEntry& entry : MenuResources::PictureMenu()) {
        QAction* action = menu->addAction(Text(entry.textId));
        action->setData(entry.commandId);
        if (entry.commandId == kAddImage) {
            connect(action, &QAction::triggered, this, &CAlphaPic::OnAddImage);
        } else {
            // The program's own pictures cannot be removed, and an empty box has nothing to
            // remove. Every entry other than kAddImage is treated as the remove command.
            action->setEnabled(!m_Resource && !m_Image.isNull());
            connect(action, &QAction::triggered, this, &CAlphaPic::OnRemoveImage);
        }
    }
    return menu;
}

QRect CAlphaPic::PlaceInBox(QSize image, QSize box) {
    // A 48 x 30 image in an 80 x 80 box goes to x = (80 - 48) / 2 = 16 and y = (80 - 30) / 2 = 25.
    // A side that fills or exceeds the box starts at 0, never at a negative offset.
    const int x = image.width() < box.width() ? (box.width() - image.width()) / 2 : 0;
    const int y = image.height() < box.height() ? (box.height() - image.height()) / 2 : 0;
    return QRect(QPoint(x, y), image);
}

void CAlphaPic::FitToBox() {
    // Smaller pictures are not enlarged.
    if (m_Image.width() <= width() && m_Image.height() <= height()) return;
    int fittedWidth = 0;
    int fittedHeight = 0;
    CDBFuncs::FitDimensions(m_Image.width(), m_Image.height(), width(), height(), fittedWidth, fittedHeight);
    // A box without area has no usable fitted size; the image is then left alone rather than
    // scaled to nothing.
    if (fittedWidth < 1 || fittedHeight < 1) return;
    // Scaled once: the shown picture keeps the new size; the bytes stay as they are.
    m_Image = m_Image.scaled(fittedWidth, fittedHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void CAlphaPic::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!m_Image.isNull()) {
        FitToBox();
        painter.drawImage(PlaceInBox(m_Image.size(), size()), m_Image);
        return;
    }
    painter.drawImage(rect(), CImageResources::Picture(kEmptyPicture, kEmptyPictureSize));
    if (m_ReadOnly) return;
    painter.setFont(m_CaptionFont);
    painter.setPen(kHintColour);
    const QString hint = Text(279);
    QRect measured = painter.boundingRect(rect(), Qt::AlignCenter, hint);
    measured.moveLeft((width() - measured.width()) / 2);
    // Moves the hint below the centre by a quarter of its own height, so a text 12 pixels high
    // drops by 3.
    measured.translate(0, measured.height() / 4);
    painter.drawText(measured, Qt::AlignCenter, hint);
}

void CAlphaPic::mouseDoubleClickEvent(QMouseEvent* event) {
    QWidget::mouseDoubleClickEvent(event);
    if (!m_ReadOnly && event->button() == Qt::LeftButton) OnAddImage();
}

void CAlphaPic::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    if (m_ReadOnly || event->button() != Qt::RightButton) return;
    QMenu* menu = CreateContextMenu();
    // popup() returns at once, so the menu has to outlive this function; the attribute makes it
    // delete itself when closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPosition().toPoint());
}
