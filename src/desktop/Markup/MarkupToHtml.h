#pragma once
// Turns the program's markup texts (a small XAML-like language: StackPanel,
// TextBlock, Run, Bold, Italic, Underline, LineBreak, Hyperlink with a Tag,
// InlineUIContainer and Image "res://NAME", with Padding, Margin, Foreground,
// FontWeight and TextDecorations) into the HTML subset Qt's rich text shows.
//
// Texts from the library or the network reach the markup escaped; here they are
// read only as character data and written out escaped again, so they never become
// an element or an attribute. A hyperlink becomes an anchor whose href is its tag;
// only "res://" pictures are named. A ScrollViewer becomes a named anchor
// "ScrollViewer:HEIGHT" at the start of what it holds (see CMarkupDocument). Markup that does not parse (or declares a
// document type) is shown as plain text.

#include <QString>
#include <string>

class CMarkupToHtml {
public:
    static constexpr const char* kScrollViewerMark = "ScrollViewer:";
    static QString Convert(const std::string& markup);
    // The same markup shown as plain text, as a broken one is.
    static QString PlainFallback(const std::string& markup);
};
