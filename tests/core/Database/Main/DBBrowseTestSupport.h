/*
 * Fills the database for browse tests without going through a media scan. A MediaFile describes
 * one file through chained calls; AddMedia inserts its row first and then uses the new id for the
 * streams, metadata links and folder link. The fixture owns the renderers and their profiles and
 * remembers which metadata values it has written, so files can share them. The base fixture must
 * have opened the database before the helpers are called. The free functions at the end build
 * criteria lists for AddPlaylist.
 */
#pragma once
// A generated library on top of a new main database with its default tree: media
// files with streams, metadata values (genres, artists, albums), parental levels
// and ratings, written row by row with SQL, and the renderers that browse it.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/Database/Main/DBMainTestSupport.h"
#include "core/Devices/Device.h"
#include "core/Records/DBQueueRecords.h"
#include "platform/runtime/OleDateTime.h"

namespace tsm::test {

// The three types are consecutive, and AddMedia relies on it to pick the file extension.
constexpr int kMusic = 10;
constexpr int kVideo = 11;
constexpr int kPhoto = 12;
constexpr int kGenre = 3;
constexpr int kArtist = 4;
constexpr int kAlbum = 6;

struct MediaFile {
    MediaFile(int type, std::string title, int parental = 0, int rating = 0, int width = 0)
        : type(type), title(std::move(title)), parental(parental), rating(rating), width(width) {}
    // Can be repeated, also for the same data type: a file with two genres gets two links.
    // Returning the object lets the calls be chained on a temporary inside the AddMedia call.
    MediaFile& With(int dataType, std::string value) {
        metadata.emplace_back(dataType, std::move(value));
        return *this;
    }
    MediaFile& Added(long long date) {
        dateAdded = date;
        return *this;
    }

    int type;
    std::string title;
    int parental;
    int rating;
    int width;  // of the video or image stream; 0 for none
    long long dateAdded = 0;
    std::vector<std::pair<int, std::string>> metadata;  // DataType, value
};

class BrowseDBTest : public MainDBTest {
protected:
    // Adds the file with its streams and metadata links, linked to `folderID` when above 0.
    long long AddMedia(const MediaFile& media, long long folderID = 0) {
        // Indexed by type minus kMusic, so kPhoto gives 2 and "jpg". A further type needs an entry
        // here.
        static const char* const extensions[] = {"mp3", "mkv", "jpg"};
        // The running number keeps paths distinct even when titles repeat, as in
        // "/srv/media/3-Clip 18.mkv".
        const std::string path =
            "/srv/media/" + std::to_string(++m_Files) + "-" + media.title + "." + extensions[media.type - kMusic];
        // Parameter 3 is used three times, so the title also serves as sort title and file name.
        tsm::db::Statement insert(
            Connection(),
            "INSERT INTO Files (Type, Subtype, Path, Title, SortTitle, FileName, Rating, Parental, DateAdded, "
            "Year, Month, PlayCount) VALUES(?1, 0, ?2, ?3, ?3, ?3, ?4, ?5, ?6, 2020, 1, 0)");
        insert.BindInt(1, media.type).BindText(2, path).BindText(3, media.title).BindInt(4, media.rating);
        insert.BindInt(5, media.parental).BindInt64(6, media.dateAdded);
        EXPECT_TRUE(insert.StepDone()) << media.title;
        // Read before the streams and links are inserted, as those add rows of their own.
        const long long id = insert.InsertedRowId();
        // A video gets a picture stream and a sound stream, a photo only the first and music only
        // the second.
        if (media.type != kMusic) AddStream(id, media.type == kPhoto ? 12 : 11, media.width);
        if (media.type != kPhoto) AddStream(id, 10, 0);
        for (const auto& [dataType, value] : media.metadata) {
            Run("INSERT INTO MetadataToFiles VALUES(" + std::to_string(MetadataID(dataType, value)) + ", " +
                std::to_string(id) + ")");
        }
        if (folderID > 0) Link(id, folderID);
        return id;
    }

    // The height is half the width, so 1280 gives 640. Type 10 gets the sound codec and other
    // types "h264", photos included.
    void AddStream(long long fileID, int type, int width) {
        tsm::db::Statement insert(
            Connection(), "INSERT INTO FileStreams (FileID, Type, Codec, Width, Height) VALUES(?1, ?2, ?3, ?4, ?5)");
        insert.BindInt64(1, fileID).BindInt(2, type).BindText(3, type == 10 ? "mp3" : "h264");
        insert.BindInt(4, width).BindInt(5, width / 2);
        EXPECT_TRUE(insert.StepDone());
    }

    // Returns the id of a value and inserts it on first use. Two songs with the genre "Rock" share
    // one row, while the same text under another data type gets its own.
    long long MetadataID(int dataType, const std::string& value) {
        auto found = m_Metadata.find({dataType, value});
        if (found != m_Metadata.end()) return found->second;
        tsm::db::Statement insert(Connection(), "INSERT INTO Metadata VALUES(NULL, ?1, ?2)");
        insert.BindInt(1, dataType).BindText(2, value);
        EXPECT_TRUE(insert.StepDone());
        return m_Metadata[{dataType, value}] = insert.InsertedRowId();
    }

    // A dynamic playlist of the given criteria (top-level nodes), stored as the
    // criteria editor stores it.
    long long AddPlaylist(const std::string& title, CDBCriteriaList criteria, int sortAttribute = 19,
                          bool ascending = true, int limitValue = 0, long long parentID = 0) {
        // A parent of 0 stands for the My Music folder here, not for the root.
        if (parentID == 0) parentID = db->GetFolderIDBySubtype(3);
        // A limit above 0 also sets the flag before it: 100 is stored as 1 and 100, no limit as 0
        // and 0.
        const long long id = db->InsertFolder(31, parentID, 0, sortAttribute, ascending, title, "", 6,
                                              limitValue > 0 ? 1 : 0, limitValue, "");
        // Comes second because the criteria are stored under the id of the new folder.
        db->AddFolderCriteria(criteria, id);
        return id;
    }

    std::unique_ptr<CDBItemFolder> LoadFolder(long long id, const CDBDevice* device = nullptr) {
        std::unique_ptr<CDBItemFolder> folder;
        EXPECT_TRUE(db->GetItemFolder(id, folder, true, device)) << id;
        return folder;
    }

    // A renderer seen by the server, recognised as a profile of that device type.
    CDBDevice& Device(int rating, int deviceType = 0) {
        // The device gets only a raw pointer to its profile, so the fixture keeps both. Holding
        // them through unique_ptr keeps earlier references valid when the vectors grow.
        m_Profiles.push_back(std::make_unique<CDevice>("profile", deviceType));
        m_Devices.push_back(std::make_unique<CDBDevice>());
        CDBDevice& device = *m_Devices.back();
        // Numbered after the device is added, so the first one is renderer-1 and no two in a test
        // share an id.
        device.DeviceUUID = "uuid:renderer-" + std::to_string(m_Devices.size());
        device.DeviceRating = rating;
        device.SetDefinition(m_Profiles.back().get());
        return device;
    }

    template <class List>
    static std::vector<std::string> Titles(const List& items) {
        std::vector<std::string> titles;
        for (const auto& item : items) titles.push_back(item->Title);
        return titles;
    }

private:
    int m_Files = 0;
    std::map<std::pair<int, std::string>, long long> m_Metadata;
    // Declared before the devices and therefore destroyed after them, so no device outlives its
    // profile.
    std::vector<std::unique_ptr<CDevice>> m_Profiles;
    std::vector<std::unique_ptr<CDBDevice>> m_Devices;
};

// A criteria node; text values for the text operators, numbers for the others.
inline std::unique_ptr<CDBCriteria> Criterion(int field, int operand, long long number, std::string text = "",
                                              int relationSibling = 1) {
    auto node = std::make_unique<CDBCriteria>();
    node->Type = field;
    node->Operand = operand;
    node->NumericValue = number;
    node->Value = std::move(text);
    node->RelationSibling = relationSibling;
    return node;
}

template <class... Nodes>
CDBCriteriaList CriteriaOf(Nodes... nodes) {
    // The nodes are move-only and cannot come from an initializer list, so they are moved in one
    // by one, in the order given.
    CDBCriteriaList list;
    (list.push_back(std::move(nodes)), ...);
    return list;
}

}  // namespace tsm::test
