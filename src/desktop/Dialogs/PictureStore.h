#pragma once
// The one thing the folder and file dialogs store themselves: an edited picture.
// A picture whose hash differs from the one at opening, and that is not a
// built-in picture, replaces the stored one: the old Thumbnails row goes, the new
// bytes are kept with origin 1 (a picture the user chose is never replaced by an
// automatic one), and the item points to the new row, or to none when removed.
#include <cstdint>
#include <string>

class CDB;

namespace tsm::dialogs {

struct PictureState {
    std::uint64_t hash = 0;  // 0 when there are no bytes
    bool builtIn = false;
    std::string bytes;
};

// The 64-bit FNV-1a hash of a picture's bytes; 0 for none.
std::uint64_t PictureHash(const std::string& bytes);

// The stored picture of an item; false (and `picture` untouched) when it has none
// or the row cannot be read.
bool LoadPicture(CDB& db, long long thumbnailID, PictureState& picture);

// True when the picture was stored (or removed) and `thumbnailID` changed.
bool StorePicture(CDB& db, std::uint64_t openingHash, const PictureState& picture, long long& thumbnailID);

}  // namespace tsm::dialogs
