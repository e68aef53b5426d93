#pragma once
// One image in work: owns one FreeImage bitmap and frees it with itself. Lets
// code outside the image helper hold an image without FreeImage's header.

struct FIBITMAP;

class CImageBitmap {
public:
    CImageBitmap() = default;
    explicit CImageBitmap(FIBITMAP* bitmap) : m_Bitmap(bitmap) {}
    ~CImageBitmap();
    CImageBitmap(const CImageBitmap&) = delete;
    CImageBitmap& operator=(const CImageBitmap&) = delete;
    CImageBitmap(CImageBitmap&& other) noexcept : m_Bitmap(other.m_Bitmap) { other.m_Bitmap = nullptr; }
    CImageBitmap& operator=(CImageBitmap&& other) noexcept;

    FIBITMAP* Get() const { return m_Bitmap; }
    bool IsValid() const { return m_Bitmap != nullptr; }
    // Frees the bitmap held and takes this one; a null bitmap only frees.
    void Reset(FIBITMAP* bitmap = nullptr);
    // Takes the result of an operation that makes a new bitmap, when there is one.
    bool Replace(FIBITMAP* result);

private:
    FIBITMAP* m_Bitmap = nullptr;
};
