/*
 * Translates XAML-like markup into HTML by streaming through it once. Convert writes opening tags
 * for the elements it knows and pushes the matching closing tags on a stack, which the end of an
 * element pops; Style, Margins, SafeColour and Image turn attributes into checked HTML. A
 * collapsed element is left out with all it holds. When the markup cannot be read, the partly
 * built HTML is given up for PlainFallback.
 */
#include "desktop/Markup/MarkupToHtml.h"

#include <QRegularExpression>
#include <QStringList>
#include <QXmlStreamReader>
#include <vector>

namespace {

// A colour Qt reads the same way: "#RGB", "#RRGGBB" or "#AARRGGBB" (alpha dropped).
QString SafeColour(const QString& value) {
    static const QRegularExpression hex(QStringLiteral("^#([0-9A-Fa-f]{3}|[0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})$"));
    if (!hex.match(value).hasMatch()) return {};
    // Nine characters mean an alpha pair after the #, which is cut: #80FF0000 becomes #FF0000.
    return value.size() == 9 ? QStringLiteral("#") + value.mid(3) : value;
}

// "l,t,r,b", "h,v" or one number, as margins in pixels.
QString Margins(const QString& value) {
    // One bad number drops the whole value rather than a part of it. An empty text splits into one
    // empty part, which is no number, so a missing attribute gives no margins.
    const QStringList parts = value.split(QLatin1Char(','));
    std::vector<int> v;
    for (const QString& part : parts) {
        bool ok = false;
        const int n = part.trimmed().toInt(&ok);
        if (!ok || n < 0 || n > 1000) return {};
        v.push_back(n);
    }
    // "4" sets all four sides to 4; "4,2" gives left and right 4, top and bottom 2; three numbers,
    // or more than four, give nothing.
    if (v.size() == 1)
        v = {v[0], v[0], v[0], v[0]};
    else if (v.size() == 2)
        v = {v[0], v[1], v[0], v[1]};
    else if (v.size() != 4)
        return {};
    return QStringLiteral("margin-left:%1px; margin-top:%2px; margin-right:%3px; margin-bottom:%4px;")
        .arg(v[0])
        .arg(v[1])
        .arg(v[2])
        .arg(v[3]);
}

// Builds the whole style attribute with its leading space, or an empty string, so callers can
// paste it straight after a tag name. Spacing is applied to blocks alone.
QString Style(const QXmlStreamAttributes& attributes, bool block) {
    QString style;
    const QString colour = SafeColour(attributes.value(QStringLiteral("Foreground")).toString());
    if (!colour.isEmpty()) style += QStringLiteral("color:%1;").arg(colour);
    if (block) {
        // Padding and Margin both end up as margins. Padding wins when it is present, even if it
        // is empty.
        const QString spacing = attributes.hasAttribute(QStringLiteral("Padding"))
                                    ? attributes.value(QStringLiteral("Padding")).toString()
                                    : attributes.value(QStringLiteral("Margin")).toString();
        style += Margins(spacing);
    }
    // The dialog headers' titles are bold blocks.
    if (attributes.value(QStringLiteral("FontWeight")).compare(QLatin1String("Bold"), Qt::CaseInsensitive) == 0)
        style += QStringLiteral("font-weight:bold;");
    // Present but empty means no line, which takes the underline off a link; a value that is not
    // empty means underline, whatever it says.
    if (attributes.hasAttribute(QStringLiteral("TextDecorations")))
        style += attributes.value(QStringLiteral("TextDecorations")).isEmpty()
                     ? QStringLiteral("text-decoration:none;")
                     : QStringLiteral("text-decoration:underline;");
    return style.isEmpty() ? QString() : QStringLiteral(" style=\"%1\"").arg(style);
}

QString Image(const QXmlStreamAttributes& attributes) {
    const QString source = attributes.value(QStringLiteral("Source")).toString();
    static const QRegularExpression name(QStringLiteral("^res://[A-Za-z0-9_]+$"));
    // The pattern leaves no room for quotes or angle brackets, so the source can be pasted into
    // the tag without escaping. Another source gives no picture at all.
    if (!name.match(source).hasMatch()) return {};
    QString html = QStringLiteral("<img src=\"%1\"").arg(source);
    for (const char* side : {"Width", "Height"}) {
        bool ok = false;
        const int n = attributes.value(QLatin1String(side)).toInt(&ok);
        if (ok && n > 0 && n <= 4096)
            html += QStringLiteral(" %1=\"%2\"").arg(QString::fromLatin1(side).toLower()).arg(n);
    }
    return html + QStringLiteral(" />");
}

}  // namespace

QString CMarkupToHtml::PlainFallback(const std::string& markup) {
    // The pre-wrap style keeps line breaks and runs of spaces, which HTML would otherwise fold
    // together.
    return QStringLiteral("<p style=\"white-space:pre-wrap; margin:0px;\">%1</p>")
        .arg(QString::fromUtf8(markup.data(), static_cast<qsizetype>(markup.size())).toHtmlEscaped());
}

QString CMarkupToHtml::Convert(const std::string& markup) {
    // Invalid UTF-8 becomes replacement characters here, before the parser sees it.
    const QString text = QString::fromUtf8(markup.data(), static_cast<qsizetype>(markup.size()));
    // The markup has no root of its own when it is a run of elements and text.
    QXmlStreamReader reader(QStringLiteral("<_>") + text + QStringLiteral("</_>"));
    QString html;
    std::vector<QString> closers;
    // Depth of elements inside a collapsed one: nothing of them is shown.
    int hidden = 0;
    // The mark of a scroll viewer just opened, put before the first thing it holds:
    // rich text has no scrolling box, the list scrolls the viewer's lines itself.
    QString viewer;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            case QXmlStreamReader::DTD:
            case QXmlStreamReader::EntityReference:
            case QXmlStreamReader::Invalid:
                return PlainFallback(markup);
            case QXmlStreamReader::StartElement: {
                const QString name = reader.name().toString();
                const QXmlStreamAttributes attributes = reader.attributes();
                // Inside a hidden element each further start raises the count and each end lowers
                // it: a collapsed panel holding a TextBlock with a Run goes 1, 2, 3 and back to 0.
                // The empty closer keeps the stack in step with the ends.
                if (hidden > 0 || attributes.value(QStringLiteral("Visibility")) == QLatin1String("Collapsed")) {
                    ++hidden;
                    closers.emplace_back();
                    break;
                }
                QString open, close;
                // The wrapper element writes nothing. A name not listed below writes nothing
                // either, but its children and text are still converted.
                if (name == QLatin1String("_")) {
                } else if (name == QLatin1String("StackPanel") || name == QLatin1String("Border")) {
                    open = QStringLiteral("<div%1>").arg(Style(attributes, true));
                    close = QStringLiteral("</div>");
                } else if (name == QLatin1String("TextBlock")) {
                    const QString style = Style(attributes, true);
                    open = style.isEmpty() ? QStringLiteral("<p style=\"margin:0px;\">")
                                           : QStringLiteral("<p%1>").arg(style);
                    close = QStringLiteral("</p>");
                    // A block that raises a markup event is a link named "event:" and the event.
                    const QString event = attributes.value(QStringLiteral("MouseLeftButtonDown")).toString();
                    if (!event.isEmpty()) {
                        open += QStringLiteral("<a href=\"event:%1\" style=\"text-decoration:none;\">")
                                    .arg(event.toHtmlEscaped());
                        // The link lies inside the paragraph, so its end tag has to come before
                        // the paragraph's.
                        close.prepend(QStringLiteral("</a>"));
                    }
                } else if (name == QLatin1String("Run") || name == QLatin1String("Span")) {
                    const QString style = Style(attributes, false);
                    if (!style.isEmpty()) {
                        open = QStringLiteral("<span%1>").arg(style);
                        close = QStringLiteral("</span>");
                    }
                } else if (name == QLatin1String("Bold")) {
                    open = QStringLiteral("<b>");
                    close = QStringLiteral("</b>");
                } else if (name == QLatin1String("Italic")) {
                    open = QStringLiteral("<i>");
                    close = QStringLiteral("</i>");
                } else if (name == QLatin1String("Underline")) {
                    open = QStringLiteral("<u>");
                    close = QStringLiteral("</u>");
                } else if (name == QLatin1String("LineBreak")) {
                    open = QStringLiteral("<br />");
                } else if (name == QLatin1String("Hyperlink")) {
                    // The tag goes into a quoted attribute, so it is escaped; a quote in it would
                    // otherwise end the href.
                    open = QStringLiteral("<a href=\"%1\"%2>")
                               .arg(attributes.value(QStringLiteral("Tag")).toString().toHtmlEscaped(),
                                    Style(attributes, false));
                    close = QStringLiteral("</a>");
                } else if (name == QLatin1String("Image")) {
                    open = Image(attributes);
                } else if (name == QLatin1String("ScrollViewer")) {
                    bool ok = false;
                    const int height = attributes.value(QStringLiteral("Height")).toInt(&ok);
                    // Height 200 gives an anchor named "ScrollViewer:200". A missing, zero or too
                    // large height sets no mark, and the content is converted like the rest.
                    if (ok && height > 0 && height <= 4096)
                        viewer = QStringLiteral("<a name=\"%1%2\"></a>").arg(kScrollViewerMark).arg(height);
                }
                // A mark before a new paragraph would be lost: it goes inside the viewer's first block.
                if (!viewer.isEmpty() && name != QLatin1String("ScrollViewer") && !open.isEmpty()) {
                    // The mark follows the first opening tag that is not empty: with a TextBlock
                    // as first child the order is paragraph tag, anchor, text.
                    open += viewer;
                    viewer.clear();
                }
                html += open;
                closers.push_back(close);
                break;
            }
            case QXmlStreamReader::EndElement:
                if (closers.empty()) return PlainFallback(markup);
                if (hidden > 0) --hidden;
                html += closers.back();
                closers.pop_back();
                break;
            case QXmlStreamReader::Characters:
                // Indentation between elements must not use up the mark, or it would land before
                // the first paragraph.
                if (hidden == 0 && !reader.isWhitespace()) {
                    html += viewer;
                    viewer.clear();
                }
                // The reader has already decoded escaped characters, so the text is escaped again;
                // otherwise a title with an angle bracket in it could turn into a tag.
                if (hidden == 0) html += reader.text().toString().toHtmlEscaped();
                break;
            default:
                break;
        }
    }
    if (reader.hasError()) return PlainFallback(markup);
    return html;
}
