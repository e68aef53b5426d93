/*
 * Draws the media list's captions, which are markup that may span several merged columns, and
 * handles clicks and scrolling inside them. A caption is converted to HTML, laid out as a document
 * at the width of its columns and drawn once into a picture; each of these three results has its
 * own cache. Painting looks for the picture and falls back through document and HTML to the
 * caption, and Prepare fills the same caches ahead of time. Row heights, link clicks and the
 * scrolling of a viewer use the same laid-out documents, so they agree with what is drawn. The
 * caches go by row number, so every change in the model has to drop the rows concerned.
 */
#include "desktop/Library/MediaListDelegate.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>

#include "desktop/Library/MediaListModel.h"
#include "desktop/Markup/MarkupDocument.h"
#include "desktop/Markup/MarkupToHtml.h"
#include "desktop/Report/ReportModel.h"

namespace {
// Laid-out captions kept, about a few screens of rows: the rows drawn keep their
// pictures, the documents are only read again for a click or a row's height.
constexpr int kDocuments = 300;
// Converted captions kept (each a few hundred characters).
constexpr int kHtml = 3000;
// Bytes of captions drawn kept: the rows of a screen and those drawn ahead around it.
constexpr qsizetype kRenderedBytes = 8 * 1024 * 1024;
// Compared as a whole with the link under the mouse in editorEvent, so it has to match the address
// in the captions exactly.
const QString kToggleLink = QStringLiteral("event:ToggleNextControl");
// Gives each cell a number of its own, as a column is always below kColumns: with 5 columns, row 2
// and column 1 would give 11. The row is widened before the multiplication so that large row
// numbers cannot overflow an int.
qint64 ViewerKey(int row, int column) { return static_cast<qint64>(row) * CMediaListModel::kColumns + column; }
}  // namespace

// The model and the header are kept by reference and must outlive the delegate; the header
// supplies the widths that captions are laid out for.
CMediaListDelegate::CMediaListDelegate(CThumbnailCache& thumbnails, CMediaListModel& model, QHeaderView& header,
                                       QObject* parent)
    : CReportCellDelegate(thumbnails, parent),
      m_Model(model),
      m_Header(header),
      m_Documents(kDocuments),
      m_Html(kHtml),
      m_Rendered(kRenderedBytes) {
    // After a reset or a new order a row number can stand for another record, so everything is
    // dropped. Changed data leaves the numbers valid, and dropping the named rows is enough.
    connect(&model, &QAbstractItemModel::modelReset, this, &CMediaListDelegate::Forget);
    connect(&model, &QAbstractItemModel::layoutChanged, this, &CMediaListDelegate::Forget);
    connect(&model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& top, const QModelIndex& bottom) { ForgetRows(top.row(), bottom.row()); });
}

void CMediaListDelegate::ForgetRows(int first, int last) {
    // The kept documents and texts are named "row/column/width/streams".
    for (int row = first; row <= last; ++row) {
        // The closing slash keeps row 1 from matching the keys of rows 10 or 12. The key list is a
        // copy, so entries can be removed while it is walked. Scroll offsets are not touched here;
        // they are limited to the viewer's range whenever they are used, so a caption that became
        // shorter does no harm.
        const QString prefix = QStringLiteral("%1/").arg(row);
        for (const QString& key : m_Documents.keys())
            if (key.startsWith(prefix)) m_Documents.remove(key);
        for (const QString& key : m_Html.keys())
            if (key.startsWith(prefix)) m_Html.remove(key);
    }
    m_Rendered.ForgetRows(first, last);
}

// The area of a caption: the widths of its columns added up, less the preview strip at the foot of
// the row. With sections of 120 and 200 pixels the result is 320 wide. The cell passed in must be
// the first of the range, since its left edge is kept.
QRect CMediaListDelegate::RangeRect(const QRect& firstCell, int first, int last) const {
    QRect rect = firstCell;
    int width = 0;
    for (int c = first; c <= last; ++c) width += m_Header.sectionSize(c);
    rect.setWidth(width);
    rect.setHeight(rect.height() - m_PreviewHeight);
    return rect;
}

// True when the markup would draw nothing: only tags and blanks, with no tag whose name starts
// with Image. Markup of nested empty tags gives true, and one letter between two tags is enough
// for false. Used to avoid laying out a document that stays blank.
bool CMediaListDelegate::ShowsNothing(const std::string& markup) {
    bool inTag = false;
    for (size_t i = 0; i < markup.size(); ++i) {
        const char c = markup[i];
        if (inTag) {
            inTag = c != '>';
        } else if (c == '<') {
            inTag = true;
            if (markup.compare(i + 1, 5, "Image") == 0) return false;
        } else if (c != ' ' && c != '\n' && c != '\r' && c != '\t') {
            return false;
        }
    }
    return true;
}

// Returns the laid-out caption, or null when there is nothing to show. The cache owns the document
// and may delete it when others are added, so callers use the pointer at once and do not keep it.
// The state of the stream list is part of the key because it changes the text.
CMarkupDocument* CMediaListDelegate::Document(int row, int column, int width) const {
    const std::string& caption = m_Model.Caption(row, column);
    if (caption.empty() || ShowsNothing(caption)) return nullptr;
    const bool streams = column == 1 && m_Model.StreamsShown(row);
    const QString key = QStringLiteral("%1/%2/%3/%4").arg(row).arg(column).arg(width).arg(streams);
    if (CMarkupDocument* document = m_Documents.object(key)) return document;
    auto* document = new CMarkupDocument;
    document->setDocumentMargin(2);
    document->setDefaultFont(QApplication::font());
    // The width first: the text is then laid out once, at the cell's width.
    document->setTextWidth(width);
    // Far more converted texts are kept than documents, so a document that fell out of its cache
    // can often be laid out again without a new conversion.
    if (const QString* converted = m_Html.object(key)) {
        document->setHtml(*converted);
    } else {
        std::string markup = caption;
        if (streams) {
            // The stream list is the block the Type line unfolds.
            const std::string collapsed = "Visibility='Collapsed'";
            // Works on a copy, as the caption belongs to the model. Only the first collapsed block
            // is opened; any later one stays folded.
            const size_t at = markup.find(collapsed);
            if (at != std::string::npos) markup.replace(at, collapsed.size(), "Visibility='Visible'");
        }
        // The text is used before it goes into the cache: the insert hands over ownership, and the
        // cache is then free to delete it. The document below is likewise completed before its own
        // insert.
        auto* html = new QString(CMarkupToHtml::Convert(markup));
        document->setHtml(*html);
        m_Html.insert(key, html);
    }
    if (caption.find("<ScrollViewer") != std::string::npos) document->LocateScrollViewer();
    m_Documents.insert(key, document);
    return document;
}

// The row becomes as high as its tallest caption plus the preview strip, but not lower than the
// minimum. A caption of 70 with a strip of 20 gives 90. A row without a record gets the minimum.
int CMediaListDelegate::RowHeight(int row, int minimum) const {
    const CReportRecord* record = m_Model.Record(row);
    if (!record) return minimum;
    int height = minimum;
    for (int column = 1; column < CMediaListModel::kColumns; ++column) {
        const auto range = CMediaListModel::MergedRange(record->Kind(), column);
        // A merged range is measured once, at its first column and with its full width; the jump
        // to its last column at the end of the loop passes over the rest.
        if (range.first != column) continue;
        int width = 0;
        for (int c = range.first; c <= range.second; ++c) width += m_Header.sectionSize(c);
        if (CMarkupDocument* document = Document(row, column, width)) {
            // With a viewer the full text does not count: for a text of 500, a viewer at 30 with a
            // height of 120 and a margin of 2, the need is 32 + 120 = 152.
            int needed = static_cast<int>(document->size().height());
            // A viewer shows its own height of its lines, never more.
            if (const auto& viewer = document->Viewer())
                needed = std::min(needed, static_cast<int>(viewer->top + document->documentMargin()) + viewer->height);
            height = std::max(height, needed + m_PreviewHeight);
        }
        column = range.second;
    }
    return height;
}

void CMediaListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QStyleOptionViewItem shown = WithRowSelection(option);
    const CReportRecord* record = m_Model.Record(index.row());
    if (!record || index.column() == 0) return CReportCellDelegate::paint(painter, shown, index);
    const auto range = CMediaListModel::MergedRange(record->Kind(), index.column());
    // Every cell of a range draws its own part of the range: the view fills a selected
    // cell before its delegate paints, and may repaint one cell alone.
    int before = 0;
    // Moves the rectangle back to where the range begins. In a range of columns 1 and 2 with
    // column 1 being 120 wide, painting column 2 starts 120 pixels further left, and the clip
    // below lets only column 2's own part through.
    for (int c = range.first; c < index.column(); ++c) before += m_Header.sectionSize(c);
    QStyleOptionViewItem first = shown;
    first.rect.translate(-before, 0);
    painter->save();
    painter->setClipRect(option.rect, Qt::IntersectClip);
    PaintRange(painter, first, index.siblingAtColumn(range.first), range);
    painter->restore();
}

// Gives a selected row a lighter highlight and ordinary text colour; an unselected one is returned
// unchanged. Both palette groups are set, so Background finds the same light colour whether or not
// the cell has the focus.
QStyleOptionViewItem CMediaListDelegate::WithRowSelection(const QStyleOptionViewItem& option) {
    QStyleOptionViewItem shown = option;
    if (!(option.state & QStyle::State_Selected)) return shown;
    // The captions' own colours stay readable on a light selection, the same in every cell of the row.
    const QColor light =
        option.palette
            .color(option.state & QStyle::State_HasFocus ? QPalette::Active : QPalette::Inactive, QPalette::Highlight)
            .lighter(160);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        shown.palette.setColor(group, QPalette::Highlight, light);
        shown.palette.setColor(group, QPalette::HighlightedText, option.palette.color(group, QPalette::Text));
    }
    return shown;
}

// Handles three cases: an empty caption is left to the base class over the whole range, a caption
// that shows nothing gets only its background, and any other gets the background and then its
// picture on top.
void CMediaListDelegate::PaintRange(QPainter* painter, const QStyleOptionViewItem& firstCell, const QModelIndex& index,
                                    std::pair<int, int> range) const {
    const QRect rect = RangeRect(firstCell.rect, range.first, range.second);
    QStyleOptionViewItem own = firstCell;
    own.rect = rect;
    CMarkupDocument* document = Document(index.row(), range.first, rect.width());
    if (!document) {
        if (m_Model.Caption(index.row(), range.first).empty()) return CReportCellDelegate::paint(painter, own, index);
        return PaintBackground(painter, firstCell, index, rect);
    }
    PaintBackground(painter, firstCell, index, rect);
    // A row no higher than the preview strip, or columns without width, leave no area for a
    // picture.
    if (rect.isEmpty()) return;
    CMediaListRangeCache::Key key;
    const QPixmap& picture = RangePicture(firstCell, *document, rect.size(), index.row(), range.first,
                                          painter->device()->devicePixelRatioF(), key);
    painter->drawPixmap(rect.topLeft(), picture, QRect(QPoint(0, 0), CMediaListRangeCache::Shown(key)));
}

// Makes the picture without showing it, so that a later paint finds it ready. It has to build the
// key from the same selection colours, rectangle and pixel ratio as painting does; with any
// difference the picture made here would not be found.
void CMediaListDelegate::Prepare(const QStyleOptionViewItem& firstCell, int row, std::pair<int, int> range,
                                 qreal pixelRatio) const {
    const QStyleOptionViewItem shown = WithRowSelection(firstCell);
    const QRect rect = RangeRect(shown.rect, range.first, range.second);
    if (rect.isEmpty()) return;
    CMarkupDocument* document = Document(row, range.first, rect.width());
    if (!document) return;
    CMediaListRangeCache::Key key;
    RangePicture(shown, *document, rect.size(), row, range.first, pixelRatio, key);
}

// The key holds whatever changes the look of the picture. Anything new that affects the drawing
// must go into the key too, or an outdated picture would be shown.
const QPixmap& CMediaListDelegate::RangePicture(const QStyleOptionViewItem& option, CMarkupDocument& document,
                                                const QSize& size, int row, int column, qreal pixelRatio,
                                                CMediaListRangeCache::Key& key) const {
    key.row = row;
    key.column = column;
    key.width = size.width();
    key.height = size.height();
    // Limited to the viewer's present range, so an offset left from a longer text gives the same
    // key as the end position it is drawn at.
    key.viewerOffset = document.Viewer() ? std::min(ViewerOffset(row, column), document.Viewer()->Range()) : 0;
    key.streams = column == 1 && m_Model.StreamsShown(row);
    const QColor background = Background(option, row);
    key.background = background.rgba();
    key.text = option.palette.color(QPalette::Text).rgba();
    key.pixelRatio = pixelRatio;
    if (const QPixmap* kept = m_Rendered.Find(key)) return *kept;
    // Drawn on the cell's own opaque background, as the cell would be drawn in place.
    QPixmap& picture = m_Rendered.Make(key);
    picture.fill(background);
    // This painter ends when the method returns, before the caller draws the picture.
    QPainter onPicture(&picture);
    PaintDocument(&onPicture, option, document, QRect(QPoint(0, 0), size), row, column);
    return picture;
}

void CMediaListDelegate::PaintDocument(QPainter* painter, const QStyleOptionViewItem& option, CMarkupDocument& document,
                                       const QRect& rect, int row, int column) const {
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = option.palette;
    const QRect cell(QPoint(0, 0), rect.size());
    painter->save();
    painter->translate(rect.topLeft());
    const auto& viewer = document.Viewer();
    if (!viewer) {
        painter->setClipRect(cell, Qt::IntersectClip);
        document.documentLayout()->draw(painter, context);
        painter->restore();
        return;
    }
    // What stands above the viewer as it is, then the viewer's lines at its offset
    // inside the viewer's own height.
    const int top = static_cast<int>(viewer->top);
    // This first pass is skipped when only the margin lies above the viewer. Its own save and
    // restore are needed because clips are intersected: without them the next clip would meet this
    // one and leave nothing visible.
    if (top > document.documentMargin()) {
        painter->save();
        painter->setClipRect(cell.intersected(QRect(0, 0, rect.width(), top)), Qt::IntersectClip);
        document.documentLayout()->draw(painter, context);
        painter->restore();
    }
    // The clip is set before the shift, so the window stays in place while the text moves under
    // it. With the viewer at 30 and an offset of 40, the line at 70 in the document appears at 30.
    painter->setClipRect(cell.intersected(QRect(0, top, rect.width(), viewer->height)), Qt::IntersectClip);
    painter->translate(0, -std::min(ViewerOffset(row, column), viewer->Range()));
    document.documentLayout()->draw(painter, context);
    painter->restore();
}

// A cell that was not scrolled has no entry and gives 0. The value is not limited to the viewer's
// range here; the callers do that.
int CMediaListDelegate::ViewerOffset(int row, int column) const {
    return m_ViewerOffsets.value(ViewerKey(row, column));
}

// Returns true only when the offset really changed, so false covers a point outside the viewer as
// well as one already at its end. With a range of 100 and an offset of 80, a step of 50 stops at
// 100, and a second one returns false. No picture has to be dropped, since the offset is part of
// its key.
bool CMediaListDelegate::ScrollViewer(int row, std::pair<int, int> range, const QRect& firstCell, const QPoint& point,
                                      int pixels) {
    const QRect rect = RangeRect(firstCell, range.first, range.second);
    CMarkupDocument* document = pixels != 0 ? Document(row, range.first, rect.width()) : nullptr;
    if (!document || !document->Viewer()) return false;
    const auto& viewer = *document->Viewer();
    // Cut to the visible caption, so a part of the viewer lying below the row's area does not
    // react.
    const QRect area =
        QRect(rect.left(), rect.top() + static_cast<int>(viewer.top), rect.width(), viewer.height).intersected(rect);
    if (!area.contains(point)) return false;
    const int before = std::min(ViewerOffset(row, range.first), viewer.Range());
    const int after = std::clamp(before + pixels, 0, viewer.Range());
    if (after == before) return false;
    // An offset of 0 is the same as no entry, so the map holds only the cells that are scrolled.
    if (after == 0)
        m_ViewerOffsets.remove(ViewerKey(row, range.first));
    else
        m_ViewerOffsets.insert(ViewerKey(row, range.first), after);
    return true;
}

// Serves both the cell and the picture laid over it, which keeps the two free of a visible seam.
// For a selected row it expects the option that WithRowSelection has adjusted.
QColor CMediaListDelegate::Background(const QStyleOptionViewItem& option, int row) {
    if (option.state & QStyle::State_Selected)
        return option.palette.color(option.state & QStyle::State_HasFocus ? QPalette::Active : QPalette::Inactive,
                                    QPalette::Highlight);
    return row % 2 == 1 ? CReportModel::OddRowColour() : QColor(Qt::white);
}

void CMediaListDelegate::PaintBackground(QPainter* painter, const QStyleOptionViewItem& option,
                                         const QModelIndex& index, const QRect& rect) const {
    // Uses the full height of the cell, so the preview strip that RangeRect cut off is filled as
    // well.
    painter->fillRect(QRect(rect.topLeft(), QSize(rect.width(), option.rect.height())),
                      Background(option, index.row()));
}

bool CMediaListDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) {
    if (event->type() == QEvent::MouseButtonRelease && index.column() >= 1 && index.column() <= 2) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The caption of columns 1 and 2 starts in column 1, so a click in column 2 is moved back
        // by the width of column 1, while for column 1 the factor is 0. This gives the rectangle
        // the caption was drawn in, and with it the right place for the link test.
        const QRect rect = RangeRect(option.rect, 1, 2).translated(-m_Header.sectionSize(1) * (index.column() - 1), 0);
        CMarkupDocument* document =
            mouse->button() == Qt::LeftButton ? Document(index.row(), 1, rect.width()) : nullptr;
        if (document && document->LinkAt(mouse->position() - rect.topLeft()) == kToggleLink) {
            // The new state changes the document's key, so the caption is laid out afresh without
            // clearing a cache. The signal follows the change, so a receiver asking for the row's
            // height gets the new one.
            m_Model.ToggleStreams(index.row());
            emit StreamsToggled(index.row());
            return true;
        }
    }
    return CReportCellDelegate::editorEvent(event, model, option, index);
}
