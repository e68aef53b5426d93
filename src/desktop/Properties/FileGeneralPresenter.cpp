/*
 * Holds editable copies of a file's fields and metadata lists beside a snapshot taken at load.
 * LoadFromFile with reload fills both, the handlers change only the copies, and IsChanged compares
 * the two. SaveToFile writes the fields to the record, stores the lists that differ and reads the
 * metadata back. It does not renew the snapshot, so a LoadFromFile with reload has to follow
 * before IsChanged can report a stored page as unchanged.
 */
#include "desktop/Properties/FileGeneralPresenter.h"

#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncsMetadata.h"
#include "core/Records/DBItemFile.h"
#include "desktop/Base/Msg.h"
#include "desktop/Base/WholeNumber.h"
#include "desktop/Dialogs/FolderMessages.h"

namespace {
using tsm::dialogs::kEmptyName;
using tsm::dialogs::kUntitled;

using tsm::desktop::LeadingInt;

// Makes new CDBMetadata objects, so the page's lists share nothing with the record's own entries.
// Null entries are left out, which lets later code dereference the values.
CFileGeneralPresenter::ValueList CopyOf(const CDBMetadataList& list) {
    CFileGeneralPresenter::ValueList copy;
    for (const auto& entry : list)
        if (entry) copy.push_back(std::make_shared<CDBMetadata>(*entry));
    return copy;
}
}  // namespace

// Turns a metadata kind into its index in the list arrays, which is its position in kStoreOrder:
// kind 15 gives 2. A kind not found there falls to the last slot, the album's.
size_t CFileGeneralPresenter::Slot(int dataType) {
    for (size_t i = 0; i < kStoreOrder.size(); ++i)
        if (kStoreOrder[i] == dataType) return i;
    return kStoreOrder.size() - 1;
}

CFileGeneralPresenter::ValueList& CFileGeneralPresenter::List(int dataType) { return m_Lists[Slot(dataType)]; }
const CFileGeneralPresenter::ValueList& CFileGeneralPresenter::List(int dataType) const {
    return m_Lists[Slot(dataType)];
}

// The file pointer is kept for SaveToFile, so the record must outlive its use here. Without
// reload, the lists and the snapshot stay as they were.
void CFileGeneralPresenter::LoadFromFile(CDBItemFile* file, bool reload) {
    m_File = file;
    if (reload) {
        m_Lists[Slot(4)] = CopyOf(file->Artists);
        m_Lists[Slot(5)] = CopyOf(file->AlbumArtists);
        m_Lists[Slot(15)] = CopyOf(file->Authors);
        m_Lists[Slot(3)] = CopyOf(file->Genres);
        m_Lists[Slot(16)] = CopyOf(file->Studios);
        // The record holds its album as an id and a text, which are wrapped here as a list of one
        // so that it can be handled like the other kinds. Without an album text the entry exists
        // but is not shown.
        auto album = std::make_shared<CDBMetadata>();
        album->ID = file->AlbumID;
        album->Data = file->Album;
        album->DataType = kAlbum;
        m_Lists[Slot(kAlbum)] = {album};
        // Copies the pointers, not the values: both arrays refer to the same objects until an
        // entry is added or removed.
        m_ListsAtLoad = m_Lists;
        // Filled by position, so the order must match the members of AtLoad; two swapped numbers
        // would still compile.
        m_AtLoad = {file->Title,     file->SortTitle,  file->Description, file->Rating, file->Parental,
                    file->PlayCount, file->TrackOrder, file->Year,        file->Month,  file->DateLastPlayed};
    }
    // A rating of 7 puts the slider at 8, and -1 puts it at 0. Values outside the range are held
    // at its ends.
    sliderPos = std::clamp(m_AtLoad.rating + 1, 0, kSliderMax);
    if (reload) sliderPos = std::clamp(file->Rating + 1, 0, kSliderMax);
    parental = file->Parental;
    title = file->Title.empty() ? CMsg(kUntitled).Text() : file->Title;
    playCountText = std::to_string(file->PlayCount);
    m_LastPlayed = file->DateLastPlayed;
    description = file->Description;
    trackText = std::to_string(file->TrackOrder);
    yearText = std::to_string(file->Year);
    monthText = std::to_string(file->Month);
    sortTitle = m_AtLoad.sortTitle;
    // Keeps the chosen type across files and moves the selection to its first value.
    OnTypeSelected(m_TypeIndex);
}

std::string CFileGeneralPresenter::LastPlayedText() const {
    return m_LastPlayed.Value() == 0 ? std::string() : m_LastPlayed.Format("%x %X");
}

// Numbers are compared as parsed, so a different spelling of the same number is no change. The
// lists compare pointers: deleting a value and adding the same text again counts as a change,
// while altering a value in place would not be noticed.
bool CFileGeneralPresenter::IsChanged() const {
    return title != m_AtLoad.title || sortTitle != m_AtLoad.sortTitle || sliderPos - 1 != m_AtLoad.rating ||
           parental != m_AtLoad.parental || LeadingInt(playCountText) != m_AtLoad.playCount ||
           description != m_AtLoad.description || LeadingInt(trackText) != m_AtLoad.track ||
           LeadingInt(yearText) != m_AtLoad.year || LeadingInt(monthText) != m_AtLoad.month ||
           !(m_LastPlayed == m_AtLoad.lastPlayed) || m_Lists != m_ListsAtLoad;
}

void CFileGeneralPresenter::OnReset() {
    playCountText = "0";
    // Zero stands for no date; LastPlayedText shows it as an empty text.
    m_LastPlayed = tsm::OleDateTime(0.0);
}

void CFileGeneralPresenter::OnResetMenuReset() { OnReset(); }

void CFileGeneralPresenter::OnSetToday(const tsm::OleDateTime& now) {
    m_LastPlayed = now;
    playCountText = std::to_string(LeadingInt(playCountText) + 1);
}

// Index 0 is the prompt, so valid kinds run from 1 to the number of kinds, and anything outside
// falls back to 0. The selected row becomes the first shown value, or -1 when there is none.
void CFileGeneralPresenter::OnTypeSelected(int comboIndex) {
    m_TypeIndex = comboIndex < 0 || comboIndex > static_cast<int>(kTypeComboKinds.size()) ? 0 : comboIndex;
    m_SelectedValue = ShownEntries().empty() ? -1 : 0;
}

std::vector<CFileGeneralPresenter::Value> CFileGeneralPresenter::ShownEntries() const {
    std::vector<Value> shown;
    if (m_TypeIndex <= 0) return shown;
    // A value without a text stays in the list but is not shown.
    for (const Value& value : List(SelectedKind()))
        if (value && !value->Data.empty()) shown.push_back(value);
    return shown;
}

std::vector<std::string> CFileGeneralPresenter::ShownValues() const {
    std::vector<std::string> texts;
    for (const Value& value : ShownEntries()) texts.push_back(value->Data);
    return texts;
}

// The new value has no library id yet; SaveToFile fills it in after storing.
void CFileGeneralPresenter::OnAddMetadata(const std::string& data) {
    if (m_TypeIndex <= 0) return;
    const int kind = SelectedKind();
    auto value = std::make_shared<CDBMetadata>();
    value->Data = data;
    value->DataType = kind;
    ValueList& list = List(kind);
    // A file has at most one album.
    if (kind == kAlbum) list.clear();
    list.push_back(value);
    OnTypeSelected(m_TypeIndex);
}

void CFileGeneralPresenter::OnDeleteMetadata() {
    const std::vector<Value> shown = ShownEntries();
    if (m_SelectedValue < 0 || m_SelectedValue >= static_cast<int>(shown.size())) return;
    ValueList& list = List(SelectedKind());
    // The selected row counts shown values only, so it cannot index the full list, which may hold
    // hidden ones. Erasing by pointer removes exactly that entry, even if another has the same
    // text.
    std::erase(list, shown[static_cast<size_t>(m_SelectedValue)]);
    OnTypeSelected(m_TypeIndex);
}

tsm::dialogs::OkResult CFileGeneralPresenter::SaveToFile(CDB& db) {
    // Checked before the first assignment, so a refusal leaves the record untouched.
    if (title.empty() || sortTitle.empty()) return tsm::dialogs::OkResult::Refused(kEmptyName);
    CDBItemFile& file = *m_File;
    file.Title = title;
    file.SortTitle = sortTitle;
    file.Rating = sliderPos - 1;
    file.Parental = parental;
    file.PlayCount = LeadingInt(playCountText);
    file.DateLastPlayed = m_LastPlayed;
    file.Description = description;
    file.TrackOrder = LeadingInt(trackText);
    file.Year = LeadingInt(yearText);
    file.Month = LeadingInt(monthText);

    // The lists go in together: a half-stored set of values never shows.
    const bool transaction = db.BeginTransaction();
    bool albumChanged = false;
    for (const int kind : kStoreOrder) {
        const size_t slot = Slot(kind);
        if (m_Lists[slot] == m_ListsAtLoad[slot]) continue;
        // The library call takes lists that own their entries, so both states are copied for it.
        CDBMetadataList before, after;
        for (const Value& value : m_ListsAtLoad[slot]) before.push_back(std::make_unique<CDBMetadata>(*value));
        for (const Value& value : m_Lists[slot]) after.push_back(std::make_unique<CDBMetadata>(*value));
        CDBFuncsMetadata::UpdateFileMetadataList(file.ID, before, after, kind, &db);
        // New values carry the ids they were stored under.
        auto stored = after.begin();
        // Pairs the values by position, which relies on the call leaving "after" in the same order
        // and at least as long.
        for (const Value& value : m_Lists[slot]) value->ID = (*stored++)->ID;
        albumChanged = albumChanged || kind == kAlbum;
    }
    if (albumChanged) {
        // The list and the server read a file's album from its row as well.
        const ValueList& album = m_Lists[Slot(kAlbum)];
        // Stays 0 when no album with a text is left, and that 0 is then stored for the file. The
        // id is read after the loop above, so a new album already has its stored one.
        long long albumID = 0;
        for (const Value& value : album)
            if (!value->Data.empty()) albumID = value->ID;
        db.SetFileAlbum(file.ID, albumID);
    }
    // Ended only if BeginTransaction reported success above.
    if (transaction) db.EndTransaction();
    ReadBack(db);
    return tsm::dialogs::OkResult::Accepted();
}

// Empties the record's values first, so that nothing from before the save remains beside what the
// library returns.
void CFileGeneralPresenter::ReadBack(CDB& db) {
    CDBItemFile& file = *m_File;
    file.Artists.clear();
    file.AlbumArtists.clear();
    file.Authors.clear();
    file.Genres.clear();
    file.Studios.clear();
    file.AlbumID = 0;
    file.Album.clear();
    db.GetItemMetadata(&file);
}
