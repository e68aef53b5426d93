// The markup converter: the elements the program's texts use become Qt rich text,
// links keep their tags, and texts that came escaped from the library stay text
// whatever they hold; markup that does not parse is shown as plain text.
#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>

#include "DesktopTestSupport.h"
#include "ShownMarkup.h"
#include "desktop/Markup/ImageResources.h"
#include "desktop/Markup/MarkupDocument.h"
#include "desktop/Markup/MarkupToHtml.h"
#include "desktop/Status/StatusMarkup.h"

namespace {

using Shown = tsm::test::ShownMarkup;
using tsm::test::Show;

TEST(MarkupToHtml, TheProgramsElementsBecomeRichText) {
    // One input covers each kind of element in turn: nested bold with a coloured run, italic, a
    // line break, and a link that holds both a picture and a run of text.
    const Shown shown = Show(
        "<StackPanel><TextBlock Padding='0,0,0,0'>Status: <Bold><Run Foreground='#00AA00'>Idle</Run></Bold>"
        "</TextBlock><TextBlock><Italic>a</Italic><LineBreak/>b <Hyperlink Tag='TS-12' TextDecorations=''>"
        "<InlineUIContainer><Image Source='res://IDB_PNG_STOP_16'/></InlineUIContainer> <Run>Stop</Run>"
        "</Hyperlink></TextBlock></StackPanel>");
    EXPECT_TRUE(shown.text.contains(QStringLiteral("Status: Idle")));
    EXPECT_TRUE(shown.text.contains(QStringLiteral("b ")));
    EXPECT_EQ(shown.anchors.value(0), QStringLiteral("TS-12"));
    EXPECT_TRUE(shown.bold.contains(QStringLiteral("Idle")));
    // The markup gives the colour in capitals and the rich text reports it in small letters; the
    // comparison is case sensitive, so the small form is the one to look for.
    EXPECT_TRUE(shown.colours.contains(QStringLiteral("#00aa00")));
    EXPECT_EQ(shown.images, 1);
    // The count above shows that a picture was placed; this shows that its name leads to real
    // pixels.
    EXPECT_FALSE(CImageResources::Named(QStringLiteral("IDB_PNG_STOP_16")).isNull());
}

TEST(MarkupToHtml, HostileTextsStayText) {
    // The fourth text tries to close the surrounding block and add a link of its own. "&amp;lt;"
    // must be shown as these eight characters: unescaping once too often would shorten it.
    const std::string hostile[] = {
        "Tom & Jerry",
        "a < b > c",
        "It's",
        "</TextBlock><Hyperlink Tag='TS-1'>x</Hyperlink>",
        "<Image Source='file:///etc/passwd'/>",
        "&amp;lt;",
        "bad \xC3\x28 utf8 \xFF",
    };
    for (const std::string& text : hostile) {
        // The text is escaped before it goes between the program's own tags, and a genuine link
        // follows it, so the test also sees that the markup after the text still works.
        const std::string markup = "<TextBlock>Processing: <Italic>" + CStatusMarkup::Escaped(text) +
                                   "</Italic> <Hyperlink Tag='FS-3'>Stop</Hyperlink></TextBlock>";
        const Shown shown = Show(markup);
        // fromUtf8 puts replacement characters where the bytes are not valid UTF-8, so the last
        // text is expected in that form and not byte for byte.
        EXPECT_TRUE(shown.text.contains(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))))
            << text << " shown as " << shown.text.toStdString();
        // The whole list is compared: a TS-1 taken from the fourth text would appear beside FS-3
        // and fail here.
        EXPECT_EQ(shown.anchors, QStringList{QStringLiteral("FS-3")}) << text;
        EXPECT_EQ(shown.images, 0) << text;
    }
}

TEST(MarkupToHtml, BrokenOrForeignMarkupIsShownPlain) {
    // The last entry has tags that balance once it is put between <_> and </_>, but it then has
    // more than one root, so it must be refused as well.
    const std::string broken[] = {
        "<TextBlock>open",
        "<TextBlock>a</Bold>",
        "<!DOCTYPE x [<!ENTITY e 'boom'>]><TextBlock>&e;</TextBlock>",
        "<TextBlock>&undefined;</TextBlock>",
        "<TextBlock>x</TextBlock></_><Hyperlink Tag='TS-1'>y</Hyperlink><_>",
    };
    for (const std::string& markup : broken) {
        const Shown shown = Show(markup);
        EXPECT_TRUE(shown.anchors.isEmpty()) << markup;
        // Equality with the source means nothing was interpreted on the way: the entity stays
        // "&e;" and does not become "boom".
        EXPECT_EQ(shown.text, QString::fromStdString(markup)) << markup;
    }
    // Only the program's pictures are named; a foreign source or an unknown element shows nothing of its own.
    const QString html = CMarkupToHtml::Convert(
        "<TextBlock><Image Source='http://192.168.0.9/x.png'/><Script>t</Script><Run Foreground='red;x:y'>r</Run>"
        "</TextBlock>");
    // The HTML itself is searched here, because an address or a style inside an attribute would
    // not be seen in the displayed text.
    EXPECT_FALSE(html.contains(QStringLiteral("192.168.0.9")));
    EXPECT_FALSE(html.contains(QStringLiteral("x:y")));
    EXPECT_TRUE(html.contains(QStringLiteral("t")));
}

}  // namespace
