#pragma once
// Draws cells whose text is markup as rich text, sizes rows to it and turns a
// click on a link into the link's tag.

#include <QStyledItemDelegate>

class CRichTextDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // The model gives the markup of a cell under this role.
    static constexpr int kMarkupRole = Qt::UserRole + 1;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

signals:
    void LinkActivated(const QString& tag);
};
