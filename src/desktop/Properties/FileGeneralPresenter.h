#pragma once
// The General page of a file's properties without widgets: the descriptive fields
// as the user edits them, and the file's values of six metadata kinds as lists the
// page changes in memory. Nothing reaches the record or the library before
// SaveToFile; play count and last-played date too stay in the page until then, so a
// refused save or Cancel leaves the list's record as it was.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/Records/DBRecords.h"
#include "desktop/Dialogs/MetadataTypeEntries.h"
#include "desktop/Dialogs/OkResult.h"
#include "platform/runtime/OleDateTime.h"

class CDB;
class CDBItemFile;

class CFileGeneralPresenter {
public:
    // The kinds of the type combo, in its order after "<select type>".
    static constexpr std::array<int, 6> kTypeComboKinds = CMetadataTypeEntries::kKinds;
    // The order in which changed lists are stored.
    static constexpr std::array<int, 6> kStoreOrder{4, 5, 15, 3, 16, 6};
    static constexpr int kAlbum = 6;
    // Slider positions: rating + 1.
    static constexpr int kSliderMax = 11;

    using Value = std::shared_ptr<CDBMetadata>;
    using ValueList = std::vector<Value>;

    // Shows the record; with reload also takes the lists and the values at load.
    void LoadFromFile(CDBItemFile* file, bool reload);
    bool IsChanged() const;
    // Checks the names, writes the fields into the record and stores the changed
    // lists in one transaction; then reads the record's values back from the
    // library, so the page shows what is stored.
    tsm::dialogs::OkResult SaveToFile(CDB& db);

    // The fields as the controls show them.
    std::string title, sortTitle, description;
    std::string playCountText, trackText, yearText, monthText;
    int sliderPos = 0;
    int parental = -1;

    // The last-played text: the locale's date and time, empty for none.
    std::string LastPlayedText() const;
    const tsm::OleDateTime& LastPlayed() const { return m_LastPlayed; }

    // Reset: play count and last-played date both cleared.
    void OnReset();
    // The Reset menu's "Reset": only the date cleared, the count shown as 0.
    void OnResetMenuReset();
    // "Set Today": the date becomes now, the count one more than shown.
    void OnSetToday(const tsm::OleDateTime& now);

    // The type combo: 0 is "<select type>".
    void OnTypeSelected(int comboIndex);
    int TypeIndex() const { return m_TypeIndex; }
    int SelectedKind() const { return m_TypeIndex > 0 ? kTypeComboKinds[static_cast<size_t>(m_TypeIndex - 1)] : 0; }
    // The values of the chosen kind shown in the list (those with a text).
    std::vector<std::string> ShownValues() const;
    int SelectedValue() const { return m_SelectedValue; }
    void OnValueSelected(int row) { m_SelectedValue = row; }
    bool ListEnabled() const { return m_TypeIndex > 0; }
    bool AddEnabled() const { return m_TypeIndex > 0; }
    bool DeleteEnabled() const { return m_TypeIndex > 0 && !ShownValues().empty(); }
    // After the Add dialog's OK: a new value of the page's chosen kind; an album
    // replaces the one there was.
    void OnAddMetadata(const std::string& data);
    void OnDeleteMetadata();

    // The current list of a kind (the Online Metadata page merges into them).
    ValueList& List(int dataType);
    const ValueList& List(int dataType) const;

private:
    static size_t Slot(int dataType);
    std::vector<Value> ShownEntries() const;
    void ReadBack(CDB& db);

    CDBItemFile* m_File = nullptr;
    tsm::OleDateTime m_LastPlayed;
    int m_TypeIndex = 0;
    int m_SelectedValue = -1;
    std::array<ValueList, 6> m_Lists, m_ListsAtLoad;  // by Slot
    struct AtLoad {
        std::string title, sortTitle, description;
        int rating = 0, parental = 0, playCount = 0, track = 0, year = 0, month = 0;
        tsm::OleDateTime lastPlayed;
    } m_AtLoad;
};
