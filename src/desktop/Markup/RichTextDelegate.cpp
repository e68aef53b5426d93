/*
 * Lays a cell's markup out in a temporary document and uses that layout for drawing, measuring and
 * link clicks. Nothing is kept between calls: the three overrides each build their document
 * through Prepare from the option and index they are given, so a click is tested against the same
 * layout as the painted one. Only a left-button release on a link is consumed here; the base
 * delegate gets the other events.
 */
#include "desktop/Markup/RichTextDelegate.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include "desktop/Markup/MarkupDocument.h"

namespace {
void Prepare(CMarkupDocument& document, const QStyleOptionViewItem& option, const QModelIndex& index) {
    document.setDefaultFont(option.font);
    document.SetMarkup(index.data(CRichTextDelegate::kMarkupRole).toString().toStdString());
    // A cell without a width yet gets -1, which lets the text run without wrapping.
    document.setTextWidth(option.rect.width() > 0 ? option.rect.width() : -1);
}
}  // namespace

void CRichTextDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem plain = option;
    initStyleOption(&plain, index);
    // Cleared after initStyleOption, which fills it in; otherwise the style would draw the plain
    // text beneath the markup.
    plain.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, widget);

    CMarkupDocument document;
    Prepare(document, option, index);
    painter->save();
    painter->translate(option.rect.topLeft());
    // Set after the translation, since the clip is in cell coordinates; it keeps long markup out
    // of neighbouring cells.
    painter->setClipRect(QRect(QPoint(0, 0), option.rect.size()));
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = option.palette;
    document.documentLayout()->draw(painter, context);
    painter->restore();
}

QSize CRichTextDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    CMarkupDocument document;
    Prepare(document, option, index);
    return QSize(static_cast<int>(document.idealWidth()), static_cast<int>(document.size().height()));
}

bool CRichTextDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) {
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            CMarkupDocument document;
            Prepare(document, option, index);
            // The layout starts at (0, 0): in a cell at (40, 100) a click at (55, 108) is looked
            // up at (15, 8).
            const QString tag = document.LinkAt(mouse->position() - option.rect.topLeft());
            if (!tag.isEmpty()) {
                emit LinkActivated(tag);
                return true;
            }
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
