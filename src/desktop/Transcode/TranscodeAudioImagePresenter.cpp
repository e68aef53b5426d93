/*
 * Holds the choices for transcoding one music file or photo: device, then format, then codec. Each
 * choice narrows the next, so selecting a device refills the formats and selecting a format
 * refills the codecs. The device definitions propose a format and codec for the file, and these
 * are preselected. OnOK turns the selected entries into ids and stores them as the result, which
 * is reset on each attempt.
 */
#include "desktop/Transcode/TranscodeAudioImagePresenter.h"

#include "core/Devices/Devices.h"
#include "core/Devices/DevicesFormatChoice.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBItemTypeCodes.h"
#include "core/Records/DBQueueRecords.h"
#include "desktop/Base/DisplayFormat.h"
#include "desktop/Base/Msg.h"
#include "desktop/Transcode/TranscodeListText.h"
#include "desktop/Transcode/TranscodeTexts.h"
#include "platform/runtime/StringUtil.h"

using tsm::transcode::NameAndId;

namespace {
using tsm::transcode::kChannels;
using tsm::transcode::kKHz;
using tsm::transcode::kNoDevice;
}  // namespace

// Takes over the device records but only borrows the file and the definitions, so both must
// outlive the presenter. The file is read without a null check.
CTranscodeAudioImagePresenter::CTranscodeAudioImagePresenter(CDBItemFile* file,
                                                             std::vector<std::unique_ptr<CDBDevice>> devices,
                                                             const CDevices* definitions, long long preselectedDevice)
    : m_File(file), m_DeviceRecords(std::move(devices)), m_Definitions(definitions) {
    m_Devices.entries = CTranscodeDeviceEntries::Entries(m_DeviceRecords);
    m_Devices.selected = CTranscodeDeviceEntries::Preselected(m_Devices.entries, preselectedDevice);
    // A photo is named by its container: its stream codec says little to the user.
    if (IsPhoto()) {
        for (const auto& stream : file->VideoStreams)
            m_Streams.entries.push_back({tsm::str::Format("%s [%dx%d] %d BPP", file->Container.c_str(), stream->Width,
                                                          stream->Height, stream->BitsPerPixel),
                                         {},
                                         stream->StreamIndex});
    } else {
        // The sample rate is cut to whole thousands by integer division: 44100 shows as 44 and
        // 48000 as 48.
        for (const auto& stream : file->AudioStreams)
            m_Streams.entries.push_back(
                {tsm::str::Format("%s (%d %s) %d %s", stream->Codec.c_str(), stream->Channels,
                                  CMsg(kChannels).Text().c_str(), stream->Samplerate / 1000, CMsg(kKHz).Text().c_str()),
                 {},
                 stream->StreamIndex});
    }
    if (!m_Streams.entries.empty()) m_Streams.selected = 0;
    // Has to come last: it reads the device list and selection set above and from them fills the
    // formats and codecs, so the dialog opens with consistent lists.
    OnDeviceSelected(m_Devices.selected);
}

CTranscodeAudioImagePresenter::~CTranscodeAudioImagePresenter() = default;

const std::string& CTranscodeAudioImagePresenter::Title() const { return m_File->Title; }

// Builds markup with the container in bold. An unknown bitrate, 0 or less, is left out instead of
// being shown as a number.
std::string CTranscodeAudioImagePresenter::SourceMarkup() const {
    const std::string bitrate = m_File->Bitrate > 0 ? CDisplayFormat::FormatBitrate(m_File->Bitrate) : "";
    return "<TextBlock><Bold>" + m_File->Container + "</Bold> " + bitrate + "</TextBlock>";
}

bool CTranscodeAudioImagePresenter::IsPhoto() const { return m_File->Type == kPhoto; }

// Gives null for the prompt at index 0, for an index outside the list and for an id that matches
// no record. Callers treat null as no device chosen.
const CDBDevice* CTranscodeAudioImagePresenter::ChosenDevice() const {
    const CTranscodeListEntry* entry = m_Devices.selected > 0 ? m_Devices.Selected() : nullptr;
    if (entry)
        for (const auto& device : m_DeviceRecords)
            if (entry->data > 0 && device->ID == entry->data) return device.get();
    return nullptr;
}

std::vector<const CDevicesFormat*> CTranscodeAudioImagePresenter::EncodeFormats(const CDBDevice& device) const {
    return tsm::transcode::EncodeFormats(m_Definitions, m_File->Type, device.DeviceDefinition);
}

// The entry holds only text and id, so the format list is fetched again and the selected entry is
// matched against it.
const CDevicesFormat* CTranscodeAudioImagePresenter::SelectedFormat(const CDBDevice& device) const {
    return tsm::transcode::FormatOfEntry(EncodeFormats(device), m_Formats.Selected());
}

// Asks the definitions which format they would pick for this file. The codec comes back through
// the choice object, in its image or audio part depending on the file's kind; the forced-file
// record is only a scratch argument. The definitions must be present, which OnDeviceSelected
// checks before calling.
const CDevicesFormat* CTranscodeAudioImagePresenter::Proposal(const CDBDevice& device, std::string& codecID) const {
    CDevicesFormatChoice choice;
    CDBForcedFile forced;
    const CDevicesFormat* format =
        IsPhoto() ? m_Definitions->FindTranscodingFormatImage(device, *m_File, choice, false, forced, false)
                  : m_Definitions->FindTranscodingFormatAudio(device, *m_File, choice, forced, false);
    codecID = IsPhoto() ? choice.Image.CodecID : choice.Audio.CodecID;
    return format;
}

std::vector<CTranscodeListEntry> CTranscodeAudioImagePresenter::CodecsOf(const CDBDevice& device,
                                                                         const CDevicesFormat& format) const {
    return IsPhoto() ? tsm::transcode::CodecEntries(
                           m_Definitions->GetImageFormatImageCodecs(device.DeviceDefinition, format.id))
                     : tsm::transcode::CodecEntries(
                           m_Definitions->GetAudioFormatAudioCodecs(device.DeviceDefinition, format.id));
}

// Refills everything that depends on the device, so an earlier format or codec choice is lost.
void CTranscodeAudioImagePresenter::OnDeviceSelected(int index) {
    m_Devices.selected = index;
    // Both lists are emptied and are enabled only for a real device entry. Doing this before the
    // return below keeps a previous device's formats from staying visible.
    m_Formats = {{}, -1, index > 0};
    m_Codecs = {{}, -1, index > 0};
    const CDBDevice* device = ChosenDevice();
    if (!device || !m_Definitions) return;
    std::string codec;
    const CDevicesFormat* proposal = Proposal(*device, codec);
    for (const CDevicesFormat* format : EncodeFormats(*device))
        m_Formats.entries.push_back({NameAndId(format->format, format->id), format->id, 0});
    // The formats must be in place before one can be selected by id; without a proposal an empty
    // id is searched for.
    m_Formats.selected = tsm::transcode::SelectById(m_Formats.entries, proposal ? proposal->id : "");
    FillCodecList();
}

// The codecs belong to a format, so they are refilled at once to keep the two lists in step.
void CTranscodeAudioImagePresenter::OnFormatSelected(int index) {
    m_Formats.selected = index;
    FillCodecList();
}

// Clears first, so with no device or no format selected the codec list ends up empty with nothing
// selected.
void CTranscodeAudioImagePresenter::FillCodecList() {
    m_Codecs.entries.clear();
    m_Codecs.selected = -1;
    const CDBDevice* device = ChosenDevice();
    const CDevicesFormat* format = device ? SelectedFormat(*device) : nullptr;
    if (!format) return;
    m_Codecs.entries = CodecsOf(*device, *format);
    std::string codec;
    // Only the codec is wanted here. The proposal is made for the file and device, not for the
    // format the user picked, so its codec is looked for in whichever format's list is now shown.
    Proposal(*device, codec);
    m_Codecs.selected = tsm::transcode::SelectById(m_Codecs.entries, codec);
}

tsm::dialogs::OkResult CTranscodeAudioImagePresenter::OnOK() {
    // Reset first, so a refused or kept attempt leaves no ids from an earlier one.
    m_Result = CTranscodeAudioImageChoice{};
    if (m_Devices.selected < 1) return tsm::dialogs::OkResult::Refused(kNoDevice);
    const CDBDevice* device = ChosenDevice();
    const CDevicesFormat* format = device ? SelectedFormat(*device) : nullptr;
    // A device without a selected format keeps the dialog open without a message, unlike a missing
    // device, which is refused with one.
    if (!format) return tsm::dialogs::OkResult::Kept();
    CTranscodeAudioImageChoice result;
    result.deviceID = device->ID;
    result.formatID = format->id;
    // No codec chosen is allowed: the record then names none.
    if (const CTranscodeListEntry* codec = m_Codecs.Selected()) {
        // The codec's id is found again from the entry's text, in the same codec list of the
        // definitions that CodecsOf filled the entries from.
        result.codecID =
            IsPhoto()
                ? tsm::transcode::CodecIdOfText(
                      m_Definitions->GetImageFormatImageCodecs(device->DeviceDefinition, format->id), codec->text)
                : tsm::transcode::CodecIdOfText(
                      m_Definitions->GetAudioFormatAudioCodecs(device->DeviceDefinition, format->id), codec->text);
    }
    m_Result = result;
    return tsm::dialogs::OkResult::Accepted();
}
