/*
 * Turns one folder or file record into the markup strings that the list's merged cells are drawn
 * from. A caller picks a column; the builder for that row kind switches on the column number and
 * returns one caption, or an empty string when the column has none. Widths written into the markup
 * are sums of the stored column widths, so a caption matches them only as long as those widths
 * stay current. Stream lines and metadata lines are built by static helpers that need no widths.
 * Record text passes through one escaping helper before it is joined to markup.
 */
#include "desktop/Library/MediaListDescriptions.h"

#include "core/Records/DBFuncsFormat.h"
#include "core/Records/DBFuncsItemTypes.h"
#include "core/Records/DBFuncsXml.h"
#include "core/Records/DBItemTypeCodes.h"
#include "desktop/Base/DisplayFormat.h"
#include "desktop/Base/Msg.h"

namespace {
using F = CDBFuncsFormat;

// The trailing space is part of the label, so callers append the value directly after it.
std::string Label(unsigned id) { return F::FormatString("<Run Foreground='#888888'>%s:</Run> ", CMsg(id).c_str()); }
// The text follows the locale's date and time layout, so callers escape it before putting it into
// markup.
std::string ShownDate(const tsm::OleDateTime& date) { return date.Format("%c"); }
}  // namespace

// Takes its argument by value because the escaping edits the string in place; the record's own
// text stays as it was. Call it once per text: a second pass would escape the ampersands the first
// one wrote.
std::string CMediaListDescriptions::Escaped(std::string text) {
    CDBFuncsXml::EscapeXMLW(text);
    return text;
}

// Both ends are included, so three columns of 50 starting at `first` give 150. A range with `last`
// below `first` gives 0. The indexes are not checked: callers keep them within 0 to kColumns - 1.
int CMediaListDescriptions::Sum(int first, int last) const {
    int total = 0;
    for (int i = first; i <= last; ++i) total += m_Widths[static_cast<size_t>(i)];
    return total;
}

std::string CMediaListDescriptions::BuildFolderMarkup(int column, const CDBItemFolder& folder) const {
    if (column == 1) {
        // The title block and its Bold are left open here. Each branch below therefore has to
        // start by closing them, and has to end by closing the StackPanel.
        std::string text = F::FormatString(
            "<StackPanel Margin='0,0,0,0' MinHeight='56' VerticalAlignment='Top' HorizontalAlignment='Left' "
            "Width='%d'><TextBlock Padding='0,0,0,0'><Bold>",
            Sum(1, 9));
        text += Escaped(folder.Title);
        const char* count = "</Bold></TextBlock><TextBlock Padding='10,0,0,0'>%s: <Bold>";
        if (folder.ChildFolderCount >= 1 && folder.ChildFileCount >= 1) {
            text += F::FormatString(count, CMsg(512).c_str()) + F::FormatInt64(folder.ChildFolderCount);
            text += F::FormatString("</Bold>, %s: <Bold>", CMsg(520).c_str()) + F::FormatInt64(folder.ChildFileCount);
            text += "</Bold></TextBlock></StackPanel>";
        } else if (folder.ChildFileCount >= 1) {
            text += F::FormatString(count, CMsg(520).c_str()) + F::FormatInt64(folder.ChildFileCount);
            text += "</Bold></TextBlock></StackPanel>";
        } else if (folder.ChildFolderCount < 1) {
            // Reached only when the file count is below 1 as well, since the two branches before
            // have taken every folder with files. Testing the child folders alone is enough to
            // know that the folder is empty.
            text += F::FormatString(
                "</Bold></TextBlock><TextBlock Padding='10,0,0,0'><Italic>%s</Italic></TextBlock>"
                "</StackPanel>",
                Escaped(CMsg(572)).c_str());
        } else {
            text += F::FormatString(count, CMsg(512).c_str()) + F::FormatInt64(folder.ChildFolderCount);
            text += "</Bold></TextBlock></StackPanel>";
        }
        return text;
    }
    if (column == 10) {
        // The block is returned even without a rating, so this column's markup is never an empty
        // string.
        std::string text = F::FormatString("<TextBlock TextTrimming='CharacterEllipsis' Width='%d'>", Sum(10, 11));
        if (folder.Parental != 0) text += Label(359) + CDBFuncsItemTypes::GetParentalRatingName(folder.Parental);
        return text + "</TextBlock>";
    }
    return {};
}

// Keep this list in step with the switch in BuildFileMarkup, which does not ask here and builds a
// caption for whatever type it is given.
bool CMediaListDescriptions::FileColumnHasCaption(int column, int fileType) {
    const bool full = fileType != kOnlineURL && fileType != kCapturedStream;
    switch (column) {
        case 1:
        case 10:
        case 12:
        case 14:
        case 16:
            return true;
        case 3:
        case 5:
        case 6:
        case 8:
        case 9:
        case 18:
            return full;
        default:
            return false;
    }
}

std::string CMediaListDescriptions::FileTitle(const CDBItemFile& file, int rows) const {
    const std::string title = Escaped(file.Title);
    // The format ends inside the ToolTip attribute; the next statement supplies the title and the
    // closing quote. The same escaped title serves as tooltip and as visible text, so a title cut
    // off by the ellipsis can still be read in full.
    std::string text = F::FormatString(
        "<StackPanel MinHeight='56' Width='%d'><TextBlock Padding='0,0,4,0' TextTrimming='CharacterEllipsis' "
        "ToolTip='",
        Sum(1, 2));
    text += title + "'><Run FontSize='13' FontWeight='Bold'>" + title + "</Run></TextBlock>";
    // The click action names the next control, so the collapsed stream block must stay directly
    // behind this one. An element put between them would be toggled instead.
    text += F::FormatString(
        "<TextBlock Padding='0,0,4,0' TextTrimming='CharacterEllipsis' Cursor='Hand' "
        "MouseLeftButtonDown='ToggleNextControl' HorizontalAlignment='Right'><Run Foreground='#888888' "
        "BaselineAlignment='Center'>%s:</Run> <Bold><Run Foreground='#0000FF' TextDecorations='' "
        "BaselineAlignment='Center'>",
        CMsg(364).c_str());
    text += Escaped(file.Container) + "</Run></Bold> <Run BaselineAlignment='Center'>";
    if (file.Bitrate > 0) text += CDisplayFormat::FormatBitrate(file.Bitrate);
    text += "</Run> ";
    // A list of 499 rows still gets icons, one of 500 does not. Types other than video, music and
    // photo leave the pointer null and add no image.
    if (rows < kIconRowLimit) {
        const char* icon = file.Type == kVideo   ? "IDB_PNG_VIDEO_16"
                           : file.Type == kMusic ? "IDB_PNG_MUSIC_16"
                           : file.Type == kPhoto ? "IDB_PNG_PHOTO_16"
                                                 : nullptr;
        if (icon)
            text += F::FormatString(
                "<InlineUIContainer BaselineAlignment='Center'><Image Source='res://%s'/></InlineUIContainer>", icon);
    }
    text += "</TextBlock><TextBlock Padding='0,0,4,0' TextTrimming='CharacterEllipsis' Visibility='Collapsed'>";
    // The flag spans all three lists, so a break stands between any two streams, also where one
    // list ends and the next begins, but not before the first or after the last.
    bool first = true;
    for (const CDBStreamList* list : {&file.VideoStreams, &file.AudioStreams, &file.SubtitleStreams}) {
        for (const auto& stream : *list) {
            if (!first) text += "<LineBreak />";
            first = false;
            text += BuildStreamLine(file, *stream);
        }
    }
    return text + "</TextBlock></StackPanel>";
}

std::string CMediaListDescriptions::BuildFileMarkup(int column, const CDBItemFile& file, int rows) const {
    const auto block = [](int width) {
        return F::FormatString("<TextBlock TextTrimming='CharacterEllipsis' Width='%d'>", width);
    };
    switch (column) {
        case 1:
            return FileTitle(file, rows);
        case 3: {
            std::string text = F::FormatString("<TextBlock Width='%d' TextTrimming='CharacterEllipsis'>", Sum(3, 4));
            // The break belongs to the duration: without one, the size moves up to the first line.
            if (file.Duration > 0) text += Label(573) + CDisplayFormat::FormatDuration(file.Duration) + "<LineBreak />";
            return text + Label(362) + CDisplayFormat::FormatFileSize(file.FileSize, 1) + "</TextBlock>";
        }
        case 5:
            return BuildMetadataLines(file.Artists, 3);
        case 6: {
            const std::string album = file.Album.empty() ? std::string() : Label(315) + Escaped(file.Album);
            // The album takes one of the three lines, leaving two for the creators. Three creators
            // thus scroll in a 32 px viewer beside an album, but show in full without one.
            const std::string creators = BuildMetadataLines(file.Authors, album.empty() ? 3 : 2);
            if (album.empty()) return creators;
            return block(Sum(6, 7)) + album + "<LineBreak />" + creators + "</TextBlock>";
        }
        case 8:
            return BuildMetadataLines(file.AlbumArtists, 3);
        case 9:
            return BuildMetadataLines(file.Genres, 3);
        case 10: {
            std::string text = block(Sum(10, 11));
            if (file.Rating > 0) text += Label(361) + F::FormatString("%d / 10", file.Rating);
            // Written with or without a rating, so the parental rating stays on the second line.
            text += "<LineBreak />";
            if (file.Parental != 0) text += Label(359) + CDBFuncsItemTypes::GetParentalRatingName(file.Parental);
            return text + "</TextBlock>";
        }
        case 12: {
            std::string text = block(Sum(12, 13));
            // The play count decides both lines: at 0 the last-played date is not read, and only
            // the break remains.
            if (file.PlayCount > 0) text += Label(360) + F::FormatString("%d", file.PlayCount);
            text += "<LineBreak />";
            if (file.PlayCount > 0) text += Label(574) + Escaped(ShownDate(file.DateLastPlayed));
            return text + "</TextBlock>";
        }
        case 14: {
            std::string text = block(Sum(14, 15));
            if (file.Year > 0) text += Label(366) + F::FormatString("%d", file.Year);
            if (file.Month > 0)
                text += "<LineBreak />" + Label(357) + Escaped(CDBFuncsItemTypes::GetMonthName(file.Month));
            return text + "</TextBlock>";
        }
        case 16: {
            std::string text = "<TextBlock HorizontalAlignment='Center'>";
            if (file.TrackOrder > 0) text += F::FormatString("%d", file.TrackOrder);
            return text + "</TextBlock>";
        }
        case 18: {
            std::string text = block(Sum(18, 19));
            // A date value of 0 counts as unset and its label is left out.
            if (file.DateCreated.Value() != 0) text += Label(575) + Escaped(ShownDate(file.DateCreated));
            if (file.DateModified.Value() != 0)
                text += "<LineBreak />" + Label(576) + Escaped(ShownDate(file.DateModified));
            return text + "</TextBlock>";
        }
        default:
            return {};
    }
}

std::string CMediaListDescriptions::BuildStreamLine(const CDBItemFile& file, const CDBStream& stream) {
    const std::string codec = Escaped(stream.Codec);
    const std::string description = stream.Description.empty() ? std::string() : " - " + Escaped(stream.Description);
    const std::string language =
        stream.StreamLanguage.empty() ? std::string() : "(<Bold>" + Escaped(stream.StreamLanguage) + "</Bold>)";
    const auto image = [&] {
        return F::FormatString("%s: <Bold>%d</Bold>x<Bold>%d</Bold> at %d %s", CMsg(577).c_str(), stream.Width,
                               stream.Height, stream.BitsPerPixel, CMsg(578).c_str());
    };
    const auto audio = [&] {
        // Integer division drops the fraction: 44100 shows as 44.
        return F::FormatString("%s: <Bold>%s</Bold> (%d %s) %d %s", CMsg(407).c_str(), codec.c_str(), stream.Channels,
                               CMsg(445).c_str(), stream.Samplerate / 1000, CMsg(446).c_str());
    };
    // In a music file a video stream is described like a picture, by size and depth, and the lines
    // leave out language and description.
    if (file.Type == kMusic) {
        switch (stream.Type) {
            case kVideo:
            case kPhoto:
                return image();
            case kMusic:
                return audio();
            case kSubtitleStream:
                return F::FormatString("%s: <Bold>%s</Bold>", CMsg(579).c_str(), codec.c_str());
            default:
                return "UNKNOWN";
        }
    }
    switch (stream.Type) {
        case kVideo:
            // The frame rate is stored in thousandths; dividing by 1000.0 keeps the fraction, so
            // 23976 shows as 23.98.
            return F::FormatStringEnglish("%s: <Bold>%s</Bold> [<Bold>%d</Bold>x<Bold>%d</Bold> %d:%d] %0.2f %s%s",
                                          CMsg(373).c_str(), codec.c_str(), stream.Width, stream.Height,
                                          stream.AspectRatioNum, stream.AspectRatioDen, stream.Framerate / 1000.0,
                                          CMsg(544).c_str(), description.c_str());
        case kMusic:
            return audio() + " " + language + description;
        case kPhoto:
            return image();
        case kSubtitleStream:
            return F::FormatString("%s: <Bold>%s</Bold> %s%s", CMsg(579).c_str(), codec.c_str(), language.c_str(),
                                   description.c_str());
        default:
            return "UNKNOWN";
    }
}

std::string CMediaListDescriptions::BuildMetadataLines(const CDBMetadataList& values, int maxLines) {
    if (values.empty()) return {};
    std::string joined;
    for (const auto& value : values) {
        if (value->Data.empty()) continue;
        // Testing the joined text rather than the position keeps skipped empty values from leaving
        // a blank line, even at the start.
        if (!joined.empty()) joined += "<LineBreak />";
        joined += Escaped(value->Data);
    }
    // With a limit of 3, three values give a plain block and four give a viewer 48 px high. The
    // closing tag below depends on the same flag, so the two always match.
    const bool scrolls = static_cast<int>(values.size()) > maxLines;
    std::string text;
    if (scrolls) text = F::FormatString("<ScrollViewer Height='%d' Grid.Column='1'>", maxLines * 16);
    text += "<TextBlock TextTrimming='CharacterEllipsis'>" + joined + "</TextBlock>";
    if (scrolls) text += "</ScrollViewer>";
    return text;
}
