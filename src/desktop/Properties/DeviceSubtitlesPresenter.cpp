/*
 * Edits how subtitles are shown on a device and carries out what a change of the burn-in switch
 * requires. Font, size and encoding are held as list positions, which the constructor finds from
 * the record and OnOK turns back into values. Work outside the record, such as looking for the
 * font cache, building it or deleting copies, goes through replaceable service functions.
 */
#include "desktop/Properties/DeviceSubtitlesPresenter.h"

#include <algorithm>

#include "core/Records/DBQueueRecords.h"
#include "desktop/Base/Msg.h"
#include "desktop/Dialogs/PatternRule.h"
#include "desktop/Properties/BurnedInCopies.h"
#include "desktop/Properties/FontCache.h"
#include "desktop/Properties/LanguagePriorityMessages.h"
#include "desktop/Properties/TranscodedFileEraser.h"

namespace {
using tsm::properties::kBadLanguages;
using tsm::properties::kLanguagesHow;
constexpr unsigned kDeleteQuestion = 715;
constexpr unsigned kDeleteWhy = 716;

// Gives -1 for a value that is not in the list, and so for an empty list.
int IndexOf(const std::vector<std::string>& list, const std::string& value) {
    const auto it = std::find(list.begin(), list.end(), value);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// The encoder run and the deletions go on threads of their own under a progress
// dialog: the window goes on answering meanwhile.
void FillMissing(CDeviceSubtitlesPresenter::Services& services) {
    // Only the functions the caller left empty are filled in, so each can be replaced separately.
    // OnOK calls them without a check, and calling an empty std::function throws.
    if (!services.findFontCache) services.findFontCache = [] { return CFontCache::Find(CFontCache::Folders()); };
    if (!services.makeFontCache)
        services.makeFontCache = [](const tsm::dialogs::Ask& ask) {
            return CFontCache::Generate(ask, CFontCache::DefaultPaths(), CFontCache::RunWaited);
        };
    if (!services.deleteBurnedIn)
        services.deleteBurnedIn = [](long long deviceID) {
            CBurnedInCopies::Delete(deviceID, CTranscodedFileEraser());
        };
}
}  // namespace

const std::vector<int>& CDeviceSubtitlesPresenter::Sizes() {
    static const std::vector<int> kSizes = {8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34};
    return kSizes;
}

// m_Encoding is a position in this list, and OnOK fetches the list again to read the code, so the
// order must be the same on each call.
std::vector<CodePageEntry> CDeviceSubtitlesPresenter::Encodings() { return CCodePageList::SortedByName(); }

CDeviceSubtitlesPresenter::CDeviceSubtitlesPresenter(CDBDevice* device, Services services)
    : m_Device(device), m_Services(std::move(services)) {
    FillMissing(m_Services);
    m_Languages = device->SubtitlesLanguage;
    const auto& sizes = Sizes();
    m_Size =
        std::max(0, static_cast<int>(std::find(sizes.begin(), sizes.end(), device->SubtitlesSize) - sizes.begin()));
    // A size that is not offered falls back to the first entry: 18 gives position 5, while 15
    // gives 14, one past the end, and so becomes 0, which is size 8.
    if (m_Size >= static_cast<int>(sizes.size())) m_Size = 0;
    const auto& fonts = m_Services.fonts;
    // The stored face is tried first, then the preferred one, then the first in the list. With no
    // fonts the position stays -1, which OnOK tests for.
    m_Font = IndexOf(fonts, device->SubtitlesFont);
    if (m_Font < 0) m_Font = IndexOf(fonts, kPreferredFont);
    if (m_Font < 0 && !fonts.empty()) m_Font = 0;
    m_Color = device->SubtitlesColor;
    m_Burn = device->SubtitlesBurn;
    const std::vector<CodePageEntry> encodings = Encodings();
    const auto encoding = std::find_if(encodings.begin(), encodings.end(), [&](const CodePageEntry& entry) {
        return entry.code == device->SubtitlesEncoding;
    });
    const auto utf8 = std::find_if(encodings.begin(), encodings.end(),
                                   [](const CodePageEntry& entry) { return entry.code == kUtf8; });
    // An unknown stored encoding falls back to UTF-8, which the list therefore has to contain.
    m_Encoding = static_cast<int>((encoding != encodings.end() ? encoding : utf8) - encodings.begin());
    m_Scale = std::clamp(device->SubtitlesScale, kMinScale, kMaxScale);
    // The box is not stored separately: any scale other than kUnscaled counts as ticked, and OnOK
    // writes kUnscaled for an unticked one.
    m_Scaled = m_Scale != kUnscaled;
}

bool CDeviceSubtitlesPresenter::LanguagesValid() const {
    return tsm::dialogs::PatternAccepts(kLanguagePattern, m_Languages);
}

void CDeviceSubtitlesPresenter::OnFontNamed(const std::string& face) {
    // A face that is not in the list leaves the selection as it was.
    if (const int index = IndexOf(m_Services.fonts, face); index >= 0) m_Font = index;
}

void CDeviceSubtitlesPresenter::OnScaleMoved(int position) { m_Scale = std::clamp(position, kMinScale, kMaxScale); }

tsm::dialogs::OkResult CDeviceSubtitlesPresenter::OnOK(const tsm::dialogs::Ask& ask) {
    if (!LanguagesValid()) return tsm::dialogs::OkResult::Refused(kBadLanguages, CMsg(kLanguagesHow).Text());
    // Must be read before the next line overwrites it; the question at the end depends on the old
    // value.
    const bool burnedBefore = m_Device->SubtitlesBurn;
    m_Device->SubtitlesBurn = m_Burn;
    // The cache is looked for only when burning in is on, and built only when none is found. If
    // building fails, the OK ends here, before the other settings are written.
    if (m_Burn && m_Services.findFontCache().empty() && !m_Services.makeFontCache(ask))
        return tsm::dialogs::OkResult::Kept();

    // With no installed font to choose from, the stored face stays.
    if (m_Font >= 0 && m_Font < static_cast<int>(m_Services.fonts.size()))
        m_Device->SubtitlesFont = m_Services.fonts[static_cast<size_t>(m_Font)];
    m_Device->SubtitlesSize = Sizes()[static_cast<size_t>(m_Size)];
    m_Device->SubtitlesColor = m_Color;
    m_Device->SubtitlesEncoding = Encodings()[static_cast<size_t>(m_Encoding)].code;
    m_Device->SubtitlesScale = m_Scaled ? m_Scale : kUnscaled;
    m_Device->SubtitlesLanguage = m_Languages;

    // Only switching burn-in from on to off raises the question. Any answer but yes keeps the
    // copies, and the OK is accepted either way.
    if (burnedBefore && !m_Burn) {
        if (ask(tsm::dialogs::YesNoQuestion(kDeleteQuestion, kDeleteWhy)) == kYes)
            m_Services.deleteBurnedIn(m_Device->ID);
    }
    return tsm::dialogs::OkResult::Accepted();
}
