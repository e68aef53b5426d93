#pragma once
// The Online Metadata page of a video's properties without widgets: the title
// searched in one of four online sources, the matches stepped through one at a
// time, and the fields of the user's choice applied to the General page's working
// copy and the dialog's artwork. Nothing is stored here: the file dialog stores
// what was applied when it saves.
//
// Every lookup goes through the runner, which the page sets to run it on a worker
// thread while the window stays painted; by default it runs in place.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/Dialogs/OkResult.h"
#include "desktop/Properties/OnlineLookup.h"

class CFilePresenter;
class COnlineMetadataHelperData;

class COnlineMetadataPresenter {
public:
    // The sources in the list's (sorted) order with their numbers.
    static constexpr std::array<int, 4> kSources{2, 3, 1, 5};
    enum SourceIndex { kAmazon = 0, kIMDB = 1, kRottenTomatoes = 2, kTheMovieDB = 3 };
    enum Field { kTitle, kDate, kArtwork, kRanking, kMPAA, kDescription, kMetadata, kFieldCount };
    static constexpr int kSliderMax = 11;
    // The kinds of the metadata-type list after "<select type>".
    static constexpr std::array<int, 6> kTypeKinds{6, 5, 4, 15, 3, 16};

    // The source list's texts, in kSources' order.
    static std::vector<std::string> SourceNames() { return {"Amazon", "IMDB", "Rotten Tomatoes", "TheMovieDB"}; }

    using Runner = std::function<void(const std::function<void()>& lookup)>;

    // What the page's controls show.
    struct View {
        std::string searchTitle;
        int source = kIMDB;  // index into kSources
        std::string status;
        std::string title, date, description;
        std::string artwork;  // picture bytes; empty for none
        int sliderPos = 0;
        int mpaa = 0;       // index into the parental names, -1 for none
        int typeIndex = 0;  // 0 is "<select type>"
        std::vector<std::string> values;
        std::array<bool, kFieldCount> checked{};
        bool replace = true;
        bool fieldsEnabled = false;  // the six field boxes, the edits, slider, lists and radios
        bool artworkEnabled = false;
        bool applyEnabled = false;
        bool previousEnabled = false;
        bool nextEnabled = false;
        bool valuesEnabled = false;
    };

    explicit COnlineMetadataPresenter(CFilePresenter& sheet);
    ~COnlineMetadataPresenter();

    void SetLookup(std::unique_ptr<IOnlineLookup> lookup) { m_Lookup = std::move(lookup); }
    void SetRunner(Runner runner) { m_Run = std::move(runner); }

    View& GetView() { return m_View; }
    const View& GetView() const { return m_View; }

    // After each rebuild of the sheet: the controls as the page starts them, then
    // the search title and ranking of the shown file.
    void Populate();
    // Refused with 403/404 when the source failed, 401/402 when it found nothing;
    // neither changes what is shown.
    tsm::dialogs::OkResult OnSearch();
    void OnPrevious();
    void OnNext();
    // A source chosen in the list: no search, only the enabling for the held answer.
    void OnSourceChanged(int index);
    void OnTypeChanged(int index);
    // Writes the checked fields of the shown match into the General page's working
    // copy and the dialog's artwork; nothing without a match.
    void OnApply();
    // "Apply All": every field the source gives is checked first.
    void CheckAllFields();
    // Shows match N of the held answer again (after the dialog stored the file).
    void ShowResult();

    int ResultNumber() const { return m_Result; }
    int ResultCount();
    int SourceNumber() const { return kSources[static_cast<size_t>(m_View.source)]; }

private:
    void StartControls();
    void ShowMetadataValues();
    void UpdateControls();
    COnlineMetadataHelperData* Current(bool forApply);
    std::vector<std::string> Languages() const;
    IOnlineLookup& Lookup();
    bool GivesDetails() const { return SourceNumber() != 2; }

    CFilePresenter& m_Sheet;
    std::unique_ptr<IOnlineLookup> m_Lookup;
    Runner m_Run;
    View m_View;
    int m_Result = 0;
    int m_SearchedSource = -1;  // the list index last searched; kept across rebuilds
};
