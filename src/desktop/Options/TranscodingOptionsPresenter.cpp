/*
 * Keeps the page's limits and hours as plain values and carries out its folder actions. The
 * constructor loads the values from the configuration, the accessors let the page edit them in
 * place, OnKillActive checks the ticked limits and OnOK writes everything back. OnOK does not
 * check again, so OnKillActive has to accept first. The folder methods read the stored path afresh
 * at each call and go on only if CTranscodingFolderWalk finds it usable.
 */
#include "desktop/Options/TranscodingOptionsPresenter.h"

#include <vector>

#include "core/Database/Config/DBConfig.h"
#include "desktop/Base/DesktopLog.h"
#include "desktop/Base/DisplayFormat.h"
#include "desktop/Base/Msg.h"
#include "desktop/Base/WholeNumber.h"
#include "desktop/Options/TranscodingFolderWalk.h"
#include "desktop/Properties/TranscodedFileEraser.h"

namespace {
constexpr const char* kTranscodingOptionsPresenterSource = "CTranscodingOptionsPresenter";
constexpr unsigned kSizeOutOfBounds = 648;
constexpr unsigned kAgeOutOfBounds = 649;
constexpr unsigned kDeleteTranscoded = 650;
constexpr unsigned kFolderSize = 651;
constexpr unsigned kDeleteThumbnails = 652;
constexpr int kShieldIcon = -5;
constexpr double kMinute = 1.0 / (24 * 60);

// Anything but a decimal integer reads as 0 and so fails the range checks.
using tsm::desktop::WholeNumber;

// The constructor starts both times at 0.0, so a bound the configuration leaves untouched counts
// as not set.
bool Usable(const tsm::OleDateTime& time) { return time.GetStatus() == tsm::OleDateTime::valid && time.Value() != 0; }

// Goes through the source one character at a time, so the ampersand of an entity just written is
// not escaped again.
std::string EscapeMarkup(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : std::string(1, c);
    return out;
}
}  // namespace

CTranscodingOptionsPresenter::CTranscodingOptionsPresenter(CDBConfig* config, const tsm::OleDateTime& now)
    : m_Config(config), m_From(now), m_To(now) {
    int size = 0;
    int age = 0;
    config->GetTranscodingLimits(size, age);
    m_SizeText = std::to_string(size);
    m_AgeText = std::to_string(age);
    m_SizeTicked = size > 0;
    m_AgeTicked = age > 0;
    tsm::OleDateTime from(0.0);
    tsm::OleDateTime to(0.0);
    config->GetTranscodingHours(from, to);
    // Both bounds must be set: with one missing, the box stays unticked and both start from the
    // current time.
    m_HoursTicked = Usable(from) && Usable(to);
    if (m_HoursTicked) {
        m_From = from;
        m_To = to;
    }
    // Equal bounds would span no time. Without stored hours both are `now`, so a page opened at
    // 10:00 offers 10:00 to 10:01.
    if (m_From.Value() == m_To.Value()) m_To = tsm::OleDateTime(m_To.Value() + kMinute);
}

void CTranscodingOptionsPresenter::OnTimeChanged(Bound bound, int hour, int minute) {
    tsm::OleDateTime& value = bound == kFrom ? m_From : m_To;
    tsm::OleDateTime changed;
    if (changed.SetDateTime(value.GetYear(), value.GetMonth(), value.GetDay(), hour, minute, 0)) value = changed;
    // Only hour and minute are compared, since the two dates may differ. With both at 23:59, "to"
    // becomes 00:00 of the next day.
    if (m_From.GetHour() == m_To.GetHour() && m_From.GetMinute() == m_To.GetMinute())
        m_To = tsm::OleDateTime(m_To.Value() + kMinute);
}

long long CTranscodingOptionsPresenter::FolderSize() const {
    const std::string folder = m_Config->GetPathToTranscoding();
    return CTranscodingFolderWalk::Usable(folder) ? CTranscodingFolderWalk::Walk(folder, nullptr, false) : 0;
}

std::string CTranscodingOptionsPresenter::SizeMarkup() const {
    return "<TextBlock>" + EscapeMarkup(CMsg(kFolderSize).Text()) + " <Bold>" +
           EscapeMarkup(CDisplayFormat::FormatFileSize(FolderSize(), 1)) + "</Bold></TextBlock>";
}

TaskDialogContent CTranscodingOptionsPresenter::DeleteQuestion(Kind kind) {
    TaskDialogContent spec;
    spec.icon = kShieldIcon;
    spec.mainInstruction = CMsg(kind == kThumbnails ? kDeleteThumbnails : kDeleteTranscoded).Text();
    spec.buttons = TaskDialogContent::YesNo();
    return spec;
}

int CTranscodingOptionsPresenter::Delete(Kind kind) const {
    const std::string folder = m_Config->GetPathToTranscoding();
    if (!CTranscodingFolderWalk::Usable(folder)) {
        DESKTOP_LOG(WARNING, kTranscodingOptionsPresenterSource, "CTranscodingOptionsPresenter::Delete",
                    "Transcoding folder setting is not an absolute existing folder, nothing deleted: '%s'",
                    folder.c_str());
        return 0;
    }
    std::vector<std::string> paths;
    // The list is complete before the first file is erased, so the walk never runs over a folder
    // that is changing.
    CTranscodingFolderWalk::Walk(folder, &paths, kind == kThumbnails);
    // A file that will not go at once is passed over (the label goes on counting
    // it), and so is a copy a transcode still writes: its job is left alone.
    const CTranscodedFileEraser eraser(0, 0, CTranscodedFileEraser::Writer::kLeave);
    int deleted = 0;
    for (const std::string& path : paths)
        if (eraser.Erase(path, folder)) ++deleted;
    return deleted;
}

// An unticked limit is not checked, whatever its text. For a ticked size, 9999 passes, while
// 10000, 0 and "12x" (read as 0) are refused.
tsm::dialogs::OkResult CTranscodingOptionsPresenter::OnKillActive() const {
    if (m_SizeTicked) {
        const int size = WholeNumber(m_SizeText, 0);
        if (size < 1 || size > kMaxSize) return tsm::dialogs::OkResult::Refused(kSizeOutOfBounds);
    }
    if (m_AgeTicked) {
        const int age = WholeNumber(m_AgeText, 0);
        if (age < 1 || age > kMaxAge) return tsm::dialogs::OkResult::Refused(kAgeOutOfBounds);
    }
    return tsm::dialogs::OkResult::Accepted();
}

// An unticked limit is stored as 0, which the constructor reads back as unticked.
void CTranscodingOptionsPresenter::OnOK() {
    m_Config->SetTranscodingLimits(m_SizeTicked ? WholeNumber(m_SizeText, 0) : 0,
                                   m_AgeTicked ? WholeNumber(m_AgeText, 0) : 0);
    m_Config->SetTranscodingHours(m_HoursTicked, m_From, m_To);
}
