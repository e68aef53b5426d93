#pragma once
// The files of one listing as light rows: the Files columns with the container and
// album names, without streams or metadata. The texts of every row share one
// buffer, so a listing of 100k files makes no heap object per file; a row becomes
// a whole record only when a caller asks for it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Records/DBItemFile.h"
#include "platform/runtime/LargeBufferAllocator.h"

class CDBListedFiles {
public:
    // A text of a row: where it sits in the shared buffer.
    struct Text {
        uint32_t offset = 0;
        uint32_t size = 0;
    };
    struct Row {
        long long ID = 0;
        long long ThumbnailID = 0;
        long long ContainerID = 0;
        long long ExtensionID = 0;
        long long AlbumID = 0;
        long long FileSize = 0;
        long long Duration = 0;
        double DateAdded = 0;
        double DateCreated = 0;
        double DateModified = 0;
        double DateLastPlayed = 0;
        int Type = 0;
        int Subtype = 0;
        int Bitrate = 0;
        int PlayCount = 0;
        int Rating = 0;
        int Parental = 0;
        int Year = 0;
        int Month = 0;
        int TrackOrder = 0;
        int Advanced = 0;
        Text Path, Title, SortTitle, FileName, Description, Container, Album;
    };

    size_t Size() const { return m_Order.size(); }
    bool Empty() const { return m_Order.empty(); }
    const Row& At(size_t index) const { return m_Rows[m_Order[index]]; }
    std::string_view View(Text text) const { return {m_Texts.data() + text.offset, text.size}; }

    void Reserve(size_t rows);
    // A row read, not yet listed; the rows read are listed by Arrange.
    Row& Append() { return m_Rows.emplace_back(); }
    size_t Read() const { return m_Rows.size(); }
    Text AddText(std::string_view text);
    // Lists these rows read (their indexes in reading order) after the rows listed;
    // rows read and never listed stay unseen.
    void Arrange(const std::vector<uint32_t>& rowsRead);

    // The row as the listing without details gives it: no streams, no metadata lists.
    std::unique_ptr<CDBItemFile> Record(size_t index) const;
    // The same values into a record kept for the purpose (its lists are left as
    // they are); without `allTexts` the sort title, file name and description too.
    void CopyTo(size_t index, CDBItemFile& file, bool allTexts = true) const;

private:
    std::vector<Row, tsm::LargeBufferAllocator<Row>> m_Rows;  // as read
    std::vector<uint32_t> m_Order;                            // the listing: indexes into m_Rows
    std::basic_string<char, std::char_traits<char>, tsm::LargeBufferAllocator<char>> m_Texts;
};
