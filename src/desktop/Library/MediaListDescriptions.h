#pragma once
// The markup captions of the media list's merged cells: a folder row's title with
// its counts and parental rating, a file row's title, type line and hidden stream
// list, length and size, metadata lines, album and creators, ratings, plays, year
// and month, track and dates. They read the column widths and nothing else of the
// list. Every text from the library, file tags or the device file is escaped, the
// stream texts too, so a tag never adds elements to the list.

#include <array>
#include <string>

#include "core/Records/DBItemFile.h"
#include "core/Records/DBItemFolder.h"

class CMediaListDescriptions {
public:
    static constexpr int kColumns = 20;
    // With this many rows or more the file descriptions carry no media icon.
    static constexpr int kIconRowLimit = 500;
    using Widths = std::array<int, kColumns>;

    explicit CMediaListDescriptions(const Widths& widths) : m_Widths(widths) {}

    // Empty for columns without a caption.
    std::string BuildFolderMarkup(int column, const CDBItemFolder& folder) const;
    std::string BuildFileMarkup(int column, const CDBItemFile& file, int rows) const;
    // The columns whose captions a file row gets (online URLs and captured streams fewer).
    static bool FileColumnHasCaption(int column, int fileType);
    static std::string BuildStreamLine(const CDBItemFile& file, const CDBStream& stream);
    // At most `maxLines` lines show; more scroll inside a viewer of maxLines x 16 px.
    static std::string BuildMetadataLines(const CDBMetadataList& values, int maxLines);
    static std::string Escaped(std::string text);

private:
    int Sum(int first, int last) const;
    std::string FileTitle(const CDBItemFile& file, int rows) const;

    Widths m_Widths;
};
