#pragma once
// The picture box of the dialog headers: a built-in picture of the program, or an
// item's own picture (encoded bytes) that the user may replace or remove through
// the box's menu ("Add Image...", "Remove Image") or a double-click. The bytes are
// kept as given, with their 64-bit FNV-1a hash, so that a dialog can tell on OK
// whether the picture changed.
#include <QByteArray>
#include <QLabel>
#include <cstdint>

class CAlphaPic : public QLabel {
    Q_OBJECT
public:
    explicit CAlphaPic(QWidget* parent = nullptr, int pixelSize = 48);

    // An item's picture; empty bytes clear it. "Unable to load image!" is logged when
    // the bytes are no picture. The picture counts as not built-in from then on.
    void SetPicture(const QByteArray& bytes);
    // A built-in picture of the program by id, at the given size.
    void SetPicture(long long resourceID, int pixelSize);
    // True suppresses the menu; false makes the picture editable.
    void SetReadOnly(bool readOnly) { m_ReadOnly = readOnly; }

    std::uint64_t GetImageHash() const { return m_Hash; }
    const QByteArray& GetImageData() const { return m_Bytes; }
    int GetImageSize() const { return static_cast<int>(m_Bytes.size()); }
    bool IsResourceImage() const { return m_ResourceImage; }

    // The menu's actions, as the menu and a double-click run them.
    void AddImage();
    void RemoveImage();

    static std::uint64_t Hash(const QByteArray& bytes);

signals:
    void PictureChanged();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void Show(const QImage& image);

    int m_PixelSize;
    QByteArray m_Bytes;
    std::uint64_t m_Hash = 0;
    bool m_ResourceImage = false;
    bool m_ReadOnly = true;
};
