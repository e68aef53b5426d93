/*
 * Joins the library's description of a file, chosen by its type, and the ffmpeg report into one
 * text.
 */
#include "desktop/Properties/FileInformationText.h"

#include "core/Analysis/FFmpegHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Records/DBFuncsVersion.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBItemTypeCodes.h"

namespace tsm::properties {

std::string LibraryDescription(const CDBItemFile& file) {
    switch (file.Type) {
        case kVideo:
            return CDBFuncsVersion::GetVideoDescription(file);
        case kMusic:
            return CDBFuncsVersion::GetAudioDescription(file);
        case kPhoto:
            return CDBFuncsVersion::GetImageDescription(file);
        default:
            return {};
    }
}

std::string FileInformationText(CDB& db, const CDBItemFile& file) {
    std::string report;
    // Without a helper the report stays empty and the text ends after the separator. For a type
    // with no description it begins with the separator, which is always present.
    if (CFFmpegHelper* ffmpeg = db.GetFFmpegHelper()) ffmpeg->GetFileInformationText(file.Path, report);
    return LibraryDescription(file) + kInformationSeparator + report;
}

}  // namespace tsm::properties
