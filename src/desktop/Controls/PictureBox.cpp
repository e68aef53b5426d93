/*
 * Shows one picture scaled into a fixed square and keeps the encoded bytes and their hash beside
 * it for the owner to compare and store. The user's edits come through the menu or a double-click
 * into AddImage and RemoveImage, and AddImage ends in the same SetPicture that the owner calls.
 * PictureChanged is emitted last, so a listener that reads the getters sees the new state.
 */
#include "desktop/Controls/PictureBox.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QPixmap>

#include "desktop/App/DesktopLog.h"
#include "desktop/App/DialogService.h"
#include "desktop/App/Msg.h"
#include "desktop/Markup/ImageResources.h"
#include "desktop/dialogs/PictureStore.h"

namespace {
constexpr unsigned kUnableToLoadImageFile = 281;
constexpr int kAddImage = 32815;
constexpr int kRemoveImage = 32816;
}  // namespace

CAlphaPic::CAlphaPic(QWidget* parent, int pixelSize) : QLabel(parent), m_PixelSize(pixelSize) {
    setFixedSize(pixelSize, pixelSize);
    setAlignment(Qt::AlignCenter);
}

std::uint64_t CAlphaPic::Hash(const QByteArray& bytes) { return tsm::dialogs::PictureHash(bytes.toStdString()); }

void CAlphaPic::SetPicture(const QByteArray& bytes) {
    m_Bytes = bytes;
    m_Hash = Hash(bytes);
    m_ResourceImage = false;
    QImage image;
    // Bytes that cannot be decoded are still kept and hashed; the box is just left blank.
    if (!bytes.isEmpty() && !image.loadFromData(bytes))
        DESKTOP_LOG(WARNING, "PictureBox", "CAlphaPic::SetPicture", "Unable to load image!");
    Show(image);
    emit PictureChanged();
}

void CAlphaPic::SetPicture(long long resourceID, int pixelSize) {
    // A built-in picture has no bytes of its own, so GetImageData is empty and GetImageHash is 0
    // while it shows.
    m_Bytes.clear();
    m_Hash = 0;
    m_ResourceImage = true;
    Show(CImageResources::Picture(resourceID, pixelSize));
    emit PictureChanged();
}

void CAlphaPic::Show(const QImage& image) {
    if (image.isNull()) {
        clear();
        return;
    }
    // The longer side fills the square and the shape is kept: a 96 by 48 image in a 48 pixel box
    // is drawn 48 by 24.
    setPixmap(
        QPixmap::fromImage(image.scaled(m_PixelSize, m_PixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void CAlphaPic::AddImage() {
    const std::string path =
        CDialogService::Instance().ChooseOpenFile(this, "Add Image", "Image Files (*.jpg *.jpeg *.png *.bmp *.gif)");
    // Without a chosen path the current picture stays and no signal is emitted.
    if (path.empty()) return;
    QFile file(QString::fromStdString(path));
    QByteArray bytes;
    // A file that cannot be opened leaves the bytes empty and so ends in the same error message as
    // a file that is no picture.
    if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    // Bytes that are no picture would be stored as the item's artwork: refused here.
    if (bytes.isEmpty() || QImage::fromData(bytes).isNull()) {
        TaskDialogSpec spec;
        spec.icon = TaskDialogSpec::kError;
        spec.mainInstruction = CMsg(kUnableToLoadImageFile).Text();
        spec.content = path;
        spec.buttons = {{1, "OK"}};
        CDialogService::Instance().ShowTaskDialog(this, spec);
        return;
    }
    SetPicture(bytes);
}

void CAlphaPic::RemoveImage() {
    // The built-in mark stays: removing a built-in picture is no change to store.
    m_Bytes.clear();
    m_Hash = 0;
    clear();
    emit PictureChanged();
}

void CAlphaPic::contextMenuEvent(QContextMenuEvent* event) {
    if (m_ReadOnly) return;
    QMenu menu(this);
    QAction* add = menu.addAction("Add Image...");
    add->setData(kAddImage);
    QAction* remove = menu.addAction("Remove Image");
    remove->setData(kRemoveImage);
    // Closing the menu without a choice returns null, which matches neither action.
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen == add) AddImage();
    if (chosen == remove) RemoveImage();
}

void CAlphaPic::mouseDoubleClickEvent(QMouseEvent* event) {
    QLabel::mouseDoubleClickEvent(event);
    if (!m_ReadOnly) AddImage();
}
