/*
 * Loads, hashes and replaces the picture of a library item. The caller keeps the hash from opening
 * and hands it to StorePicture, which touches the database only when the picture differs from it.
 */
#include "desktop/Dialogs/PictureStore.h"

#include <memory>

#include "core/Database/Main/DB.h"

namespace tsm::dialogs {

namespace {
constexpr int kOriginKept = 1;
}

std::uint64_t PictureHash(const std::string& bytes) {
    if (bytes.empty()) return 0;
    std::uint64_t hash = 14695981039346656037ull;
    for (const char byte : bytes) {
        // The cast matters where char is signed: a byte from 0x80 up would otherwise be
        // sign-extended and flip the upper bits too.
        hash ^= static_cast<unsigned char>(byte);
        hash *= 1099511628211ull;
    }
    return hash;
}

bool LoadPicture(CDB& db, long long thumbnailID, PictureState& picture) {
    if (thumbnailID <= 0) return false;
    std::unique_ptr<unsigned char[]> data;
    unsigned size = 0;
    if (!db.GetThumbnailImage(thumbnailID, data, size) || size == 0) return false;
    picture.bytes.assign(reinterpret_cast<const char*>(data.get()), size);
    picture.hash = PictureHash(picture.bytes);
    picture.builtIn = false;
    return true;
}

bool StorePicture(CDB& db, std::uint64_t openingHash, const PictureState& picture, long long& thumbnailID) {
    if (picture.hash == openingHash || picture.builtIn) return false;
    if (thumbnailID > 0) db.DeleteThumbnail(thumbnailID);
    // A removed picture has no bytes and hash 0, so it differs from a stored one: its row is
    // deleted and the ID becomes 0.
    thumbnailID = picture.bytes.empty()
                      ? 0
                      : db.AddThumbnailImage(reinterpret_cast<const unsigned char*>(picture.bytes.data()),
                                             static_cast<int>(picture.bytes.size()), kOriginKept);
    return true;
}

}  // namespace tsm::dialogs
