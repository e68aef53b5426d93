// Reading and applying a picture's EXIF orientation.

#include "core/Analysis/ImageHelper.h"
#include "core/Analysis/ImageHelperInternal.h"
#include "platform/runtime/StringUtil.h"

// Despite the name, the result is the raw EXIF orientation number, not an angle: 6 comes back as
// 6, not as 90. An invalid image, missing EXIF data or a missing tag all give 0.
int CImageHelper::GetExifRotation(const CImageBitmap& image) {
    if (!image.IsValid()) return 0;
    int rotation = 0;
    FITAG* tag = nullptr;
    FIMETADATA* handle = FreeImage_FindFirstMetadata(FIMD_EXIF_MAIN, image.Get(), &tag);
    if (!handle) return 0;
    do {
        const char* key = FreeImage_GetTagKey(tag);
        const void* value = FreeImage_GetTagValue(tag);
        // The value is read as a 16-bit short below, so a shorter tag is passed over.
        if (key && value && FreeImage_GetTagLength(tag) >= 2 && tsm::str::EqualsNoCase(key, "ORIENTATION")) {
            rotation = *static_cast<const short*>(value);
            break;
        }
    } while (FreeImage_FindNextMetadata(handle, &tag));
    // The break above also lands here, so the search handle is closed whether or not the tag was
    // found.
    FreeImage_FindCloseMetadata(handle);
    return rotation;
}

void CImageHelper::ApplyExifRotation(CImageBitmap& image) {
    if (!image.IsValid()) return;
    // FreeImage turns counter-clockwise for positive angles.
    const auto rotate = [&](double angle) { image.Replace(FreeImage_Rotate(image.Get(), angle, nullptr)); };
    switch (GetExifRotation(image)) {
        case 2:
            FreeImage_FlipHorizontal(image.Get());
            break;
        case 3:
            rotate(180);
            break;
        case 4:
            FreeImage_FlipVertical(image.Get());
            break;
        // A quarter turn clockwise and a mirror swap rows with columns: the top-left pixel goes to
        // the top right and back, the top-right one ends at the bottom left.
        case 5:
            rotate(-90);
            FreeImage_FlipHorizontal(image.Get());
            break;
        case 6:
            rotate(-90);
            break;
        case 7:
            rotate(90);
            FreeImage_FlipHorizontal(image.Get());
            break;
        case 8:
            rotate(90);
            break;
        default:
            break;
    }
    // Marks the picture upright, so a second call or a later viewer does not turn it again. This
    // comes after the switch because a rotation replaces the bitmap.
    FITAG* tag = FreeImage_CreateTag();
    if (!tag) return;
    const WORD upright = 1;
    FreeImage_SetTagKey(tag, "Orientation");
    FreeImage_SetTagLength(tag, sizeof(upright));
    FreeImage_SetTagCount(tag, 1);
    FreeImage_SetTagType(tag, FIDT_SHORT);
    FreeImage_SetTagValue(tag, &upright);
    FreeImage_SetMetadata(FIMD_EXIF_MAIN, image.Get(), FreeImage_GetTagKey(tag), tag);
    // The bitmap holds its own clone of the tag, so this one must be freed here.
    FreeImage_DeleteTag(tag);
}
