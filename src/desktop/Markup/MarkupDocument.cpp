#include "desktop/Markup/MarkupDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QUrl>

#include "desktop/Markup/ImageResources.h"
#include "desktop/Markup/MarkupToHtml.h"

CMarkupDocument::CMarkupDocument(QObject* parent) : QTextDocument(parent) { setDocumentMargin(2); }

void CMarkupDocument::SetMarkup(const std::string& markup) { setHtml(CMarkupToHtml::Convert(markup)); }

QString CMarkupDocument::LinkAt(const QPointF& point) const { return documentLayout()->anchorAt(point); }

QVariant CMarkupDocument::loadResource(int type, const QUrl& name) {
    // Only the program's own pictures: nothing is ever read from a file or the network.
    if (type != QTextDocument::ImageResource || name.scheme() != QLatin1String("res")) return {};
    const QImage image = CImageResources::Named(name.host().isEmpty() ? name.path() : name.host());
    return image.isNull() ? QVariant() : QVariant(image);
}
