#pragma once
// What a markup text shows once converted and laid out as rich text: its plain
// text, its link tags in order, the pictures it holds, the bold runs and colours.

#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <string>

#include "DesktopTestSupport.h"
#include "desktop/Markup/MarkupDocument.h"

namespace tsm::test {

struct ShownMarkup {
    QString text;
    QStringList anchors;  // each tag once
    QStringList bold;
    QStringList colours;
    int images = 0;
};

inline ShownMarkup Show(const std::string& markup) {
    EnsureApplication();
    CMarkupDocument document;
    document.SetMarkup(markup);
    ShownMarkup shown;
    shown.text = document.toPlainText();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (format.isAnchor() && !shown.anchors.contains(format.anchorHref())) shown.anchors << format.anchorHref();
            if (format.isImageFormat()) ++shown.images;
            if (format.fontWeight() >= QFont::Bold) shown.bold << fragment.text();
            if (format.hasProperty(QTextFormat::ForegroundBrush)) shown.colours << format.foreground().color().name();
        }
    return shown;
}

}  // namespace tsm::test
