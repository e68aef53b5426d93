#pragma once
// Draws the media list's rows: each merged range of cells once, across its
// columns, with its markup caption laid out as rich text (once per row, column and
// width), or with the first cell's own text when it has no caption; the thumbnail
// cell as every report list draws it. A click on the Type line's link shows or
// hides the row's stream list.

#include <QCache>
#include <memory>

#include "desktop/Markup/MarkupDocument.h"
#include "desktop/Report/ReportCellDelegate.h"

class CMediaListModel;
class QHeaderView;

class CMediaListDelegate : public CReportCellDelegate {
    Q_OBJECT
public:
    CMediaListDelegate(CThumbnailCache& thumbnails, CMediaListModel& model, QHeaderView& header,
                       QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    // The laid-out caption of a row's merged range at its width; null without a caption.
    CMarkupDocument* Document(int row, int column, int width) const;
    // The height the row's captions need (at least `minimum`).
    int RowHeight(int row, int minimum) const;
    // Height kept under each row for its description line (0: none).
    void SetPreviewHeight(int height) { m_PreviewHeight = height; }
    void Forget() {
        m_Documents.clear();
        m_Html.clear();
    }
    // Whether a caption shows nothing (only elements, blanks and line breaks): it
    // gets no document, its cells only their background.
    static bool ShowsNothing(const std::string& markup);

signals:
    void StreamsToggled(int row);

private:
    QRect RangeRect(const QStyleOptionViewItem& option, int first, int last) const;
    void PaintBackground(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                         const QRect& rect) const;

    CMediaListModel& m_Model;
    QHeaderView& m_Header;
    int m_PreviewHeight = 0;
    mutable QCache<QString, CMarkupDocument> m_Documents;
    // The captions converted to rich text, kept for more rows than the documents:
    // a row scrolled back into view is laid out again but not converted again.
    mutable QCache<QString, QString> m_Html;
};
