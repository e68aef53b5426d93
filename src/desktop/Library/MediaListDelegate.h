#pragma once
// Draws the media list's rows: each merged range of cells once, across its
// columns, with its markup caption laid out as rich text (once per row, column and
// width) and drawn once into a picture of the range that later paints copy, or
// with the first cell's own text when it has no caption; the thumbnail
// cell as every report list draws it. A click on the Type line's link shows or
// hides the row's stream list. A metadata block longer than its viewer scrolls
// inside its cell: each row keeps its own offset, drawn where the viewer is.

#include <QCache>
#include <QHash>
#include <memory>

#include "desktop/Library/MediaListRangeCache.h"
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
    // Drops the laid-out captions; the viewers' offsets go with them (rows moved or
    // laid out again).
    void Forget() {
        m_Documents.clear();
        m_Html.clear();
        m_Rendered.Clear();
        m_ViewerOffsets.clear();
    }
    // Lays out and draws the caption of a row's merged range ahead of its paint
    // (`firstCell`: the option of the range's first cell as the view paints it), so
    // that a row scrolled into view is only copied; `pixelRatio` is the screen's.
    void Prepare(const QStyleOptionViewItem& firstCell, int row, std::pair<int, int> range, qreal pixelRatio) const;
    // Scrolls the viewer of the merged range [first, last] of a row by `pixels`
    // (positive: towards its end) when `point` (viewport coordinates) is over it;
    // `firstCell` is the range's first cell. False when no viewer is there or it is
    // already at its end that way: the list scrolls instead.
    bool ScrollViewer(int row, std::pair<int, int> range, const QRect& firstCell, const QPoint& point, int pixels);
    int ViewerOffset(int row, int column) const;
    // Whether a caption shows nothing (only elements, blanks and line breaks): it
    // gets no document, its cells only their background.
    static bool ShowsNothing(const std::string& markup);

signals:
    void StreamsToggled(int row);

private:
    QRect RangeRect(const QRect& firstCell, int first, int last) const;
    // The option with the row's selection colours of this list.
    static QStyleOptionViewItem WithRowSelection(const QStyleOptionViewItem& option);
    void PaintRange(QPainter* painter, const QStyleOptionViewItem& firstCell, const QModelIndex& index,
                    std::pair<int, int> range) const;
    void PaintDocument(QPainter* painter, const QStyleOptionViewItem& option, CMarkupDocument& document,
                       const QRect& rect, int row, int column) const;
    void PaintBackground(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                         const QRect& rect) const;
    static QColor Background(const QStyleOptionViewItem& option, int row);
    // The range's caption drawn on its background at `size`, kept under `key`.
    const QPixmap& RangePicture(const QStyleOptionViewItem& option, CMarkupDocument& document, const QSize& size,
                                int row, int column, qreal pixelRatio, CMediaListRangeCache::Key& key) const;
    // The rows' captions changed in place: laid out and drawn again.
    void ForgetRows(int first, int last);

    CMediaListModel& m_Model;
    QHeaderView& m_Header;
    int m_PreviewHeight = 0;
    mutable QCache<QString, CMarkupDocument> m_Documents;
    // The captions converted to rich text, kept for more rows than the documents:
    // a row scrolled back into view is laid out again but not converted again.
    mutable QCache<QString, QString> m_Html;
    mutable CMediaListRangeCache m_Rendered;
    // Offsets of the viewers scrolled away from their start, by row and column.
    QHash<qint64, int> m_ViewerOffsets;
};
