/*
 * Works out the six texts of a transcoded copy's row in the constructor; MakeCell later only wraps
 * them as text cells. Device and format come from the forced record, FindCopy adds the path and
 * size, and AddVideoDetails extends the format text, so it has to run after that text is set. A
 * lookup that fails leaves its texts empty and the row is still listed.
 */
#include "desktop/Report/TranscodingRecord.h"

#include "core/Database/Main/DB.h"
#include "core/Devices/Devices.h"
#include "core/Devices/DevicesFormatChoice.h"
#include "core/Records/DBFuncsItemTypes.h"
#include "core/Records/DBItemTypeCodes.h"
#include "core/Transcoder/Transcoder.h"
#include "desktop/Base/DesktopLog.h"
#include "desktop/Base/DisplayFormat.h"
#include "desktop/Base/Msg.h"

namespace {
// The values index m_Texts and are also the column order, so moving one moves a column. Their
// number must agree with the array and CellCount in the header.
enum Text { kDeviceText, kFormatText, kVideoText, kAudioText, kSizeText, kPathText };

// The leading space lets the result be appended as it is: ratio 1 turns "mp4" into "mp4 1.78:1",
// and an unlisted ratio adds nothing.
const char* AspectRatioText(int ratio) {
    switch (ratio) {
        case 1:
            return " 1.78:1";
        case 2:
            return " 2.39:1";
        case 3:
            return " 1.85:1";
        case 4:
            return " 1.66:1";
        case 5:
            return " 1.33:1";
        default:
            return "";
    }
}
}  // namespace

CTranscodingRecord::CTranscodingRecord(CDB& db, int fileKind, std::unique_ptr<CDBForcedFile> forced, CDevices& devices,
                                       CThreadTranscoders* transcoders)
    : m_Forced(std::move(forced)), m_FileKind(fileKind) {
    // CellCount answers 0 for such a row, so Cell gives empty cells and never reaches MakeCell.
    if (!m_Forced) {
        DESKTOP_LOG(SEVERE, "ReportItems", "CTranscodingRecord::CTranscodingRecord", "NULL item!");
        return;
    }
    m_Texts[kDeviceText] = CDevices::GetDeviceFriendlyName(m_Forced->DeviceID, false);
    m_Texts[kFormatText] = m_Forced->ContainerID;
    FindCopy(db, devices, transcoders);
    if (m_FileKind == kVideo) AddVideoDetails(db);
}

void CTranscodingRecord::FindCopy(CDB& db, CDevices& devices, CThreadTranscoders* transcoders) {
    const std::unique_ptr<CDBDevice> device = devices.GetDeviceDB(m_Forced->DeviceID);
    if (!device) return;
    std::unique_ptr<CDBItemFile> file;
    if (!db.GetItemFile(m_Forced->FileID, file) || !file) return;
    // The calls below work on a copy, so m_Forced, which AddVideoDetails reads next, stays as it
    // was given.
    CDBForcedFile copy = *m_Forced;
    CDevicesFormatChoice choice;
    CDevicesFormat* format = nullptr;
    int kind = 0;
    // The Type of the file read here picks the search; m_FileKind decides only whether video
    // details are added. The same choice and copy objects go to the search and then to
    // GetFilePath.
    switch (file->Type) {
        case kMusic:
            format = devices.FindTranscodingFormatAudio(*device, *file, choice, copy, false);
            kind = kTranscodedMusic;
            break;
        case kVideo:
            format = devices.FindTranscodingFormatVideo(*device, *file, choice, copy, true, false, false);
            kind = kTranscodedVideo;
            break;
        case kPhoto:
            format = devices.FindTranscodingFormatImage(*device, *file, choice, false, copy, false);
            kind = kTranscodedPhoto;
            break;
        default:
            break;
    }
    CTranscoder transcoder(false, transcoders);
    const std::string path = transcoder.GetFilePath(*file, kind, *device, devices, format, choice, false, copy);
    if (path.empty()) return;
    // Shown even when no file is there, so a row with a path but no size means the copy is absent
    // or has 0 bytes.
    m_Texts[kPathText] = path;
    bool exists = false;
    const long long size = CDBFuncsItemTypes::GetFileSize(path, exists);
    if (exists && size > 0) m_Texts[kSizeText] = CDisplayFormat::FormatFileSize(size, 1);
}

void CTranscodingRecord::AddVideoDetails(CDB& db) {
    std::unique_ptr<CDBStream> video, audio;
    db.GetStream(m_Forced->VideoIndex, video);
    db.GetStream(m_Forced->AudioIndex, audio);
    m_Texts[kFormatText] += AspectRatioText(m_Forced->AspectRatio);
    if (m_Forced->Upscale) m_Texts[kFormatText] += ", " + CMsg(654).Text();
    // Needs both the codec and its stream: "h264" with stream index 0 reads "h264:0", and with
    // either one absent the cell stays empty.
    if (!m_Forced->VideoCodecID.empty() && video)
        m_Texts[kVideoText] = m_Forced->VideoCodecID + ":" + std::to_string(video->StreamIndex);
    if (!m_Forced->AudioCodecID.empty() && audio)
        m_Texts[kAudioText] = m_Forced->AudioCodecID + ":" + std::to_string(audio->StreamIndex);
}

ReportCellValue CTranscodingRecord::MakeCell(int index) const {
    // The index is not tested here; Cell has already held it to 0 to 5.
    return ReportCellValue::Text(ReportCellKind::kText, m_Texts[index]);
}
