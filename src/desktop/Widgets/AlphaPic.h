#pragma once
// A picture box: an image with its alpha channel over the dialog's background,
// scaled down once to fit and centred. Dialogs show their header picture and
// artwork in it; an editable box lets the user add a picture from a file (stored
// as a PNG thumbnail of at most 128 x 128) or remove it, through its context menu
// or a double click. The box keeps the encoded bytes and their 64-bit FNV-1a hash,
// so a dialog can tell at OK whether the picture changed.

#include <QFont>
#include <QImage>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "desktop/Base/CommandIds.h"

class QMenu;

class CAlphaPic : public QWidget {
    Q_OBJECT
public:
    static constexpr unsigned kAddImage = CommandId::kAddImage;
    static constexpr unsigned kRemoveImage = CommandId::kRemoveImage;
    static constexpr unsigned kEmptyPicture = 177;
    static constexpr unsigned kThumbnailSize = 128;

    explicit CAlphaPic(QWidget* parent = nullptr);

    // Copies and decodes the bytes; no bytes clear the picture as Remove Image does.
    void SetPicture(const unsigned char* data, size_t length);
    // One of the program's own pictures, fitted into edge x edge.
    void SetPicture(unsigned resourceId, int edge);
    // Editable boxes take pictures from files and give them up again.
    void SetReadOnly(bool readOnly);

    uint64_t GetImageHash() const { return m_Hash; }
    const unsigned char* GetImageData() const { return m_Bytes.empty() ? nullptr : m_Bytes.data(); }
    size_t GetImageSize() const { return m_Bytes.size(); }
    bool IsResourceImage() const { return m_Resource; }
    bool IsReadOnly() const { return m_ReadOnly; }
    const QImage& Image() const { return m_Image; }

    // Asks for a picture file and takes its thumbnail; an error names a file that is no picture.
    void OnAddImage();
    void OnRemoveImage();
    // The context menu with its entries enabled as they apply now; the caller owns it.
    QMenu* CreateContextMenu();

    // Where a picture of `image` size is drawn in a box of `box` size, already fitted.
    static QRect PlaceInBox(QSize image, QSize box);
    // The file-open dialog's filter: every picture extension the library knows.
    static QString FileFilter();

signals:
    // The user added or removed the picture (and a set without bytes cleared it).
    void PictureChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // Decodes the held bytes; on failure the shown picture and the hash stay.
    bool Decode(const char* operation);
    void FitToBox();

    unsigned m_ResourceId = 0;
    int m_ResourceSize = 48;
    std::vector<unsigned char> m_Bytes;
    bool m_ReadOnly = true;
    QImage m_Image;
    bool m_Resource = false;
    uint64_t m_Hash = 0;
    QFont m_CaptionFont;
};
