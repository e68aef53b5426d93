/*
 * Holds converted markup as a rich-text document and answers questions about its layout. SetMarkup
 * sets the HTML, and loadResource supplies the pictures it names. Once the text width is set,
 * LocateScrollViewer searches the laid-out text for the converter's anchor and stores where the
 * viewer lies; it has to be called again after a change of markup or width, since the stored
 * values do not follow.
 */
#include "desktop/Markup/MarkupDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>
#include <QUrl>

#include "desktop/Markup/ImageResources.h"
#include "desktop/Markup/MarkupToHtml.h"

CMarkupDocument::CMarkupDocument(QObject* parent) : QTextDocument(parent) { setDocumentMargin(2); }

void CMarkupDocument::SetMarkup(const std::string& markup) { setHtml(CMarkupToHtml::Convert(markup)); }

QString CMarkupDocument::LinkAt(const QPointF& point) const { return documentLayout()->anchorAt(point); }

void CMarkupDocument::LocateScrollViewer() {
    m_Viewer.reset();
    const QString mark = QString::fromLatin1(CMarkupToHtml::kScrollViewerMark);
    QAbstractTextDocumentLayout* layout = documentLayout();
    for (QTextBlock block = begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            for (const QString& name : fragment.charFormat().anchorNames()) {
                if (!name.startsWith(mark)) continue;
                const QTextLine line = block.layout()->lineForTextPosition(fragment.position() - block.position());
                ScrollViewer viewer;
                viewer.top = layout->blockBoundingRect(block).top() + (line.isValid() ? line.y() : 0);
                // The height is what follows the mark in the anchor's name: "ScrollViewer:200"
                // gives 200.
                viewer.height = name.mid(mark.size()).toInt();
                // With a document 500 high, a margin of 2 and a viewer starting at 120, the
                // content is 378; a viewer 200 high then has a scroll range of 178.
                viewer.content = layout->documentSize().height() - documentMargin() - viewer.top;
                m_Viewer = viewer;
                return;
            }
        }
    }
}

QVariant CMarkupDocument::loadResource(int type, const QUrl& name) {
    // Only the program's own pictures: nothing is ever read from a file or the network.
    if (type != QTextDocument::ImageResource || name.scheme() != QLatin1String("res")) return {};
    const QImage image = CImageResources::Named(name.host().isEmpty() ? name.path() : name.host());
    return image.isNull() ? QVariant() : QVariant(image);
}
