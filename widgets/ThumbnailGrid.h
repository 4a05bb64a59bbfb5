#pragma once

// The thumbnail grid: the entries of the ring in ring order as cells of a picture and the
// name under it, row after row, one selected. Only the rows on screen are laid out and
// painted, so a ring of any length costs the same per frame; the grid holds thumbnails only
// for the rows on screen and a margin of rows on either side, and forgets the others as it
// scrolls. It makes no thumbnail itself: it asks for the ones it lacks (thumbnailsWanted, the
// cells on screen first) and shows a placeholder until setThumbnail brings one; a broken
// file's cell shows a broken picture.
//
// The keys of the grid are rows of the window's input table, which call the moves below; the
// control itself takes no key. User-interface thread only.

#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <functional>

// Where the cells go: a pure function of the viewport's width and the cell's size.
struct GridGeometry {
    int cellSize = 0; // the picture's square, logical pixels
    int cellWidth = 0; // the cell with its padding
    int rowHeight = 0; // the cell, the name line and the padding
    int columns = 1;

    static GridGeometry of(int viewportWidth, int cellSize, int nameHeight);
    int rowOf(int index) const { return index / columns; }
    int rows(int count) const { return (count + columns - 1) / columns; }
    // The cell of index in the content's coordinates (the top of the first row at 0).
    QRect cellRect(int index) const;
    // The cell at a point of the content, or -1 outside every cell of count entries.
    int indexAt(QPoint content, int count) const;
};

// The moves of the selection the grid's keys make.
enum class GridMove { Left, Right, Up, Down, PageUp, PageDown, Home, End };

class TThumbnailGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TThumbnailGrid(QWidget* parent = nullptr);

    // What the grid shows of entry i: the shown name, the file's path (the key of its
    // thumbnail), whether the viewer holds its picture decoded.
    std::function<QString(int)> nameOf;
    std::function<QString(int)> pathOf;
    std::function<bool(int)> cachedOf;

    // A ring of count entries, selected one; thumbnails held for paths still in it stay.
    void setEntries(int count, int selected);
    int count() const { return m_count; }
    int selected() const { return m_selected; }
    // Selects index (clamped to the ring) and scrolls its row into view.
    void select(int index);
    void move(GridMove move);

    // The cell's size in logical pixels, one of cellSizes(); changeCellSize steps through them.
    static const QList<int>& cellSizes();
    int cellSize() const { return m_cellSize; }
    void setCellSize(int size);
    void changeCellSize(int steps);
    // The thumbnail size (platform/Thumbnails.h) the cells want on this screen.
    int thumbnailSize() const;

    void setThumbnail(const QString& path, int size, const QImage& thumbnail, bool broken);
    // The paths whose thumbnail (or broken mark) the grid holds now.
    QStringList heldThumbnails() const { return m_held.keys(); }
    // The first and last entry of the rows on screen (last < first when there is none).
    std::pair<int, int> visibleEntries() const;
    // Rows held on either side of those on screen.
    static constexpr int kMarginRows = 2;

    GridGeometry geometryNow() const;

signals:
    // The thumbnails the grid lacks for the rows on screen and its margin, in the order they
    // are wanted (on screen, top to bottom, then the margin nearest first), at thumbnailSize();
    // empty when it lacks none. Each one replaces the last.
    void thumbnailsWanted(const QStringList& paths, int size);
    // A cell was double-clicked (it is selected first).
    void activated(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    struct Held {
        QImage thumbnail; // as it came, at most size x size
        QPixmap shown; // scaled for the cell in device pixels, made when first painted
        int size = 0;
        bool broken = false;
    };
    void relayout();
    // Forgets the thumbnails outside the held rows and asks for those missing there.
    void updateWanted();
    int indexAtViewport(QPoint point) const;
    void paintCell(QPainter& painter, int index, const QRect& cell, const GridGeometry& grid);

    int m_count = 0;
    int m_selected = 0;
    int m_cellSize = 160;
    QHash<QString, Held> m_held;
    QStringList m_lastWanted;
    int m_lastWantedSize = 0;
};
