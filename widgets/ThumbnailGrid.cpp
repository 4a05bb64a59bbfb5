/*
 * Lays out a scrolling grid of thumbnails over entries it knows only by index, and holds just the
 * pictures near the view. A change of entries, selection, cell size, scroll position or viewport
 * size leads to updateWanted, which works out the paths in and around the view, drops other held
 * thumbnails and emits thumbnailsWanted for what is lacking. The answers come back through
 * setThumbnail, and painting uses whatever is held by then, with a placeholder for the rest.
 * Layout is not stored: GridGeometry is computed afresh from the viewport width, cell size and
 * font, so painting, hit testing and scrolling agree as long as relayout has brought the scroll
 * range up to date.
 */
#include "widgets/ThumbnailGrid.h"

#include "platform/Thumbnails.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kPadding = 6;

} // namespace

// The row height has three paddings: above the square, between square and name, and below the
// name. With cell size 128, name height 15 and a viewport 1000 wide, a cell is 140 by 161 and
// there are 7 columns. At least one column is kept, so the divisions by columns elsewhere hold in
// a viewport narrower than a cell.
GridGeometry GridGeometry::of(int viewportWidth, int cellSize, int nameHeight)
{
    GridGeometry grid;
    grid.cellSize = cellSize;
    grid.cellWidth = cellSize + 2 * kPadding;
    grid.rowHeight = cellSize + nameHeight + 3 * kPadding;
    grid.columns = std::max(1, viewportWidth / grid.cellWidth);
    return grid;
}

QRect GridGeometry::cellRect(int index) const
{
    return QRect((index % columns) * cellWidth, (index / columns) * rowHeight, cellWidth, rowHeight);
}

int GridGeometry::indexAt(QPoint content, int count) const
{
    // Negative coordinates must go first, since integer division rounds -5 / 140 to column 0. A
    // point right of the last column would otherwise count as the first cell of the next row.
    if (content.x() < 0 || content.y() < 0 || content.x() >= columns * cellWidth)
        return -1;
    const int index = (content.y() / rowHeight) * columns + content.x() / cellWidth;
    return index < count ? index : -1;
}

TThumbnailGrid::TThumbnailGrid(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setBackgroundRole(QPalette::Base);
    // paintEvent draws cells only, so the background between and behind them comes from this fill.
    viewport()->setAutoFillBackground(true);
}

const QList<int>& TThumbnailGrid::cellSizes()
{
    static const QList<int> sizes { 64, 96, 128, 160, 192, 256, 320, 384, 512 };
    return sizes;
}

GridGeometry TThumbnailGrid::geometryNow() const
{
    return GridGeometry::of(viewport()->width(), m_cellSize, fontMetrics().height());
}

// Works in device pixels: a cell of 128 at a ratio of 1.5 asks for at least 192, so the picture
// stays sharp on a scaled screen.
int TThumbnailGrid::thumbnailSize() const
{
    return thumbnailSizeFor(int(std::ceil(m_cellSize * devicePixelRatioF())));
}

void TThumbnailGrid::setEntries(int count, int selected)
{
    m_count = std::max(0, count);
    m_selected = m_count == 0 ? 0 : std::clamp(selected, 0, m_count - 1);
    // Forgetting the last request makes updateWanted ask again even if the new entries want the
    // same paths. It also makes setThumbnail turn away answers to the old request until a new one
    // is out.
    m_lastWanted.clear();
    relayout();
    select(m_selected);
}

// Clamps the index, so callers may step past either end, and scrolls only as far as needed to show
// the whole cell.
void TThumbnailGrid::select(int index)
{
    if (m_count == 0)
        return;
    m_selected = std::clamp(index, 0, m_count - 1);
    const GridGeometry grid = geometryNow();
    const QRect cell = grid.cellRect(m_selected);
    QScrollBar* bar = verticalScrollBar();
    if (cell.top() < bar->value())
        bar->setValue(cell.top());
    else if (cell.bottom() >= bar->value() + viewport()->height())
        bar->setValue(cell.bottom() + 1 - viewport()->height());
    viewport()->update();
    // Scrolling has already called this through scrollContentsBy, but without a scroll nothing
    // else would. A second call with the same result emits nothing.
    updateWanted();
}

void TThumbnailGrid::move(GridMove move)
{
    const GridGeometry grid = geometryNow();
    const int pageRows = std::max(1, viewport()->height() / grid.rowHeight);
    switch (move) {
    case GridMove::Left:
        select(m_selected - 1);
        break;
    case GridMove::Right:
        select(m_selected + 1);
        break;
    case GridMove::Up:
        if (m_selected >= grid.columns)
            select(m_selected - grid.columns);
        break;
    case GridMove::Down:
        // Into the last row's column nearest below, when the row below is short.
        if (grid.rowOf(m_selected) + 1 < grid.rows(m_count))
            select(m_selected + grid.columns);
        break;
    case GridMove::PageUp:
        // Stays in the same column at the top: with 7 columns and 3 rows to a page, entry 16 would
        // go to -5 and lands on 2 instead.
        select(std::max(m_selected % grid.columns, m_selected - pageRows * grid.columns));
        break;
    case GridMove::PageDown:
        // In the last row the key does nothing; from higher up, a target past the end is clamped
        // by select to the last entry.
        if (grid.rowOf(m_selected) + 1 < grid.rows(m_count))
            select(m_selected + pageRows * grid.columns);
        break;
    case GridMove::Home:
        select(0);
        break;
    case GridMove::End:
        select(m_count - 1);
        break;
    }
}

void TThumbnailGrid::setCellSize(int size)
{
    m_cellSize = std::clamp(size, cellSizes().front(), cellSizes().back());
    // The scaled pixmaps are derived from the held thumbnails, so they can be dropped at any time;
    // paintCell makes them again at the new size.
    for (Held& held : m_held)
        held.shown = QPixmap();
    relayout();
    // The selected cell stays in view.
    select(m_selected);
}

void TThumbnailGrid::changeCellSize(int steps)
{
    const QList<int>& sizes = cellSizes();
    qsizetype at = 0;
    // Finds the first listed size not below the current one. From 100 that is 128, so one step up
    // gives 160 and one step down 96.
    while (at + 1 < sizes.size() && sizes[at] < m_cellSize)
        ++at;
    setCellSize(sizes[std::clamp<qsizetype>(at + steps, 0, sizes.size() - 1)]);
}

void TThumbnailGrid::setThumbnail(const QString& path, int size, const QImage& thumbnail, bool broken)
{
    // Answers may come late: one that has since scrolled out of range, or is too small after a
    // change of cell size, is dropped. A broken picture is taken at whatever size was asked for.
    if (!m_lastWanted.contains(path) || (!broken && size < thumbnailSize()))
        return;
    m_held.insert(path, Held { thumbnail, QPixmap(), size, broken });
    // Keeps the list equal to what updateWanted will next find lacking, so an arrival does not by
    // itself cause the remaining paths to be requested again.
    m_lastWanted.removeOne(path);
    viewport()->update();
}

std::pair<int, int> TThumbnailGrid::visibleEntries() const
{
    // An empty range, first above last, so that loops over it do not run.
    if (m_count == 0)
        return { 0, -1 };
    const GridGeometry grid = geometryNow();
    const int top = verticalScrollBar()->value();
    const int firstRow = top / grid.rowHeight;
    // Rows that show only in part count too. With rows 161 high, a viewport of 600 scrolled to 200
    // spans rows 1 to 4, which is entries 7 to 34 in 7 columns.
    const int lastRow = (top + std::max(1, viewport()->height()) - 1) / grid.rowHeight;
    return { std::min(m_count - 1, firstRow * grid.columns),
        std::min(m_count - 1, (lastRow + 1) * grid.columns - 1) };
}

void TThumbnailGrid::relayout()
{
    const GridGeometry grid = geometryNow();
    const int content = grid.rows(m_count) * grid.rowHeight;
    QScrollBar* bar = verticalScrollBar();
    // setRange can move the scroll value and so call scrollContentsBy at once; the count and cell
    // size must be set before this.
    bar->setRange(0, std::max(0, content - viewport()->height()));
    bar->setPageStep(std::max(1, viewport()->height()));
    bar->setSingleStep(std::max(1, grid.rowHeight / 3));
    viewport()->update();
}

void TThumbnailGrid::updateWanted()
{
    const auto [first, last] = visibleEntries();
    const int size = thumbnailSize();
    QStringList wanted;
    QSet<QString> kept;
    const auto consider = [&](int index) {
        if (index < 0 || index >= m_count)
            return;
        const QString path = pathOf(index);
        kept.insert(path);
        const auto held = m_held.constFind(path);
        // A broken entry is not asked for again while it is held, whatever the size.
        if (held == m_held.constEnd() || (!held->broken && held->size < size))
            wanted << path;
    };
    if (first <= last) {
        for (int i = first; i <= last; ++i)
            consider(i);
        const int columns = geometryNow().columns;
        // The wanted list runs from the visible entries outwards, row by row, below before above.
        // For entries 7 to 34 in 7 columns, the first margin row adds 35 to 41, then 0 to 6;
        // indexes outside the entries are skipped by consider.
        for (int row = 1; row <= kMarginRows; ++row) {
            for (int i = last + 1 + (row - 1) * columns; i <= last + row * columns; ++i)
                consider(i);
            for (int i = first - row * columns; i < first - (row - 1) * columns; ++i)
                consider(i);
        }
    }
    // Bounds the memory to the view and its margin rows. Thumbnails too small for the current size
    // go as well, and their cells show the placeholder until the larger ones arrive.
    for (auto it = m_held.begin(); it != m_held.end();) {
        if (!kept.contains(it.key()) || (!it->broken && it->size < size))
            it = m_held.erase(it);
        else
            ++it;
    }
    if (wanted == m_lastWanted && size == m_lastWantedSize)
        return;
    m_lastWanted = wanted;
    m_lastWantedSize = size;
    emit thumbnailsWanted(wanted, size);
}

void TThumbnailGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
    updateWanted();
}

void TThumbnailGrid::scrollContentsBy(int, int)
{
    // Repaints the whole viewport, as paintEvent places the cells from the scroll value.
    viewport()->update();
    updateWanted();
}

int TThumbnailGrid::indexAtViewport(QPoint point) const
{
    const GridGeometry grid = geometryNow();
    // The columns are centred, and paintEvent uses the same offset; the two must change together
    // or clicks would miss the cells as drawn.
    const int left = (viewport()->width() - grid.columns * grid.cellWidth) / 2;
    return grid.indexAt(point + QPoint(-left, verticalScrollBar()->value()), m_count);
}

void TThumbnailGrid::mousePressEvent(QMouseEvent* event)
{
    const int index = indexAtViewport(event->position().toPoint());
    if (index >= 0)
        select(index);
    event->accept();
}

void TThumbnailGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int index = indexAtViewport(event->position().toPoint());
    event->accept();
    if (index < 0 || event->button() != Qt::LeftButton)
        return;
    // Selects first, so that receivers of activated find the selection already on this entry.
    select(index);
    emit activated(index);
}

// The window's input table acts on the grid's keys (the key preview sees them first).
void TThumbnailGrid::keyPressEvent(QKeyEvent* event)
{
    event->accept();
}

void TThumbnailGrid::keyReleaseEvent(QKeyEvent* event)
{
    event->accept();
}

void TThumbnailGrid::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const auto [first, last] = visibleEntries();
    const GridGeometry grid = geometryNow();
    const int left = (viewport()->width() - grid.columns * grid.cellWidth) / 2;
    const int top = verticalScrollBar()->value();
    for (int i = first; i <= last; ++i)
        paintCell(painter, i, grid.cellRect(i).translated(left, -top), grid);
}

void TThumbnailGrid::paintCell(QPainter& painter, int index, const QRect& cell, const GridGeometry& grid)
{
    const QPalette& colours = palette();
    if (index == m_selected)
        painter.fillRect(cell.adjusted(1, 1, -1, -1), colours.highlight());
    const QRect square(cell.left() + kPadding, cell.top() + kPadding, grid.cellSize, grid.cellSize);
    const auto held = m_held.find(pathOf(index));
    if (held != m_held.end() && !held->broken && !held->thumbnail.isNull()) {
        const qreal ratio = devicePixelRatioF();
        QSize device = held->thumbnail.size();
        const QSize room(int(square.width() * ratio), int(square.height() * ratio));
        // Shrinks only; a smaller thumbnail keeps its own size. One of 256 by 192 in a cell of 128
        // at ratio 1.5 has room for 192 by 192 and becomes 192 by 144, drawn as 128 by 96 logical
        // pixels and centred.
        if (device.width() > room.width() || device.height() > room.height())
            device.scale(room, Qt::KeepAspectRatio);
        // The scaled pixmap is kept between paints, since smooth scaling at each scroll step would
        // be slow. Both sizes compared are in device pixels.
        if (held->shown.isNull() || held->shown.size() != device) {
            held->shown = QPixmap::fromImage(held->thumbnail.size() == device
                    ? held->thumbnail
                    : held->thumbnail.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            held->shown.setDevicePixelRatio(ratio);
        }
        const QSizeF logical = QSizeF(device) / ratio;
        const QPointF at(square.left() + (square.width() - logical.width()) / 2,
            square.top() + (square.height() - logical.height()) / 2);
        painter.drawPixmap(at, held->shown);
    } else if (held != m_held.end()) {
        // A broken picture: a frame with a torn corner crossed out.
        painter.setPen(QPen(colours.color(QPalette::Mid), 1));
        const QRect frame = square.adjusted(
            square.width() / 4, square.height() / 4, -square.width() / 4, -square.height() / 4);
        painter.drawRect(frame);
        painter.setPen(QPen(QColor(200, 40, 40), 2));
        painter.drawLine(frame.topLeft(), frame.bottomRight());
        painter.drawLine(frame.topRight(), frame.bottomLeft());
    } else {
        // Its thumbnail is on its way.
        painter.fillRect(square.adjusted(kPadding, kPadding, -kPadding, -kPadding), colours.alternateBase());
    }
    // The mark is optional: without cachedOf no cell gets one. It grows with the cell, 8 pixels at
    // size 128, but not below 6.
    if (cachedOf && cachedOf(index)) {
        const int mark = std::max(6, grid.cellSize / 16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(40, 160, 60));
        painter.drawEllipse(QRect(square.right() - mark, square.top(), mark, mark));
        painter.setBrush(Qt::NoBrush);
    }
    const QRect nameLine(
        cell.left() + 2, square.bottom() + kPadding, cell.width() - 4, fontMetrics().height());
    painter.setPen(colours.color(index == m_selected ? QPalette::HighlightedText : QPalette::Text));
    painter.drawText(nameLine, Qt::AlignHCenter | Qt::AlignTop,
        fontMetrics().elidedText(nameOf(index), Qt::ElideMiddle, nameLine.width()));
}
