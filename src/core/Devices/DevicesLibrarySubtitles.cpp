// The subtitle reads of the format choice on the library database.
#include "core/Devices/DevicesSubtitleSource.h"

// The library's subtitle queries (CDB::GetDeviceSubtitle, CDB::GetSubtitles)
// are not part of this build yet; until they are, every file reads as one
// without external subtitles and without a stored choice.
long long CDevicesLibrarySubtitles::GetDeviceSubtitle(long long, long long, bool) { return 0; }

int CDevicesLibrarySubtitles::GetSubtitles(long long, CDBSubtitleList& list, bool) {
    return static_cast<int>(list.size());
}
