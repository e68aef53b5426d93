/*
 * Keeps the page's state in one View, which the actions change and the enabling flags are then
 * worked out from. A search replaces the lookup's held answer and records the list index it was
 * made with; the matches are then fetched one at a time, through the runner when one is set, and
 * copied into the view. Applying fetches the shown match again, writes the checked fields into the
 * sheet's General presenter and restarts the view from that working copy.
 */
#include "desktop/Properties/OnlineMetadataPresenter.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "core/Database/Config/DBConfig.h"
#include "core/Library/Online/OnlineMetadataHelperData.h"
#include "core/Records/DBFuncsItemTypes.h"
#include "core/Records/DBFuncsText.h"
#include "core/Records/DBItemFile.h"
#include "desktop/App/TesmarinMediaApp.h"
#include "desktop/Base/Msg.h"
#include "desktop/Dialogs/PictureStore.h"
#include "desktop/Properties/FilePresenter.h"
#include "desktop/Properties/OnlineHelperLookup.h"
#include "platform/runtime/StringUtil.h"

namespace {
constexpr unsigned kPressSearch = 400;
constexpr unsigned kNotFound = 401;
constexpr unsigned kNotFoundContent = 402;
constexpr unsigned kConnectError = 403;
constexpr unsigned kConnectErrorContent = 404;
constexpr unsigned kViewing = 405;
constexpr int kParentalLevels = 8;
// The five kinds that "Replace" empties; the album is replaced by its own rule.
constexpr std::array<int, 5> kListKinds{4, 5, 15, 3, 16};

// A kind without a case of its own gets the albums; among kTypeKinds that is 6.
const CDBMetadataList& ListOf(const COnlineMetadataHelperData& result, int kind) {
    switch (kind) {
        case 3:
            return result.Genres;
        case 4:
            return result.Artists;
        case 5:
            return result.AlbumArtists;
        case 15:
            return result.Creators;
        case 16:
            return result.Studios;
        default:
            return result.Albums;
    }
}

// The found values the working list lacks, added by the library's own merge rule.
void MergeInto(CFileGeneralPresenter::ValueList& target, const CDBMetadataList& found, int kind) {
    // The merge works on a list that owns its records, so the target is copied first and its own
    // objects stay untouched. The loop below relies on new values being appended: with two values
    // held and one new, `before` is 2 and only the entry at index 2 is added to the target, marked
    // with the kind.
    CDBMetadataList held;
    for (const auto& value : target) held.push_back(std::make_unique<CDBMetadata>(*value));
    const size_t before = held.size();
    CDBFuncsText::MergeMetadataLists(held, found);
    for (auto added = std::next(held.begin(), static_cast<long>(before)); added != held.end(); ++added) {
        (*added)->DataType = kind;
        target.push_back(std::make_shared<CDBMetadata>(**added));
    }
}

// The first rating name that begins with the service's text, ignoring case; the
// first name for no text, none (-1) when no name fits.
int ParentalIndex(const std::string& certification) {
    if (certification.empty()) return 0;
    for (int level = 0; level < kParentalLevels; ++level)
        if (tsm::str::StartsWithNoCase(CDBFuncsItemTypes::GetParentalRatingName(level), certification)) return level;
    return -1;
}
}  // namespace

COnlineMetadataPresenter::COnlineMetadataPresenter(CFilePresenter& sheet) : m_Sheet(sheet) { StartControls(); }

COnlineMetadataPresenter::~COnlineMetadataPresenter() = default;

IOnlineLookup& COnlineMetadataPresenter::Lookup() {
    // Made on first use, so a lookup handed to SetLookup beforehand means the online client is not
    // built here.
    if (!m_Lookup) {
        CTesmarinMediaApp* app = CTesmarinMediaApp::Get();
        m_Lookup = std::make_unique<COnlineHelperLookup>(app ? app->GetTaskManager() : nullptr);
    }
    return *m_Lookup;
}

void COnlineMetadataPresenter::StartControls() {
    // Only the search title outlives the reset; the checked boxes, the chosen type and the shown
    // values go back to their defaults.
    const std::string searchTitle = m_View.searchTitle;
    m_View = View();
    m_View.searchTitle = searchTitle;
    m_View.status = CMsg(kPressSearch).Text();
    if (m_SearchedSource >= 0) {
        // The held matches belong to the source searched last: it stays chosen, so
        // they keep showing by their own source's rules.
        m_View.source = m_SearchedSource;
    } else {
        CDBConfig* config = CDBConfig::GetDB(false, false);
        const int engine = config ? config->GetDefaultOnlineVideoEngine() : -1;
        // The setting's 0 to 2 become list index 1 to 3, so 2 selects kTheMovieDB. Any other
        // value, or no settings database, selects kIMDB.
        m_View.source = engine >= 0 && engine <= 2 ? engine + 1 : kIMDB;
    }
}

void COnlineMetadataPresenter::Populate() {
    const CDBItemFile* file = m_Sheet.File();
    StartControls();
    m_View.searchTitle = CDBFuncsText::GetCleanTitle(file->Title);
    // A slider position is the rating plus one: -1 gives 0, 0 gives 1 and 10 gives 11. Values
    // beyond that are clamped.
    m_View.sliderPos = std::clamp(file->Rating + 1, 0, kSliderMax);
    // StartControls has just set the type index to 0, so this empties the value list without a
    // fetch.
    ShowMetadataValues();
    UpdateControls();
}

int COnlineMetadataPresenter::ResultCount() { return m_SearchedSource < 0 ? 0 : Lookup().Count(SourceNumber()); }

std::vector<std::string> COnlineMetadataPresenter::Languages() const {
    CDBConfig* config = CDBConfig::GetDB(false, false);
    const std::string setting = config ? config->GetTheMovieDBLanguage() : std::string();
    // Splits the setting at its commas and skips empty parts: "de,,en" gives "de" and "en", in
    // that order. At the last part find() returns npos, which min() turns into the text's end, and
    // the next start lies past it and ends the loop.
    std::vector<std::string> languages;
    size_t start = 0;
    while (start <= setting.size()) {
        const size_t comma = std::min(setting.find(',', start), setting.size());
        if (comma > start) languages.push_back(setting.substr(start, comma - start));
        start = comma + 1;
    }
    if (setting.empty()) languages.push_back("en");
    return languages;
}

COnlineMetadataHelperData* COnlineMetadataPresenter::Current(bool forApply) {
    if (m_SearchedSource < 0) return nullptr;
    // Read here: the worker has no database connection of its own.
    const std::vector<std::string> languages = SourceNumber() == 5 ? Languages() : std::vector<std::string>();
    // Lookup, source and index are taken before the runner starts, so the fetch itself reads no
    // member of the presenter.
    IOnlineLookup& lookup = Lookup();
    const int source = SourceNumber();
    const int n = m_Result;
    COnlineMetadataHelperData* found = nullptr;
    // The lambda refers to locals of this call, and `found` is returned right after it, so a
    // runner must not return before the lookup has finished.
    const auto fetch = [&] { found = lookup.Fetch(source, n, forApply, languages); };
    if (m_Run)
        m_Run(fetch);
    else
        fetch();
    return found;
}

tsm::dialogs::OkResult COnlineMetadataPresenter::OnSearch() {
    // An old position means nothing in a new answer, so stepping starts again at the first match.
    m_Result = 0;
    // The cleaned title goes back into the view, so the field shows the text that was really
    // searched.
    m_View.searchTitle = CDBFuncsText::GetCleanTitle(m_View.searchTitle);
    IOnlineLookup& lookup = Lookup();
    const int source = SourceNumber();
    const std::string title = m_View.searchTitle;
    bool answered = false;
    bool found = false;
    const auto search = [&] { found = lookup.Search(source, title, answered); };
    if (m_Run)
        m_Run(search);
    else
        search();
    // Whatever was held before is gone with the new answer.
    m_SearchedSource = m_View.source;
    if (!answered) return tsm::dialogs::OkResult::Refused(kConnectError, CMsg(kConnectErrorContent).Text());
    if (!found) return tsm::dialogs::OkResult::Refused(kNotFound, CMsg(kNotFoundContent).Text());
    ShowResult();
    UpdateControls();
    return tsm::dialogs::OkResult::Accepted();
}

void COnlineMetadataPresenter::ShowResult() {
    // The status counts from one: index 0 of three matches is shown as 1 and 3. It is set before
    // the fetch, so it changes even when no record comes back.
    m_View.status =
        CMsg::Format(kViewing, {static_cast<long long>(m_Result) + 1, static_cast<long long>(ResultCount())});
    const COnlineMetadataHelperData* result = Current(false);
    if (!result) return;
    m_View.artwork = result->HasPicture()
                         ? std::string(reinterpret_cast<const char*>(result->ImageData.get()), result->ImageSize)
                         : std::string();
    // Source 2 fills only the artwork; title, date, ranking and the other fields keep what they
    // held.
    if (!GivesDetails()) return;
    m_View.title = result->Title;
    m_View.date = result->Date;
    m_View.sliderPos = std::clamp(result->Rating + 1, 0, kSliderMax);
    m_View.mpaa = ParentalIndex(result->Certification);
    m_View.description = result->Description;
    ShowMetadataValues();
}

void COnlineMetadataPresenter::ShowMetadataValues() {
    m_View.values.clear();
    m_View.valuesEnabled = false;
    if (m_View.typeIndex <= 0) return;
    // Fetched with the detail flag set, unlike the fetch in ShowResult, so with a type selected
    // each shown match is fetched twice.
    const COnlineMetadataHelperData* result = Current(true);
    if (!result) return;
    m_View.valuesEnabled = true;
    // Index 0 is the placeholder entry, hence the minus one: type index 2 reads kTypeKinds[1],
    // which is 5, the album artists.
    for (const auto& value : ListOf(*result, kTypeKinds[static_cast<size_t>(m_View.typeIndex - 1)]))
        if (value && !value->Data.empty()) m_View.values.push_back(value->Data);
}

void COnlineMetadataPresenter::UpdateControls() {
    const int count = ResultCount();
    const bool any = count > 0;
    m_View.fieldsEnabled = any && GivesDetails();
    m_View.artworkEnabled = m_View.applyEnabled = any;
    m_View.previousEnabled = any && m_Result > 0;
    // With three matches, Previous is off at index 0 and Next is off at index 2.
    m_View.nextEnabled = any && m_Result < count - 1;
    // Goes back to true on each call, so a choice to add instead of replace does not outlast a
    // step to another match or a change of source.
    m_View.replace = true;
}

void COnlineMetadataPresenter::OnPrevious() {
    if (m_Result <= 0) return;
    --m_Result;
    ShowResult();
    UpdateControls();
}

void COnlineMetadataPresenter::OnNext() {
    // Without matches the test is 0 >= -1, so the index stays at 0.
    if (m_Result >= ResultCount() - 1) return;
    ++m_Result;
    ShowResult();
    UpdateControls();
}

void COnlineMetadataPresenter::OnSourceChanged(int index) {
    if (index < 0 || index >= static_cast<int>(kSources.size())) return;
    // m_SearchedSource is left alone, so the next StartControls puts the list back to the source
    // searched last.
    m_View.source = index;
    UpdateControls();
}

void COnlineMetadataPresenter::OnTypeChanged(int index) {
    // The upper bound is inclusive because the kinds start at index 1: 1 to 6 are valid, and
    // anything else falls back to the placeholder.
    m_View.typeIndex = index < 0 || index > static_cast<int>(kTypeKinds.size()) ? 0 : index;
    ShowMetadataValues();
}

void COnlineMetadataPresenter::CheckAllFields() {
    // Only sets the check marks, so it has to run before OnApply. Source 2 gets the artwork alone,
    // the same split GivesDetails makes.
    switch (SourceNumber()) {
        case 1:
        case 3:
        case 5:
            m_View.checked.fill(true);
            return;
        case 2:
            m_View.checked.fill(false);
            m_View.checked[kArtwork] = true;
            return;
        default:
            return;
    }
}

void COnlineMetadataPresenter::OnApply() {
    const COnlineMetadataHelperData* result = Current(true);
    if (!result) return;
    CFileGeneralPresenter& general = m_Sheet.General();
    const auto& checked = m_View.checked;
    // Title, date, ranking, parental rating and description are taken from the view, so changes
    // made there count; the picture and the lists come from the fetched record.
    if (checked[kTitle]) general.title = m_View.title;
    if (checked[kDate]) {
        int year = 0, month = 0, day = 0;
        // Only a full year-month-day date is taken; the day has no field.
        if (std::sscanf(m_View.date.c_str(), "%d-%d-%d", &year, &month, &day) == 3) {
            // Converting through int drops leading zeros: "2004-03-09" gives "2004" and "3". A
            // bare "2004" fills one number only and leaves both fields as they were.
            general.yearText = std::to_string(year);
            general.monthText = std::to_string(month);
        }
    }
    // A match without a picture leaves the file's artwork alone.
    if (checked[kArtwork] && result->HasPicture()) {
        std::string bytes(reinterpret_cast<const char*>(result->ImageData.get()), result->ImageSize);
        // Braced initialisers are evaluated from left to right, so the hash is taken before the
        // bytes are moved away.
        m_Sheet.OnPictureChanged({tsm::dialogs::PictureHash(bytes), false, std::move(bytes)});
    }
    if (checked[kRanking]) general.sliderPos = m_View.sliderPos;
    if (checked[kMPAA]) general.parental = m_View.mpaa;
    if (checked[kDescription]) general.description = m_View.description;
    if (checked[kMetadata]) {
        for (const int kind : kListKinds) {
            // Cleared whether or not the match has values of this kind, so with Replace set a kind
            // the match lacks ends up empty.
            if (m_View.replace) general.List(kind).clear();
            MergeInto(general.List(kind), ListOf(*result, kind), kind);
        }
        // A file has one album: a found one replaces it, whichever radio is set.
        if (!result->Albums.empty()) {
            general.List(CFileGeneralPresenter::kAlbum).clear();
            MergeInto(general.List(CFileGeneralPresenter::kAlbum), result->Albums, CFileGeneralPresenter::kAlbum);
        }
        // Selects the type already chosen once more, now that the lists behind it have changed.
        general.OnTypeSelected(general.TypeIndex());
    }
    // The page starts again as after a rebuild, from the working copy, and shows the
    // same match.
    StartControls();
    m_View.searchTitle = CDBFuncsText::GetCleanTitle(general.title);
    // The working copy already holds a slider position, so one is not added here as it is in
    // Populate.
    m_View.sliderPos = std::clamp(general.sliderPos, 0, kSliderMax);
    UpdateControls();
    ShowResult();
}
