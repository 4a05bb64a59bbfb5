#include "widgets/PictureControl.h"

#include "widgets/DrawingRule.h"
#include "widgets/PictureScaling.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The scroll area whose content the control is: parent is the viewport, its parent the area.
QScrollArea* scrollAreaOf(QWidget* widget)
{
    QWidget* viewport = widget->parentWidget();
    return viewport ? qobject_cast<QScrollArea*>(viewport->parentWidget()) : nullptr;
}

// A view of a sub-rectangle of a picture, sharing its pixels (formats of whole bytes).
QImage subImage(const QImage& image, const QRect& r)
{
    if (image.depth() < 8)
        return image.copy(r);
    const uchar* first = image.constScanLine(r.y()) + qsizetype(r.x()) * (image.depth() / 8);
    QImage view(first, r.width(), r.height(), image.bytesPerLine(), image.format());
    if (image.format() == QImage::Format_Indexed8)
        view.setColorTable(image.colorTable());
    return view;
}

// The device pixels a widget covers in its window's backing store. At a fractional ratio its
// edges fall between pixels; each edge goes to the nearest pixel, as the paints of the window
// round them, so the count depends on where the widget sits and no pixel is counted for two
// widgets.
QSize deviceSizeOf(const QWidget* widget)
{
    const qreal ratio = widget->devicePixelRatioF();
    if (ratio == 1.0)
        return widget->size();
    const QPoint at = widget->mapTo(widget->window(), QPoint(0, 0));
    return QSize(qRound((at.x() + widget->width()) * ratio) - qRound(at.x() * ratio),
        qRound((at.y() + widget->height()) * ratio) - qRound(at.y() * ratio));
}

} // namespace

// The thread that makes smooth copies. Jobs and results pass through its own lock, so
// nothing but the finished-wake-up travels through Qt's event queue.
//
// The worker never lets go of a picture itself: its share of the source goes back through the
// lock with the result and is dropped by the user-interface thread (take). A picture's last
// reference, whichever it is, is then dropped on that thread after the lock has ordered the
// worker's reads before it. Qt's reference count would order them too, but in a library the
// thread checkers cannot see into, so they would take the free of a picture just scaled for
// a race with the scaling.
class TImage::ScaleWorker {
public:
    struct Job {
        QImage source; // shared with the picture; only read here
        QSize size;
        QRect part; // of source, the whole of it for prepared copies
        qint64 key;
        quint64 generation; // for the shown picture's copy: stale once the control's moves on
        bool prepared; // a copy asked for ahead of showing
    };
    struct Done {
        QImage image; // null when cancelled
        QImage source; // the job's share of the picture, dropped by whoever takes this
        QSize size;
        QRect part;
        qint64 key;
        quint64 generation;
        bool prepared;
    };

    explicit ScaleWorker(TImage* owner)
        : m_owner(owner)
    {
    }

    ~ScaleWorker()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    void submit(Job job)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // A new shown picture makes the queued copies of earlier ones stale: drop them,
            // and the pictures they hold, at once.
            if (!job.prepared)
                std::erase_if(m_jobs, [](const Job& queued) { return !queued.prepared; });
            m_jobs.push_back(std::move(job));
            if (!m_thread.joinable())
                m_thread = std::thread([this] { run(); });
        }
        m_wake.notify_all();
    }

    std::vector<Done> take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::exchange(m_done, {});
    }

    void waitIdle()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_idle.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
            if (m_stop)
                return;
            Job job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_busy = true;
            lock.unlock();
            const auto cancelled = [this, &job] {
                return m_stop.load() || (!job.prepared && m_owner->m_generation.load() != job.generation);
            };
            const bool whole = job.part == job.source.rect();
            QImage image
                = scaleSmooth(whole ? job.source : subImage(job.source, job.part), job.size, cancelled);
            lock.lock();
            m_busy = false;
            m_done.push_back(Done { std::move(image), std::move(job.source), job.size, job.part, job.key,
                job.generation, job.prepared });
            QMetaObject::invokeMethod(m_owner, "takeScaled", Qt::QueuedConnection);
            if (m_jobs.empty())
                m_idle.notify_all();
        }
    }

    TImage* m_owner;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    std::vector<Done> m_done;
    bool m_busy = false;
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

TImage::TImage(QWidget* parent)
    : QWidget(parent)
    , m_worker(std::make_unique<ScaleWorker>(this))
{
    // The control paints every pixel of itself (picture and black margins), so nothing
    // beneath needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

TImage::~TImage()
{
    // No copy in the making outlives the control: the worker stops and is joined here, so it
    // wakes no destroyed object.
    ++m_generation;
    m_worker.reset();
}

void TImage::setStretch(bool on)
{
    if (m_stretch == on)
        return;
    m_stretch = on;
    update();
}

void TImage::setProportional(bool on)
{
    if (m_proportional == on)
        return;
    m_proportional = on;
    update();
}

void TImage::setAlign(TAlign align)
{
    m_align = align;
    relayout();
    update();
}

void TImage::setPicture(const QImage& picture)
{
    m_picture = picture;
    m_standInSize = QSize();
    dropDisplayCopy();
    relayout();
    update();
}

void TImage::setStandIn(const QImage& preview, QSize pictureSize)
{
    endZoom();
    m_picture = preview;
    m_standInSize = preview.isNull() ? QSize() : pictureSize;
    dropDisplayCopy();
    relayout();
    update();
}

QRect TImage::drawnRect() const
{
    const qreal ratio = devicePixelRatioF();
    const QRect device = drawnDeviceRect();
    if (ratio == 1.0 || device.isEmpty())
        return device;
    return QRectF(device.x() / ratio, device.y() / ratio, device.width() / ratio, device.height() / ratio)
        .toAlignedRect();
}

QRect TImage::drawnDeviceRect() const
{
    const QSize client = deviceSize();
    if (m_zoom > 0)
        return zoomedRectFor(m_picture.size(), client, m_zoom, m_centre);
    if (m_stretch && !m_proportional)
        return m_picture.isNull() ? QRect() : QRect(QPoint(0, 0), client);
    // A control of the picture's own size (alNone) may cover a pixel more than the picture
    // where the ratio leaves a fraction: the picture stays at its top-left corner.
    const bool ownSize = m_align == alNone && AutoSize;
    return drawnRectFor(pictureSize(), client, m_stretch && m_proportional, Center && !ownSize);
}

QSize TImage::deviceSize() const
{
    return deviceSizeOf(this);
}

TImage::Plan TImage::plan() const
{
    const QRect drawn = drawnDeviceRect();
    if (m_zoom <= 0)
        return { drawn, m_picture.rect(), drawn };
    const PicturePart visible = visiblePartOf(m_picture.size(), drawn, deviceSize());
    return { drawn, visible.part, visible.target };
}

double TImage::shownScale() const
{
    const QRect drawn = drawnDeviceRect();
    return m_picture.isNull() || drawn.isEmpty() ? 0.0 : double(drawn.width()) / pictureSize().width();
}

QPointF TImage::zoomCentre() const
{
    const QRect drawn = drawnDeviceRect();
    if (drawn.isEmpty())
        return m_centre;
    const QSize client = deviceSize();
    if (m_zoom <= 0)
        return QPointF((client.width() / 2.0 - drawn.x()) / drawn.width(),
            (client.height() / 2.0 - drawn.y()) / drawn.height());
    // Zoomed: the centre set, as far as the picture reaches, not the one of the drawn corner,
    // which is rounded to a whole device pixel (a pan from there would lose the fraction on
    // every move, and a slow drag would leave the pointer behind).
    const auto side = [](double centre, int length, int clientLength) {
        if (length <= clientLength)
            return 0.5;
        const double half = clientLength / 2.0 / length;
        return std::clamp(centre, half, 1 - half);
    };
    return QPointF(side(m_centre.x(), drawn.width(), client.width()),
        side(m_centre.y(), drawn.height(), client.height()));
}

void TImage::setZoomCentre(QPointF centre)
{
    m_centre = QPointF(std::clamp(centre.x(), 0.0, 1.0), std::clamp(centre.y(), 0.0, 1.0));
    update();
}

void TImage::zoomAt(double zoom, QPointF anchor)
{
    if (zoom <= 0) {
        endZoom();
        return;
    }
    const QRect drawn = drawnDeviceRect();
    if (m_picture.isNull() || drawn.isEmpty() || isStandIn())
        return;
    // The picture's point under the anchor, and where the new size puts the picture's corner
    // for it to stay there.
    const QPointF point((anchor.x() - drawn.x()) / drawn.width(), (anchor.y() - drawn.y()) / drawn.height());
    QSize client = deviceSize();
    const bool wasZoomed = m_zoom > 0;
    QScrollArea* area = scrollAreaOf(this);
    if (!wasZoomed && area) {
        // A zoomed control fills its scroll box's viewport: count from there.
        client = deviceSizeOf(area->viewport());
        anchor += QPointF(pos()) * devicePixelRatioF();
    }
    m_zoom = zoom;
    const QSizeF zoomed(m_picture.width() * zoom, m_picture.height() * zoom);
    const QPointF corner(anchor.x() - point.x() * zoomed.width(), anchor.y() - point.y() * zoomed.height());
    setZoomCentre(QPointF((client.width() / 2.0 - corner.x()) / zoomed.width(),
        (client.height() / 2.0 - corner.y()) / zoomed.height()));
    if (!wasZoomed)
        relayout();
}

void TImage::endZoom()
{
    if (m_zoom <= 0)
        return;
    m_zoom = 0;
    m_centre = QPointF(0.5, 0.5);
    relayout();
    update();
}

void TImage::panBy(QPointF delta)
{
    const QRect drawn = drawnDeviceRect();
    if (m_zoom <= 0 || drawn.isEmpty())
        return;
    const QPointF centre = zoomCentre();
    setZoomCentre(QPointF(centre.x() - delta.x() / drawn.width(), centre.y() - delta.y() / drawn.height()));
}

bool TImage::event(QEvent* event)
{
    // Moved to a screen of another density: the picture's own size takes another number of
    // logical pixels, and the display copies another number of device pixels.
    if (event->type() == QEvent::ScreenChangeInternal) {
        relayout();
        update();
    }
    return QWidget::event(event);
}

QSize TImage::sizeHint() const
{
    return logicalSizeFor(pictureSize(), devicePixelRatioF());
}

QSize TImage::minimumSizeHint() const
{
    // Filling the scroll box never asks for scroll bars.
    return QSize(0, 0);
}

void TImage::relayout()
{
    QScrollArea* area = scrollAreaOf(this);
    if (m_align == alClient || m_zoom > 0) {
        if (area && !area->widgetResizable())
            area->setWidgetResizable(true);
        return;
    }
    if (area && area->widgetResizable())
        area->setWidgetResizable(false);
    if (AutoSize)
        resize(logicalSizeFor(pictureSize(), devicePixelRatioF()));
}

void TImage::dropDisplayCopy()
{
    ++m_generation;
    m_display = QImage();
    m_displayKey = 0;
    m_displaySize = QSize();
    m_displayPart = QRect();
    m_displaySmooth = false;
}

void TImage::wantDisplayCopy(const QRect& part, QSize size)
{
    const qint64 key = m_picture.cacheKey();
    if (m_displayKey == key && m_displaySize == size && m_displayPart == part)
        return; // made, or in the making
    dropDisplayCopy();
    m_displayKey = key;
    m_displaySize = size;
    m_displayPart = part;
    const bool whole = part == m_picture.rect();
    for (const Copy& copy : std::as_const(m_prepared)) {
        if (whole && copy.key == key && copy.image.size() == size) {
            m_display = copy.image;
            m_displaySmooth = true;
            return;
        }
    }
    // Until the worker's smooth copy comes, paints sample the picture quickly.
    m_worker->submit(ScaleWorker::Job { m_picture, size, part, key, m_generation.load(), false });
}

QSize TImage::preparedSizeFor(QSize picture) const
{
    // The visible area: the viewport when inside a scroll box, else the control itself.
    const QWidget* viewport = parentWidget();
    const QSize area = deviceSizeOf(scrollAreaOf(const_cast<TImage*>(this)) ? viewport : this);
    const bool larger = picture.width() > area.width() || picture.height() > area.height();
    if (!larger && !(m_stretch && m_proportional))
        return QSize(); // shown at its own size: nothing to prepare
    const QSize drawn = drawnRectFor(picture, area, true, Center).size();
    return drawn == picture ? QSize() : drawn;
}

bool TImage::isPrepared(const QImage& picture) const
{
    const QSize size = preparedSizeFor(picture.size());
    if (size.isEmpty())
        return true;
    for (const Copy& copy : m_prepared) {
        if (copy.key == picture.cacheKey() && copy.image.size() == size)
            return true;
    }
    return m_preparing.contains(picture.cacheKey());
}

void TImage::prepare(const QImage& picture)
{
    if (picture.isNull() || isPrepared(picture))
        return;
    m_preparing.append(picture.cacheKey());
    m_worker->submit(ScaleWorker::Job {
        picture, preparedSizeFor(picture.size()), picture.rect(), picture.cacheKey(), 0, true });
}

void TImage::takeScaled()
{
    for (ScaleWorker::Done& done : m_worker->take()) {
        if (done.prepared)
            m_preparing.removeOne(done.key);
        if (done.image.isNull())
            continue;
        // Copies of a part (a zoomed picture) serve that view only.
        const bool whole
            = done.part.topLeft() == QPoint(0, 0) && (done.prepared || done.part == m_picture.rect());
        if (whole)
            keepPrepared(Copy { done.key, done.image });
        // The shown picture's smooth copy, or a prepared one of the picture now on screen
        // from a quick copy.
        const bool current = done.prepared || m_generation.load() == done.generation;
        if (current && m_displayKey == done.key && !m_displaySmooth && m_displaySize == done.size
            && (m_displayPart == done.part || (done.prepared && m_displayPart == m_picture.rect()))) {
            ++m_generation; // any other smooth copy of it is not needed any more
            m_display = std::move(done.image);
            m_displaySmooth = true;
            update(drawnRect());
        }
    }
}

void TImage::keepPrepared(Copy copy)
{
    constexpr qsizetype kKept = 3; // the next, the previous and the current picture
    for (qsizetype i = 0; i < m_prepared.size(); ++i) {
        if (m_prepared[i].key == copy.key) {
            m_prepared.removeAt(i);
            break;
        }
    }
    m_prepared.append(std::move(copy));
    while (m_prepared.size() > kKept)
        m_prepared.removeFirst();
}

void TImage::finishDisplayCopy()
{
    const Plan p = plan();
    if (!p.target.isEmpty() && p.target.size() != p.part.size())
        wantDisplayCopy(p.part, p.target.size());
    m_worker->waitIdle();
    takeScaled();
}

// Paints straight into the window's pixels when the painter writes plain 32-bit memory one
// to one, or scaled by the device pixel ratio of the window's screen, which is the case for
// every paint into the window's backing store; false when it does not (a grab into a pixmap
// of another ratio, a rotated or translucent painter, a picture with an alpha channel).
// The plan's rectangles are in device pixels from the control's corner.
bool TImage::paintDirect(QPainter& painter, const Plan& plan)
{
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || m_picture.hasAlphaChannel())
        return false;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return false;
    auto* target = static_cast<QImage*>(device);
    const qreal ratio = devicePixelRatioF();
    const QTransform transform = painter.deviceTransform();
    if (transform.type() > QTransform::TxScale || transform.m11() != ratio || transform.m22() != ratio
        || target->devicePixelRatio() != ratio || painter.opacity() != 1.0)
        return false;
    // The control's corner in device pixels. At a fractional ratio it may fall between two
    // pixels; the nearest one is where the picture starts.
    const QPoint offset(qRound(transform.dx()), qRound(transform.dy()));
    if (ratio == 1.0 && QPointF(offset) != QPointF(transform.dx(), transform.dy()))
        return false;
    // The system clip is what this paint may touch: the exposed part of this control, in
    // the device's pixels. Without one nothing says where the control ends.
    const QRegion clip = engine->systemClip();
    if (clip.isEmpty())
        return false;
    // Without its display copy (or at its own size) the picture is sampled as a whole; the
    // copy covers the visible part.
    if (plan.target.size() == plan.part.size() || m_display.isNull())
        return paintOpaqueInto(*target, clip, plan.drawn.translated(offset), QImage(), m_picture);
    return paintOpaqueInto(*target, clip, plan.target.translated(offset), m_display, m_picture);
}

// The nearest-neighbour copy of the plan's part, sampled as the direct paint samples the
// whole picture, so both paths show the same pixels.
QImage TImage::fastCopy(const Plan& plan) const
{
    if (plan.part == m_picture.rect())
        return scaleFast(m_picture, plan.target.size());
    QImage copy(plan.target.size(), QImage::Format_RGB32);
    if (paintOpaqueInto(
            copy, QRegion(copy.rect()), plan.drawn.translated(-plan.target.topLeft()), QImage(), m_picture))
        return copy;
    return scaleFast(subImage(m_picture, plan.part), plan.target.size());
}

// Any other paint: the painter is turned to device pixels (one unit one pixel of the device at
// the screen's ratio), so the picture is drawn as sharply as on the window.
void TImage::paintThroughPainter(QPainter& painter, const QRegion& exposed, const Plan& plan)
{
    const QRect& drawn = plan.drawn;
    const qreal ratio = devicePixelRatioF();
    QRegion region;
    if (ratio == 1.0) {
        region = exposed;
    } else {
        painter.scale(1 / ratio, 1 / ratio);
        for (const QRect& r : exposed)
            region += QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio)
                          .toAlignedRect();
    }
    QRegion margins = region;
    if (!m_picture.hasAlphaChannel())
        margins -= drawn;
    for (const QRect& r : margins)
        painter.fillRect(r, Qt::black);
    if (drawn.isEmpty())
        return;

    const QRect visible = region.boundingRect() & plan.target;
    if (visible.isEmpty())
        return;
    if (drawn.size() == m_picture.size()) {
        // At its own size: hand the painter only the exposed part, so no conversion of the
        // painter's ever touches more than what shows.
        const QRect source = visible.translated(-drawn.topLeft());
        painter.drawImage(visible.topLeft(), subImage(m_picture, source));
        return;
    }
    // The first paint must be quick: a nearest-neighbour copy now, the smooth one meanwhile.
    if (m_display.isNull())
        m_display = fastCopy(plan);
    const QRect source = visible.translated(-plan.target.topLeft());
    painter.drawImage(visible.topLeft(), m_display, source);
}

void TImage::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const Plan p = plan();
    if (!p.target.isEmpty() && p.target.size() != p.part.size())
        wantDisplayCopy(p.part, p.target.size());
    if (!p.drawn.isEmpty() && paintDirect(painter, p))
        return;
    paintThroughPainter(painter, event->region(), p);
}

void TImage::mousePressEvent(QMouseEvent* event)
{
    // Presses end here: the scroll box's procedure has seen them already.
    event->accept();
}

void TImage::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton && OnDblClick)
        OnDblClick();
}

void TImage::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (OnMouseMove)
        OnMouseMove();
}
