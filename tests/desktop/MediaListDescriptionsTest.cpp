// The captions of the media list's rows, as exact markup, and what the converter
// makes of the texts that come from tags.
#include <gtest/gtest.h>

#include "DesktopTestSupport.h"
#include "desktop/Library/MediaListDescriptions.h"
#include "desktop/Markup/MarkupDocument.h"
#include "desktop/Markup/MarkupToHtml.h"

namespace {

// Widths are indexed by column number, and captions of merged cells get the sum of the columns
// they cover. Columns 1 and 2 give a file title 240 + 180 = 420, columns 10 and 11 give 60 + 80 =
// 140, and columns 12 and 13 give 80 + 110 = 190. Changing an entry here changes the expected
// markup below.
CMediaListDescriptions::Widths Defaults() {
    return {56, 240, 180, 70, 70, 140, 90, 90, 140, 140, 60, 80, 80, 110, 70, 70, 60, 425, 110, 110};
}

std::unique_ptr<CDBMetadata> Value(const std::string& text) {
    auto value = std::make_unique<CDBMetadata>();
    value->Data = text;
    return value;
}

std::unique_ptr<CDBStream> Stream(int type, const std::string& codec) {
    auto stream = std::make_unique<CDBStream>();
    stream->Type = type;
    stream->Codec = codec;
    return stream;
}

class Descriptions : public ::testing::Test {
protected:
    void SetUp() override { tsm::test::EnsureApplication(); }
    CMediaListDescriptions builder{Defaults()};
};

TEST_F(Descriptions, FolderCaptions) {
    // The width is that of the folder's merged cell, columns 1 to 9: 240 + 180 + 70 + 70 + 140 +
    // 90 + 90 + 140 + 140 = 1160.
    const std::string head =
        "<StackPanel Margin='0,0,0,0' MinHeight='56' VerticalAlignment='Top' HorizontalAlignment='Left' "
        "Width='1160'><TextBlock Padding='0,0,0,0'><Bold>";
    struct Case {
        int folders, files;
        std::string tail;
    };
    // A count of zero drops its part together with the comma, so 0 folders and 3 files read
    // "Files: 3" only. Both zero give the italic placeholder, and from a thousand on the digits
    // are grouped: 1234 becomes 1,234.
    const Case cases[] = {
        {2, 1234,
         "</Bold></TextBlock><TextBlock Padding='10,0,0,0'>Folders: <Bold>2</Bold>, Files: "
         "<Bold>1,234</Bold></TextBlock></StackPanel>"},
        {0, 3, "</Bold></TextBlock><TextBlock Padding='10,0,0,0'>Files: <Bold>3</Bold></TextBlock></StackPanel>"},
        {0, 0,
         "</Bold></TextBlock><TextBlock Padding='10,0,0,0'><Italic>&lt;empty&gt;</Italic></TextBlock></StackPanel>"},
        {5, 0, "</Bold></TextBlock><TextBlock Padding='10,0,0,0'>Folders: <Bold>5</Bold></TextBlock></StackPanel>"},
    };
    for (const Case& c : cases) {
        CDBItemFolder folder;
        folder.Title = "Tom & Jerry's";
        folder.ChildFolderCount = c.folders;
        folder.ChildFileCount = c.files;
        // The apostrophe is escaped as well as the ampersand because the markup quotes its
        // attributes with apostrophes. A raw one in a title would end an attribute early.
        EXPECT_EQ(builder.BuildFolderMarkup(1, folder), head + "Tom &amp; Jerry&apos;s" + c.tail);
    }
    CDBItemFolder folder;
    // With no values set, column 10 still yields its sized but empty block, while column 5, which
    // lies inside the merged range starting at column 1, yields no markup at all.
    EXPECT_EQ(builder.BuildFolderMarkup(10, folder),
              "<TextBlock TextTrimming='CharacterEllipsis' Width='140'></TextBlock>");
    EXPECT_EQ(builder.BuildFolderMarkup(5, folder), "");
    // "<empty>" is shown as written.
    folder.Title = "x";
    // indexOf gives -1 when nothing is found, so this asks that the escaped brackets survive the
    // conversion to HTML. Unescaped there, the placeholder would be read as a tag and vanish from
    // the row.
    EXPECT_NE(CMarkupToHtml::Convert(builder.BuildFolderMarkup(1, folder)).indexOf("&lt;empty&gt;"), -1);
}

TEST_F(Descriptions, FileTitleTypeLineAndIcons) {
    CDBItemFile file;
    file.Type = 11;
    file.Title = "Tom & Jerry's";
    file.Container = "matroska";
    // The title appears twice, as the tooltip attribute and as the run's text, and both are
    // escaped. The Type line carries the click handler that unfolds the block after it.
    const std::string title =
        "<StackPanel MinHeight='56' Width='420'><TextBlock Padding='0,0,4,0' TextTrimming='CharacterEllipsis' "
        "ToolTip='Tom &amp; Jerry&apos;s'><Run FontSize='13' FontWeight='Bold'>Tom &amp; Jerry&apos;s</Run></TextBlock>"
        "<TextBlock Padding='0,0,4,0' TextTrimming='CharacterEllipsis' Cursor='Hand' "
        "MouseLeftButtonDown='ToggleNextControl' HorizontalAlignment='Right'><Run Foreground='#888888' "
        "BaselineAlignment='Center'>Type:</Run> <Bold><Run Foreground='#0000FF' TextDecorations='' "
        "BaselineAlignment='Center'>matroska</Run></Bold> <Run BaselineAlignment='Center'></Run> ";
    const std::string icon =
        "<InlineUIContainer BaselineAlignment='Center'><Image Source='res://IDB_PNG_VIDEO_16'/></InlineUIContainer>";
    // The second block starts collapsed and is empty here because the file has no streams. It is
    // present all the same, so the toggle on the Type line has a control to act on.
    const std::string streams =
        "</TextBlock><TextBlock Padding='0,0,4,0' TextTrimming='CharacterEllipsis' Visibility='Collapsed'>"
        "</TextBlock></StackPanel>";
    // The two calls differ only in the third argument and pin the limit: 499 still gets the type
    // icon, 500 no longer does. The rest of the markup is the same on both sides of it.
    EXPECT_EQ(builder.BuildFileMarkup(1, file, 499), title + icon + streams);
    EXPECT_EQ(builder.BuildFileMarkup(1, file, 500), title + streams);
    // The tooltip and the shown title are the text as it was.
    const QString html = CMarkupToHtml::Convert(builder.BuildFileMarkup(1, file, 1));
    // The converter resolves the apostrophe entity to the plain character but keeps the ampersand
    // escaped, since HTML needs that one. The shown text is therefore the title as stored.
    EXPECT_NE(html.indexOf("Tom &amp; Jerry's"), -1) << html.toStdString();
}

TEST_F(Descriptions, StreamLines) {
    CDBItemFile video;
    video.Type = 11;
    auto picture = Stream(11, "h264");
    picture->Width = 1920;
    picture->Height = 1080;
    picture->AspectRatioNum = 16;
    picture->AspectRatioDen = 9;
    // Frame rates are held in thousandths and shown with two decimals: 23976 is 23.976, rounded to
    // 23.98. The sample rate below is in hertz and shown in kilohertz, 48000 as 48.
    picture->Framerate = 23976;
    EXPECT_EQ(CMediaListDescriptions::BuildStreamLine(video, *picture),
              "Video: <Bold>h264</Bold> [<Bold>1920</Bold>x<Bold>1080</Bold> 16:9] 23.98 fps");
    auto sound = Stream(10, "aac");
    sound->Channels = 2;
    sound->Samplerate = 48000;
    sound->StreamLanguage = "eng";
    EXPECT_EQ(CMediaListDescriptions::BuildStreamLine(video, *sound),
              "Audio: <Bold>aac</Bold> (2 channels) 48 kHz (<Bold>eng</Bold>)");
    // Texts from tags and the device file are escaped: they stay text.
    picture->Description = "</TextBlock><Image Source='x'/>";
    EXPECT_EQ(CMediaListDescriptions::BuildStreamLine(video, *picture),
              "Video: <Bold>h264</Bold> [<Bold>1920</Bold>x<Bold>1080</Bold> 16:9] 23.98 fps - "
              "&lt;/TextBlock&gt;&lt;Image Source=&apos;x&apos;/&gt;");
    auto subtitles = Stream(14, "subrip<b>");
    // The space after the codec is part of the result even though this stream has no language to
    // follow it.
    EXPECT_EQ(CMediaListDescriptions::BuildStreamLine(video, *subtitles), "Subtitles: <Bold>subrip&lt;b&gt;</Bold> ");

    CDBItemFile music;
    music.Type = 10;
    auto cover = Stream(12, "mjpeg");
    cover->Width = 500;
    cover->Height = 500;
    cover->BitsPerPixel = 24;
    // An image line is built from size and colour depth alone; the codec set above does not appear
    // in it.
    EXPECT_EQ(CMediaListDescriptions::BuildStreamLine(music, *cover),
              "Image: <Bold>500</Bold>x<Bold>500</Bold> at 24 BPP");
    // The same audio stream as before, with its language still set to "eng", but in a music file
    // the line leaves the language out. The file's type matters as well as the stream's.
    EXPECT_EQ(CMediaListDescriptions::BuildStreamLine(music, *sound), "Audio: <Bold>aac</Bold> (2 channels) 48 kHz");
    // A stream type without a line of its own falls back to a fixed word instead of an empty
    // string.
    EXPECT_EQ(CMediaListDescriptions::BuildStreamLine(music, *Stream(99, "")), "UNKNOWN");
}

TEST_F(Descriptions, MetadataLinesAlbumAndCreators) {
    CDBMetadataList artists;
    for (const char* name : {"A", "B & C", "D"}) artists.push_back(Value(name));
    // The second argument is the number of lines that fit without scrolling. Three values at a
    // limit of 3 stay a plain block.
    EXPECT_EQ(CMediaListDescriptions::BuildMetadataLines(artists, 3),
              "<TextBlock TextTrimming='CharacterEllipsis'>A<LineBreak />B &amp; C<LineBreak />D</TextBlock>");
    artists.push_back(Value("E"));
    // One value over the limit puts all the lines, not just the surplus, into a viewer as high as
    // the limit allows: 3 lines of 16 pixels are 48.
    EXPECT_EQ(CMediaListDescriptions::BuildMetadataLines(artists, 3),
              "<ScrollViewer Height='48' Grid.Column='1'><TextBlock TextTrimming='CharacterEllipsis'>A<LineBreak />B "
              "&amp; C<LineBreak />D<LineBreak />E</TextBlock></ScrollViewer>");
    EXPECT_EQ(CMediaListDescriptions::BuildMetadataLines({}, 3), "");

    CDBItemFile file;
    file.Type = 10;
    for (const char* name : {"W1", "W2", "W3"}) file.Authors.push_back(Value(name));
    // Without an album the creators have the cell to themselves, so the caption is exactly the
    // lines built with the full limit of 3.
    EXPECT_EQ(builder.BuildFileMarkup(6, file, 1), CMediaListDescriptions::BuildMetadataLines(file.Authors, 3));
    file.Album = "Kind of Blue";
    // The album line uses up one of the three lines and leaves a limit of 2. Three creators now
    // exceed it and go into a viewer of 2 x 16 = 32 pixels, although the same three needed none
    // before.
    EXPECT_EQ(
        builder.BuildFileMarkup(6, file, 1),
        "<TextBlock TextTrimming='CharacterEllipsis' Width='180'><Run Foreground='#888888'>Album:</Run> Kind of "
        "Blue<LineBreak /><ScrollViewer Height='32' Grid.Column='1'><TextBlock "
        "TextTrimming='CharacterEllipsis'>W1<LineBreak />W2<LineBreak />W3</TextBlock></ScrollViewer></TextBlock>");
}

// The list scrolls a viewer's lines itself: the laid-out caption must tell where
// the viewer starts (under the album line when there is one), its height and how
// far its lines reach.
TEST_F(Descriptions, AViewerIsFoundWhereItsLinesStartInTheLaidOutCaption) {
    CDBMetadataList four, three;
    for (const char* name : {"A", "B", "C", "D"}) four.push_back(Value(name));
    for (const char* name : {"A", "B", "C"}) three.push_back(Value(name));
    // Steps in this order: the markup makes the text, the width lays it out, and only then can the
    // viewer's position be measured. The caller owns the document returned.
    const auto laidOut = [](const std::string& markup) {
        auto document = std::make_unique<CMarkupDocument>();
        document->SetMarkup(markup);
        document->setTextWidth(140);
        document->LocateScrollViewer();
        return document;
    };
    const auto lines = laidOut(CMediaListDescriptions::BuildMetadataLines(four, 3));
    ASSERT_TRUE(lines->Viewer());
    EXPECT_EQ(lines->Viewer()->top, lines->documentMargin());
    EXPECT_EQ(lines->Viewer()->height, 48);
    // Here the viewer is the whole caption, so its content is as high as the document without the
    // margins above and below. That is the full height of the four lines, not the 48 visible
    // pixels.
    EXPECT_EQ(lines->Viewer()->content, lines->size().height() - 2 * lines->documentMargin());
    EXPECT_FALSE(laidOut(CMediaListDescriptions::BuildMetadataLines(three, 3))->Viewer());

    CDBItemFile file;
    file.Type = 10;
    file.Album = "Kind of Blue";
    for (const char* name : {"W1", "W2", "W3"}) file.Authors.push_back(Value(name));
    const auto album = laidOut(builder.BuildFileMarkup(6, file, 1));
    // The same three creators without an album need no viewer. Their laid-out height serves as the
    // measure for the content of the viewer under the album line.
    const auto creators = laidOut(CMediaListDescriptions::BuildMetadataLines(file.Authors, 3));
    ASSERT_TRUE(album->Viewer());
    EXPECT_EQ(album->Viewer()->height, 32);
    // The viewer starts below the album line. A lower bound is tested because the exact line
    // height depends on the font.
    EXPECT_GT(album->Viewer()->top, lines->Viewer()->top + 10);
    EXPECT_EQ(album->Viewer()->content, creators->size().height() - 2 * creators->documentMargin());
    EXPECT_GT(album->Viewer()->Range(), 0);
}

TEST_F(Descriptions, PlaysRatingsAndTheColumnsOfUrlsAndStreams) {
    CDBItemFile file;
    file.Type = 11;
    // A file never played keeps its line break, so the block is not empty markup even though it
    // shows nothing.
    EXPECT_EQ(builder.BuildFileMarkup(12, file, 1),
              "<TextBlock TextTrimming='CharacterEllipsis' Width='190'><LineBreak /></TextBlock>");
    file.Rating = 7;
    EXPECT_EQ(builder.BuildFileMarkup(10, file, 1),
              "<TextBlock TextTrimming='CharacterEllipsis' Width='140'><Run Foreground='#888888'>Ranking:</Run> 7 / "
              "10<LineBreak /></TextBlock>");
    file.TrackOrder = 4;
    EXPECT_EQ(builder.BuildFileMarkup(16, file, 1), "<TextBlock HorizontalAlignment='Center'>4</TextBlock>");
    for (int type : {50, 60}) {
        std::vector<int> columns;
        for (int c = 0; c < 20; ++c)
            if (CMediaListDescriptions::FileColumnHasCaption(c, type)) columns.push_back(c);
        // These file types have captions in fewer columns than the video type below, which adds 3,
        // 5, 6, 8, 9 and 18. The columns in the lists are those where a merged range starts; the
        // others take no caption of their own.
        EXPECT_EQ(columns, (std::vector<int>{1, 10, 12, 14, 16})) << type;
    }
    std::vector<int> columns;
    for (int c = 0; c < 20; ++c)
        if (CMediaListDescriptions::FileColumnHasCaption(c, 11)) columns.push_back(c);
    EXPECT_EQ(columns, (std::vector<int>{1, 3, 5, 6, 8, 9, 10, 12, 14, 16, 18}));
}

}  // namespace
