/*
 * Hands one FreeImage bitmap from owner to owner, with each release going through Reset.
 */
#include "core/Analysis/ImageBitmap.h"

#include <FreeImage.h>

CImageBitmap::~CImageBitmap() { Reset(); }

CImageBitmap& CImageBitmap::operator=(CImageBitmap&& other) noexcept {
    if (this != &other) {
        Reset(other.m_Bitmap);
        other.m_Bitmap = nullptr;
    }
    return *this;
}

void CImageBitmap::Reset(FIBITMAP* bitmap) {
    // Passing the bitmap already held must not free it.
    if (m_Bitmap && m_Bitmap != bitmap) FreeImage_Unload(m_Bitmap);
    m_Bitmap = bitmap;
}

bool CImageBitmap::Replace(FIBITMAP* result) {
    if (!result) return false;
    Reset(result);
    return true;
}
