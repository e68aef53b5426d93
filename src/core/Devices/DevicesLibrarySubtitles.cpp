// The subtitle reads of the format choice on the library database.
#include "core/Database/Main/DB.h"
#include "core/Devices/DevicesSubtitleSource.h"

long long CDevicesLibrarySubtitles::GetDeviceSubtitle(long long fileID, long long deviceID, bool serverFlag) {
    CDB* db = CDB::GetDB(serverFlag);
    return db ? db->GetDeviceSubtitle(fileID, deviceID) : 0;
}

int CDevicesLibrarySubtitles::GetSubtitles(long long fileID, CDBSubtitleList& list, bool serverFlag) {
    CDB* db = CDB::GetDB(serverFlag);
    if (db) db->GetSubtitles(fileID, list);
    return static_cast<int>(list.size());
}
