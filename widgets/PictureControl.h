#pragma once

#include <QImage>
#include <QList>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>

class QPainter;

enum TAlign { alNone, alClient };

// The picture control (widgets/PictureControl.cpp). Draws its picture by the drawing rule
// (widgets/DrawingRule.h): with Stretch and Proportional on, scaled into the client area
// keeping the aspect ratio; with both off at its own size; centred. With alNone it takes
// the picture's size (AutoSize) and sits at the top-left of its scroll box's scrollable
// area; with alClient it fills the scroll box.
// The picture is drawn in device pixels, whatever the screen's device pixel ratio: at its own
// size one picture pixel covers one pixel of the screen (AutoSize makes the control as many
// logical pixels as that takes, rounded up), and a scaled picture is scaled to the device
// pixels the control covers; the layout around it stays in logical pixels.
// The picture is shared with the cached bitmap (implicit sharing): setting it copies no
// pixels. A scaled picture is painted from a smooth display-size copy made once per picture
// and size by a worker thread (or ahead of the show, see prepare); until it is there, paints
// sample the picture nearest-neighbour. Paints into the window's backing store write its
// pixels directly, several threads sharing the rows. Everything else runs on the
// user-interface thread.
class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr);
    ~TImage() override;

    bool AutoSize = true;
    bool Center = true;

    bool Stretch() const { return m_stretch; }
    void setStretch(bool on);
    bool Proportional() const { return m_proportional; }
    void setProportional(bool on);
    TAlign Align() const { return m_align; }
    void setAlign(TAlign align);

    const QImage& Picture() const { return m_picture; }
    void setPicture(const QImage& picture);
    // A stand-in: preview is painted as a picture of pictureSize would be, scaled from its
    // own pixels, until the next setPicture (the first picture's preview, cache/EarlyDecode.h).
    // Everything that sizes or places the picture counts pictureSize; it is not zoomed.
    void setStandIn(const QImage& preview, QSize pictureSize);
    bool isStandIn() const { return m_standInSize.isValid(); }
    // The size the picture is shown as: the picture's own, or a stand-in's whole picture's.
    QSize pictureSize() const { return isStandIn() ? m_standInSize : m_picture.size(); }

    // The rectangle the picture is drawn into, in this control's coordinates (logical pixels,
    // rounded outwards where the screen's ratio leaves a fraction).
    QRect drawnRect() const;
    // The same in device pixels, from the control's top-left corner: the drawing rule applied
    // to the control's size in device pixels. At a ratio of 1 it is drawnRect().
    QRect drawnDeviceRect() const;
    // The device pixels the control covers in its window (at a fractional ratio one more or
    // less than its size times the ratio, by where it sits).
    QSize deviceSize() const;

    // The display-size copy now painted (null when none is needed or none was made yet),
    // and whether it is the smooth one; its size is that of drawnDeviceRect().
    const QImage& displayCopy() const { return m_display; }
    bool displayCopyIsSmooth() const { return m_displaySmooth; }
    // Makes the display copy the next paint needs and waits for the worker's copies (for
    // tests and benchmarks; the program never waits for them).
    void finishDisplayCopy();

    // Makes a smooth display copy of a picture that may be shown next, in the background, so
    // that showing it costs only the blit. The copy is made for the size the picture would
    // be drawn at, scaled to fit the visible area (in device pixels); a later show at another size ignores
    // it. At most three such copies are kept (the shown picture's smooth copy among them). The picture must
    // not be written to meanwhile.
    void prepare(const QImage& picture);
    bool isPrepared(const QImage& picture) const;

    // The zoom, a view of its own over whichever mode the four properties above set: zoom
    // device pixels per picture pixel, with the point of the picture at centre (fractions of
    // its width and height) under the middle of the control, as far as the picture reaches
    // (it never leaves a margin on a side where it is larger than the control, and is centred
    // where it is smaller). While zoomed the control fills its scroll box and the scroll box
    // shows no scroll bars; only the visible part is scaled, fast first and smooth meanwhile.
    // zoom() is 0 while not zoomed.
    double zoom() const { return m_zoom; }
    // The device pixels per picture pixel the picture is drawn at now, zoomed or not.
    double shownScale() const;
    // Zooms to zoom (device pixels per picture pixel) keeping the picture's point under anchor
    // (device pixels from the control's corner) where it is; zoom <= 0 ends the zoom.
    void zoomAt(double zoom, QPointF anchor);
    // The picture's point at the middle of the control (fractions of its width and height).
    QPointF zoomCentre() const;
    void setZoomCentre(QPointF centre);
    void endZoom();
    // Moves a zoomed picture by delta device pixels (as far as it reaches). Fractions count: a
    // drag's moves, a logical pixel each, add up to the device pixels the pointer went.
    void panBy(QPointF delta);

    std::function<void()> OnDblClick;
    std::function<void()> OnMouseMove;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    struct Copy {
        qint64 key = 0; // cacheKey of the picture it was made from
        QImage image;
    };
    // What a paint shows: the picture at drawn, and of it the part (picture pixels) that the
    // display copy covers at target (device pixels from the control's corner, inside drawn).
    // Not zoomed, or zoomed with the whole picture in sight, part is the whole picture.
    struct Plan {
        QRect drawn;
        QRect part;
        QRect target;
    };
    Plan plan() const;
    QImage fastCopy(const Plan& plan) const;
    class ScaleWorker; // widgets/PictureControl.cpp
    void relayout();
    void dropDisplayCopy();
    // Asks for the smooth display copy of the shown picture at size, unless it is there
    // already or in the making; takes a prepared one when there is one.
    void wantDisplayCopy(const QRect& part, QSize size);
    bool paintDirect(QPainter& painter, const Plan& plan);
    void paintThroughPainter(QPainter& painter, const QRegion& exposed, const Plan& plan);
    QSize preparedSizeFor(QSize picture) const;
    void keepPrepared(Copy copy);
    // Takes the worker's finished copies (queued to the user-interface thread by the worker).
    Q_INVOKABLE void takeScaled();

    QImage m_picture;
    QSize m_standInSize; // valid while m_picture stands in for a picture of this size
    QImage m_display; // display-size copy of m_picture, or null
    qint64 m_displayKey = 0; // cacheKey of the picture m_display is (being) made from
    QSize m_displaySize; // the size it is (being) made at
    QRect m_displayPart; // the part of m_picture it is (being) made from
    bool m_displaySmooth = false;
    bool m_stretch = true;
    bool m_proportional = true;
    TAlign m_align = alClient;
    double m_zoom = 0;
    QPointF m_centre { 0.5, 0.5 };
    QList<Copy> m_prepared; // smooth copies of pictures shown or to be shown, newest last
    QList<qint64> m_preparing; // keys of the pictures the worker prepares now
    // Bumped whenever the display copy in the making goes stale; the worker polls it.
    std::atomic<quint64> m_generation { 0 };
    std::unique_ptr<ScaleWorker> m_worker;
};
