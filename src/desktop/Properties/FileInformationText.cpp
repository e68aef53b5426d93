#include "desktop/Properties/FileInformationText.h"

#include "core/Analysis/FFmpegHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Records/DBFuncsVersion.h"
#include "core/Records/DBItemFile.h"

namespace tsm::properties {

std::string LibraryDescription(const CDBItemFile& file) {
    switch (file.Type) {
        case 11:
            return CDBFuncsVersion::GetVideoDescription(file);
        case 10:
            return CDBFuncsVersion::GetAudioDescription(file);
        case 12:
            return CDBFuncsVersion::GetImageDescription(file);
        default:
            return {};
    }
}

std::string FileInformationText(CDB& db, const CDBItemFile& file) {
    std::string report;
    if (CFFmpegHelper* ffmpeg = db.GetFFmpegHelper()) ffmpeg->GetFileInformationText(file.Path, report);
    return LibraryDescription(file) + kInformationSeparator + report;
}

}  // namespace tsm::properties
