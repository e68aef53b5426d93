/*
 * Holds the state behind the video transcode dialog and recomputes it after each user action. A
 * device choice rebuilds the format list, a format choice rebuilds the codec and subtitle handling
 * lists, and the tick boxes decide which lists are enabled. Changes that can affect the full
 * transcoding box end in UpdateFullTranscodingBox, mostly by way of UpdateSubtitleControls. The
 * constructor fills the stream lists first and then runs the same handlers the user's clicks run.
 * On OK the selections are resolved against the definitions again and copied into the result.
 */
#include "desktop/Transcode/TranscodeVideoPresenter.h"

#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <list>

#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Devices/Device.h"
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

using tsm::transcode::CodecEntries;
using tsm::transcode::NameAndId;
using tsm::transcode::SameNoCase;
using tsm::transcode::SelectById;

namespace {
using tsm::transcode::kNoDevice;
constexpr unsigned kCopyText = 442;
constexpr unsigned kDropText = 443;
using tsm::transcode::kChannels;
using tsm::transcode::kKHz;
constexpr unsigned kBurnText = 781;
constexpr unsigned kEmbedText = 820;
// Largest accepted rate in thousandths of a frame per second, so exactly 60 still passes.
constexpr int kMaxFrameRate = 60000;

// Picture subtitles (DVD, DVB, HDMV PGS) can only be burned in, not rendered as text.
bool IsPictureSubtitle(int codecID) { return codecID == 94208 || codecID == 94209 || codecID == 94214; }

// The separator belongs to the helper, so an empty description leaves no dangling dash: "Main"
// gives " - Main" and "" gives "".
std::string Described(const std::string& description) { return description.empty() ? "" : " - " + description; }
std::string Language(const std::string& language) { return language.empty() ? "" : "(" + language + ")"; }

}  // namespace

// `file` and `definitions` are kept as plain pointers and must outlive the presenter, while the
// device records are owned by it.
CTranscodeVideoPresenter::CTranscodeVideoPresenter(CDBItemFile* file, std::vector<std::unique_ptr<CDBDevice>> devices,
                                                   const CDevices* definitions,
                                                   std::vector<CTranscodeListEntry> external,
                                                   long long preselectedDevice)
    : m_File(file), m_DeviceRecords(std::move(devices)), m_Definitions(definitions) {
    // Reads m_DeviceRecords because `devices` has already been moved from.
    m_Devices.entries = CTranscodeDeviceEntries::Entries(m_DeviceRecords);
    m_Devices.selected = CTranscodeDeviceEntries::Preselected(m_Devices.entries, preselectedDevice);

    // The rate is stored times 1000, so 23976 is shown as 23.98. The third field keeps the
    // stream's row id, which OnOK hands on as the chosen stream.
    for (const auto& stream : file->VideoStreams)
        m_VideoStreams.entries.push_back(
            {tsm::str::Format("%s [%dx%d] %0.2f%s", stream->Codec.c_str(), stream->Width, stream->Height,
                              stream->Framerate / 1000.0, Described(stream->Description).c_str()),
             {},
             stream->ID});
    // The sample rate is divided as an integer, so 48000 is shown as 48.
    for (const auto& stream : file->AudioStreams)
        m_AudioStreams.entries.push_back(
            {tsm::str::Format("%s (%d %s) %d %s %s%s", stream->Codec.c_str(), stream->Channels,
                              CMsg(kChannels).Text().c_str(), stream->Samplerate / 1000, CMsg(kKHz).Text().c_str(),
                              Language(stream->StreamLanguage).c_str(), Described(stream->Description).c_str()),
             {},
             stream->ID});
    for (const auto& stream : file->SubtitleStreams)
        m_SubtitleStreams.entries.push_back(
            {tsm::str::Format("%s %s%s", stream->Codec.c_str(), Language(stream->StreamLanguage).c_str(),
                              Described(stream->Description).c_str()),
             {},
             stream->ID});
    m_External.entries = std::move(external);
    // The first entry of each non-empty list starts out selected; an empty list keeps its default
    // selection.
    for (List* list : {&m_VideoStreams, &m_AudioStreams, &m_SubtitleStreams, &m_External})
        if (!list->entries.empty()) list->selected = 0;
    // Both flags must be set before UpdateSubtitleControls runs, since it unticks and locks a box
    // whose flag is false.
    m_HasEmbedded = !m_SubtitleStreams.entries.empty();
    m_HasExternal = !m_External.entries.empty();
    // Ticked and enabled alike follow from having a stream, so a file without video starts with
    // the box clear and locked.
    m_Video = {!m_VideoStreams.entries.empty(), !m_VideoStreams.entries.empty()};
    m_Audio = {!m_AudioStreams.entries.empty(), !m_AudioStreams.entries.empty()};

    OnVideoClicked(m_Video.ticked);
    OnAudioClicked(m_Audio.ticked);
    UpdateSubtitleControls();
    OnForceAspectClicked(false);
    OnForceFrameRateClicked(false);
    // Comes last because it reads the ticks set above and may replace the cleared aspect setting
    // with the device's own.
    LoadDeviceFormats();
}

// Defined here because destroying the vector of unique_ptr needs the complete CDBDevice, which the
// header only declares.
CTranscodeVideoPresenter::~CTranscodeVideoPresenter() = default;

// Gives an empty list when there is no database or no row, and the constructor then locks the
// external subtitle box.
std::vector<CTranscodeListEntry> CTranscodeVideoPresenter::ExternalSubtitles(long long fileID) {
    std::vector<CTranscodeListEntry> entries;
    std::list<std::unique_ptr<CDBSubtitle>> subtitles;
    CDB* db = CDB::GetDB(false);
    if (!db || db->GetSubtitles(fileID, subtitles) <= 0) return entries;
    for (const auto& subtitle : subtitles) {
        const std::string& path = subtitle->SubtitleFile;
        const size_t slash = path.find_last_of('/');
        // Only the part after the last slash is shown: "/films/a.srt" adds " - a.srt", and a path
        // without a slash adds nothing.
        const std::string file = slash == std::string::npos ? "" : " - " + path.substr(slash + 1);
        const std::string type = CDBFuncs::GetSubtitleTypeName(subtitle->SubtitleType);
        const std::string& language = subtitle->SubtitleLanguage;
        entries.push_back({language.empty() ? type + file : type + " (" + language + ")" + file, {}, subtitle->ID});
    }
    return entries;
}

int CTranscodeVideoPresenter::FrameRate(const std::string& text) {
    const double fps = std::strtod(text.c_str(), nullptr);
    // strtod also accepts "inf" and "nan", and neither may reach the cast to int below.
    if (!std::isfinite(fps)) return 0;
    // 23.976 * 1000 is 23975.999... in binary: the text's own digits count.
    const double scaled = std::trunc(fps * 1000.0 + (fps >= 0 ? 1e-6 : -1e-6));
    // Text that does not start with a number parses as 0 and stays 0, "25" gives 25000, and "60.5"
    // gives 60500, which is over the limit and becomes 0.
    return scaled < 0 || scaled > kMaxFrameRate ? 0 : static_cast<int>(scaled);
}

const std::string& CTranscodeVideoPresenter::Title() const { return m_File->Title; }

std::string CTranscodeVideoPresenter::SourceMarkup() const {
    const std::string bitrate = m_File->Bitrate > 0 ? CDisplayFormat::FormatBitrate(m_File->Bitrate) : "";
    return "<TextBlock><Bold>" + m_File->Container + "</Bold> " + bitrate + "</TextBlock>";
}

long long CTranscodeVideoPresenter::ChosenDeviceID() const {
    return DeviceChosen() ? m_Devices.entries[static_cast<size_t>(m_Devices.selected)].data : 0;
}

// Returns nullptr when no device is chosen or no record has its id. The pointer belongs to
// m_DeviceRecords, so callers must not keep it beyond the presenter.
const CDBDevice* CTranscodeVideoPresenter::ChosenDevice() const {
    const long long id = ChosenDeviceID();
    for (const auto& device : m_DeviceRecords)
        if (id > 0 && device->ID == id) return device.get();
    return nullptr;
}

// Searches with an empty request, so the answer depends on the device and file and not on what is
// selected in the dialog. The filled `choice` is dropped here; FillCodecLists runs the search
// again to read it.
const CDevicesFormat* CTranscodeVideoPresenter::Proposal(const CDBDevice& device) const {
    if (!m_Definitions) return nullptr;
    CDevicesFormatChoice choice;
    CDBForcedFile forced;
    return m_Definitions->FindTranscodingFormatVideo(device, *m_File, choice, forced, false, false, false);
}

std::vector<const CDevicesFormat*> CTranscodeVideoPresenter::EncodeFormats(const CDBDevice& device) const {
    return tsm::transcode::EncodeFormats(m_Definitions, kVideo, device.DeviceDefinition);
}

// Goes by the entry's text rather than its index, and gives nullptr when nothing is selected or no
// encodable format has that text.
const CDevicesFormat* CTranscodeVideoPresenter::SelectedFormat(const CDBDevice& device) const {
    return tsm::transcode::FormatOfEntry(EncodeFormats(device), m_Formats.Selected());
}

void CTranscodeVideoPresenter::OnDeviceSelected(int index) {
    m_Devices.selected = index;
    LoadDeviceFormats();
}

// Starts by emptying and disabling the five lists that depend on the device, so nothing from the
// previous device remains. With no device it stops there; with a device whose record is not found
// the lists are enabled as the ticks say but stay empty.
void CTranscodeVideoPresenter::LoadDeviceFormats() {
    for (List* list : {&m_Formats, &m_VideoCodecs, &m_AudioCodecs, &m_SubtitleHandling, &m_ExternalHandling}) {
        list->entries.clear();
        list->selected = -1;
        list->enabled = false;
    }
    const CDBDevice* device = ChosenDevice();
    if (!DeviceChosen()) return;
    m_Formats.enabled = true;
    m_VideoCodecs.enabled = m_Video.ticked;
    m_AudioCodecs.enabled = m_Audio.ticked;
    m_SubtitleHandling.enabled = m_Subtitle.ticked;
    m_ExternalHandling.enabled = m_ExternalBox.ticked;
    if (!device) return;
    const CDevicesFormat* proposal = Proposal(*device);
    for (const CDevicesFormat* format : EncodeFormats(*device))
        m_Formats.entries.push_back({NameAndId(format->format, format->id), format->id, 0});
    // The first format is the fallback, and the device's proposal replaces it if its id is in the
    // list apart from case.
    m_Formats.selected = m_Formats.entries.empty() ? -1 : 0;
    if (proposal)
        for (size_t i = 0; i < m_Formats.entries.size(); ++i)
            if (SameNoCase(m_Formats.entries[i].id, proposal->id)) {
                m_Formats.selected = static_cast<int>(i);
                break;
            }
    // A stored ratio other than 0 ticks the box, and only 0 to 5 are taken as an index: 3 ticks it
    // and selects 3, while values outside that range select 0.
    m_ForceAspect.ticked = device->TranscodingAspectRatio != 0;
    m_Aspect = device->TranscodingAspectRatio >= 0 && device->TranscodingAspectRatio < kAspectCount
                   ? device->TranscodingAspectRatio
                   : 0;
    m_Upscale.ticked = device->TranscodingUpscale;
    // The ticks are already set, and these calls are made for the update of the dependent controls
    // that they trigger.
    OnForceAspectClicked(m_ForceAspect.ticked);
    OnUpscaleClicked(m_Upscale.ticked);
    // Needs the format selected above, and replaces codec selections made for the earlier device.
    FillCodecLists();
}

void CTranscodeVideoPresenter::OnFormatSelected(int index) {
    m_Formats.selected = index;
    FillCodecLists();
}

// Empties entries and selections but leaves `enabled` alone, since that depends on the ticks and
// the device and not on the format.
void CTranscodeVideoPresenter::FillCodecLists() {
    for (List* list : {&m_VideoCodecs, &m_AudioCodecs, &m_SubtitleHandling, &m_ExternalHandling}) {
        list->entries.clear();
        list->selected = -1;
    }
    const CDBDevice* device = ChosenDevice();
    if (device && m_Formats.Selected()) {
        CDevicesFormatChoice choice;
        CDBForcedFile forced;
        // Run for what it writes into `choice`, the proposed codec ids; the returned format is not
        // used. m_Definitions is non-null here, as without definitions the format list has no
        // entries.
        m_Definitions->FindTranscodingFormatVideo(*device, *m_File, choice, forced, false, false, false);
        if (const CDevicesFormat* format = SelectedFormat(*device)) {
            m_VideoCodecs.entries =
                CodecEntries(m_Definitions->GetVideoFormatVideoCodecs(device->DeviceDefinition, format->id));
            // The proposed codec is selected if the chosen format offers it, otherwise the first
            // one, or -1 when the list is empty.
            m_VideoCodecs.selected = SelectById(m_VideoCodecs.entries, choice.Video.CodecID);
            m_AudioCodecs.entries =
                CodecEntries(m_Definitions->GetVideoFormatAudioCodecs(device->DeviceDefinition, format->id));
            m_AudioCodecs.selected = SelectById(m_AudioCodecs.entries, choice.Audio.CodecID);
            FillSubtitleHandlingLists();
        }
    }
    UpdateFullTranscodingBox();
}

// In each entry the id is the word OnOK writes into the result, and the number is what
// UpdateFullTranscodingBox compares. Both lists go back to their first entry, so an earlier
// handling choice is lost.
void CTranscodeVideoPresenter::FillSubtitleHandlingLists() {
    m_SubtitleHandling.entries = {{CMsg(kCopyText).Text(), "copy", kCopy}};
    // Burning is offered only if the selected embedded stream holds picture subtitles, giving
    // copy, burn, drop; for a text stream it is copy, drop.
    if (const CTranscodeListEntry* stream = m_SubtitleStreams.Selected(); stream && stream->data > 0)
        for (const auto& row : m_File->SubtitleStreams)
            if (row->ID == stream->data && IsPictureSubtitle(row->CodecID))
                m_SubtitleHandling.entries.push_back({CMsg(kBurnText).Text(), "burn", kBurn});
    m_SubtitleHandling.entries.push_back({CMsg(kDropText).Text(), "drop", kDrop});
    m_SubtitleHandling.selected = 0;
    // Both external ways to burn and embed are always offered. Burning comes first, so ticking the
    // external box with these lists filled forces a full transcode until embed is picked.
    m_ExternalHandling.entries = {{CMsg(kBurnText).Text(), "libass", kBurn},
                                  {CMsg(kEmbedText).Text(), "embed", kEmbed}};
    m_ExternalHandling.selected = 0;
}

void CTranscodeVideoPresenter::OnSubtitleStreamSelected(int index) {
    m_SubtitleStreams.selected = index;
    // Another stream may add or remove the burn entry, so the lists are rebuilt, but only when a
    // format is selected.
    if (DeviceChosen() && SelectedFormat(*ChosenDevice())) FillSubtitleHandlingLists();
    UpdateFullTranscodingBox();
}

void CTranscodeVideoPresenter::OnSubtitleHandlingSelected(int index) {
    m_SubtitleHandling.selected = index;
    UpdateFullTranscodingBox();
}

void CTranscodeVideoPresenter::OnExternalHandlingSelected(int index) {
    m_ExternalHandling.selected = index;
    UpdateFullTranscodingBox();
}

// The box's own `enabled` is left alone: it was fixed by whether the file has such a stream.
void CTranscodeVideoPresenter::StreamBox(Box& box, List& list, bool ticked) {
    box.ticked = ticked;
    list.enabled = ticked;
}

void CTranscodeVideoPresenter::OnVideoClicked(bool ticked) {
    StreamBox(m_Video, m_VideoStreams, ticked);
    // A codec list needs a device as well as the tick, unlike the stream list, which comes from
    // the file.
    m_VideoCodecs.enabled = ticked && DeviceChosen();
}

void CTranscodeVideoPresenter::OnAudioClicked(bool ticked) {
    StreamBox(m_Audio, m_AudioStreams, ticked);
    m_AudioCodecs.enabled = ticked && DeviceChosen();
}

void CTranscodeVideoPresenter::OnSubtitleClicked(bool ticked) {
    m_Subtitle.ticked = ticked;
    UpdateSubtitleControls();
}

void CTranscodeVideoPresenter::OnExternalClicked(bool ticked) {
    m_ExternalBox.ticked = ticked;
    UpdateSubtitleControls();
}

// Aspect, upscale and frame rate do not touch subtitles; they take this route because it ends by
// updating the full transcoding box.
void CTranscodeVideoPresenter::OnForceAspectClicked(bool ticked) {
    m_ForceAspect.ticked = ticked;
    UpdateSubtitleControls();
}

void CTranscodeVideoPresenter::OnUpscaleClicked(bool ticked) {
    m_Upscale.ticked = ticked;
    UpdateSubtitleControls();
}

void CTranscodeVideoPresenter::OnForceFrameRateClicked(bool ticked) {
    m_ForceFrameRate.ticked = ticked;
    UpdateSubtitleControls();
}

// Both boxes are first set from what the file has and then checked against each other. That order
// is what unlocks the second box again once the first is unticked.
void CTranscodeVideoPresenter::UpdateSubtitleControls() {
    m_Subtitle.enabled = m_HasEmbedded;
    if (!m_HasEmbedded) m_Subtitle.ticked = false;
    m_ExternalBox.enabled = m_HasExternal;
    if (!m_HasExternal) m_ExternalBox.ticked = false;
    // The two boxes exclude each other: a ticked one clears and locks the other.
    if (m_Subtitle.ticked) {
        // The embedded box is tested first, so it would win if both were ticked.
        m_ExternalBox = {false, false};
    } else if (m_ExternalBox.ticked) {
        m_Subtitle = {false, false};
    }
    m_SubtitleStreams.enabled = m_Subtitle.ticked;
    m_SubtitleHandling.enabled = m_Subtitle.ticked && DeviceChosen();
    m_External.enabled = m_ExternalBox.ticked;
    m_ExternalHandling.enabled = m_ExternalBox.ticked && DeviceChosen();
    UpdateFullTranscodingBox();
}

void CTranscodeVideoPresenter::UpdateFullTranscodingBox() {
    const CTranscodeListEntry* handling = m_SubtitleHandling.Selected();
    const CTranscodeListEntry* external = m_ExternalHandling.Selected();
    // Embedding clears the tick first, and the conditions below can set it again: embed alone ends
    // unticked, embed with upscale ends ticked and locked.
    if (m_ExternalBox.ticked && external && external->data == kEmbed) m_Full.ticked = false;
    const bool required = m_File->Subtype == kDvdTitle || (handling && handling->data == kBurn) ||
                          (m_ExternalBox.ticked && external && external->data == kBurn) || m_ForceAspect.ticked ||
                          m_Upscale.ticked || m_ForceFrameRate.ticked;
    // A required full transcode is ticked and cannot be unticked. Once nothing requires it the box
    // is unlocked but its tick is not cleared here.
    if (required)
        m_Full = {true, false};
    else
        m_Full.enabled = true;
}

tsm::dialogs::OkResult CTranscodeVideoPresenter::OnOK() {
    // The old result is wiped before any check, so an attempt that fails leaves device -1 and not
    // the choice of an earlier OK.
    m_Result = CTranscodeVideoChoice{};
    m_Result.deviceID = -1;
    m_Result.videoStream = m_Result.audioStream = m_Result.subtitle = -1;
    if (!DeviceChosen()) return tsm::dialogs::OkResult::Refused(kNoDevice);
    const CDBDevice* device = ChosenDevice();
    if (ChosenDeviceID() < 0 || !device) return tsm::dialogs::OkResult::Kept();
    const CDevicesFormat* format = SelectedFormat(*device);
    if (!format) return tsm::dialogs::OkResult::Kept();
    // Filled step by step in a local and copied to m_Result only at the end, so no half-filled
    // choice can be read.
    CTranscodeVideoChoice result;
    result.deviceID = device->ID;
    result.formatID = format->id;
    // A codec entry is matched by its text without regard to case.
    auto codecId = [](const List& list, const auto* codecs, std::string& id) {
        // With nothing selected the id stays empty, which counts as failure just like a text that
        // matches no codec.
        const CTranscodeListEntry* entry = list.Selected();
        if (entry) id = tsm::transcode::CodecIdOfText(codecs, entry->text);
        return !id.empty();
    };
    // A codec is demanded only for a ticked stream; for an unticked one its id stays empty in the
    // result.
    if (m_Video.ticked &&
        !codecId(m_VideoCodecs, m_Definitions->GetVideoFormatVideoCodecs(device->DeviceDefinition, format->id),
                 result.videoCodecID))
        return tsm::dialogs::OkResult::Kept();
    if (m_Audio.ticked &&
        !codecId(m_AudioCodecs, m_Definitions->GetVideoFormatAudioCodecs(device->DeviceDefinition, format->id),
                 result.audioCodecID))
        return tsm::dialogs::OkResult::Kept();
    if (m_Subtitle.ticked) {
        const CTranscodeListEntry* handling = m_SubtitleHandling.Selected();
        if (!handling || handling->id.empty()) return tsm::dialogs::OkResult::Kept();
        result.subtitleHandling = handling->id;
    } else if (m_ExternalBox.ticked) {
        const CTranscodeListEntry* handling = m_ExternalHandling.Selected();
        if (!handling) return tsm::dialogs::OkResult::Kept();
        result.subtitleHandling = handling->id;
    }
    result.fullTranscoding = m_Full.ticked;
    result.audioSync = m_AudioSync;
    result.aspectRatio = m_ForceAspect.ticked ? m_Aspect : 0;
    result.upscale = m_Upscale.ticked;
    // Gives the row id stored in the selected entry, or -1 when nothing is selected.
    auto streamOf = [](const List& list) {
        const CTranscodeListEntry* entry = list.Selected();
        return entry ? entry->data : -1;
    };
    result.videoStream = m_Video.ticked ? streamOf(m_VideoStreams) : -1;
    result.audioStream = m_Audio.ticked ? streamOf(m_AudioStreams) : -1;
    // The id is a stream row or a Subtitles row depending on the box. Handling tells them apart:
    // "libass" and "embed" go with external subtitles, the other words with embedded ones.
    result.subtitle = m_Subtitle.ticked      ? streamOf(m_SubtitleStreams)
                      : m_ExternalBox.ticked ? streamOf(m_External)
                                             : -1;
    // Text that FrameRate cannot use gives 0, the same as an unticked box, so the file's own rate
    // is kept.
    result.frameRate = m_ForceFrameRate.ticked ? FrameRate(m_FrameRateText) : 0;
    m_Result = result;
    return tsm::dialogs::OkResult::Accepted();
}
