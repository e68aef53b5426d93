/*
 * Moves a device's transcoding settings between the record and editable members. The constructor
 * splits each stored limit into a tick and a value, where 0 in the record means no limit, and OnOK
 * joins them again. OnTranscodeClicked keeps the dependent options off while transcoding is off.
 * OnOK checks the languages before it asks about a forced aspect ratio, so a bad list is refused
 * without the question.
 */
#include "desktop/Properties/DeviceTranscodingPresenter.h"

#include <algorithm>

#include "core/Records/DBQueueRecords.h"
#include "desktop/Base/Msg.h"
#include "desktop/Base/WholeNumber.h"
#include "desktop/Dialogs/PatternRule.h"
#include "desktop/Properties/LanguagePriorityMessages.h"

namespace {
using tsm::properties::kBadLanguages;
using tsm::properties::kLanguagesHow;
constexpr unsigned kForceAspectQuestion = 301;
constexpr unsigned kForceAspectWhy = 302;

// A size edit holds digits only; empty (or anything else) is no limit.
int SizeOf(const std::string& text) { return std::max(tsm::desktop::LeadingInt(text), 0); }
}  // namespace

CDeviceTranscodingPresenter::CDeviceTranscodingPresenter(CDBDevice* device) : m_Device(device) {
    m_Languages = device->TranscodingLanguage;
    m_Transcode = device->DeviceTranscoding;
    m_ForceAspect = device->TranscodingAspectRatio != 0;
    // An index outside the list is pulled to its nearest end: a stored 9 becomes 5, the last of
    // the six entries.
    m_Aspect = std::clamp(device->TranscodingAspectRatio, 0, kAspectCount - 1);
    m_Upscale = device->TranscodingUpscale;
    m_LimitBitrate = device->MaximumBitrate > 0;
    // With no limit the slider keeps its default position; a stored limit of 300 is raised to 600.
    if (m_LimitBitrate) m_Bitrate = std::clamp(device->MaximumBitrate, kMinBitrate, kMaxBitrate);
    m_LimitWidth = device->MaximumWidth > 0;
    if (m_LimitWidth) m_Width = std::to_string(device->MaximumWidth);
    m_LimitHeight = device->MaximumHeight > 0;
    if (m_LimitHeight) m_Height = std::to_string(device->MaximumHeight);
    m_Auto = device->AutoTranscode;
    // Runs last so that a record with transcoding off but, say, upscaling on loads with the
    // dependent options cleared.
    OnTranscodeClicked(m_Transcode);
}

bool CDeviceTranscodingPresenter::LanguagesValid() const {
    return tsm::dialogs::PatternAccepts(kLanguagePattern, m_Languages);
}

// Unticking clears the dependent options, and ticking again does not bring them back.
void CDeviceTranscodingPresenter::OnTranscodeClicked(bool ticked) {
    m_Transcode = ticked;
    if (ticked) return;
    m_ForceAspect = false;
    m_Upscale = false;
    m_Auto = false;
}

void CDeviceTranscodingPresenter::OnBitrateMoved(int position) {
    m_Bitrate = std::clamp(position, kMinBitrate, kMaxBitrate);
}

tsm::dialogs::OkResult CDeviceTranscodingPresenter::OnOK(const tsm::dialogs::Ask& ask) {
    m_Device->DeviceTranscoding = m_Transcode;
    if (!LanguagesValid()) return tsm::dialogs::OkResult::Refused(kBadLanguages, CMsg(kLanguagesHow).Text());
    if (m_ForceAspect) {
        TaskDialogContent question;
        question.icon = TaskDialogContent::kQuestion;
        question.mainInstruction = CMsg(kForceAspectQuestion).Text();
        question.content = CMsg(kForceAspectWhy).Text();
        question.buttons = TaskDialogContent::YesNo();
        // Any answer but Yes leaves the limits and languages in the record as they were.
        if (ask(question) != kYes) return tsm::dialogs::OkResult::Kept();
    }
    m_Device->TranscodingAspectRatio = m_ForceAspect ? m_Aspect : 0;
    m_Device->TranscodingUpscale = m_Upscale;
    m_Device->TranscodingLanguage = m_Languages;
    m_Device->MaximumBitrate = m_LimitBitrate ? m_Bitrate : 0;
    // A ticked limit with an empty edit is stored as 0, so it loads unticked the next time.
    m_Device->MaximumWidth = m_LimitWidth ? SizeOf(m_Width) : 0;
    m_Device->MaximumHeight = m_LimitHeight ? SizeOf(m_Height) : 0;
    m_Device->AutoTranscode = m_Auto;
    return tsm::dialogs::OkResult::Accepted();
}
