#include "platform/Components.h"

#include "view/DrawingRule.h"
#include "view/PictureScaling.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QThreadPool>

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

} // namespace

TImage::TImage(QWidget* parent) : QWidget(parent), m_worker(new QThreadPool(this))
{
    // The control paints every pixel of itself (picture and black margins), so nothing
    // beneath needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    m_worker->setMaxThreadCount(1);
}

TImage::~TImage()
{
    // No copy in the making may outlive the control: cancel it and let the worker finish,
    // so it posts nothing to a destroyed object.
    ++m_generation;
    m_closing = true;
    m_worker->waitForDone();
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
    dropDisplayCopy();
    relayout();
    update();
}

QRect TImage::drawnRect() const
{
    if (m_stretch && !m_proportional)
        return m_picture.isNull() ? QRect() : rect();
    return drawnRectFor(m_picture.size(), size(), m_stretch && m_proportional, Center);
}

QSize TImage::sizeHint() const
{
    return m_picture.size();
}

QSize TImage::minimumSizeHint() const
{
    // Filling the scroll box never asks for scroll bars.
    return QSize(0, 0);
}

void TImage::relayout()
{
    QScrollArea* area = scrollAreaOf(this);
    if (m_align == alClient) {
        if (area && !area->widgetResizable())
            area->setWidgetResizable(true);
        return;
    }
    if (area && area->widgetResizable())
        area->setWidgetResizable(false);
    if (AutoSize)
        resize(m_picture.size());
}

void TImage::dropDisplayCopy()
{
    ++m_generation;
    m_display = QImage();
    m_displayKey = 0;
    m_displaySmooth = false;
}

void TImage::ensureDisplayCopy(QSize size)
{
    const qint64 key = m_picture.cacheKey();
    if (!m_display.isNull() && m_display.size() == size && m_displayKey == key)
        return;
    dropDisplayCopy();
    m_displayKey = key;
    for (const Copy& copy : std::as_const(m_prepared)) {
        if (copy.key == key && copy.image.size() == size) {
            m_display = copy.image;
            m_displaySmooth = true;
            return;
        }
    }
    // The first paint must be quick: a nearest-neighbour copy now, the smooth one meanwhile.
    m_display = scaleFast(m_picture, size);
    startSmoothCopy(size);
}

void TImage::startSmoothCopy(QSize size)
{
    const quint64 generation = m_generation.load();
    const QImage source = m_picture; // shared; the worker only reads it
    const qint64 key = m_displayKey;
    m_worker->start([this, source, size, generation, key] {
        // Worker thread: reads the shared picture, touches no widget state.
        QImage smooth = scaleSmooth(source, size, [this, generation] { return m_generation.load() != generation; });
        if (smooth.isNull() || m_generation.load() != generation)
            return;
        QMetaObject::invokeMethod(
            this,
            [this, smooth = std::move(smooth), size, generation, key] {
                if (m_generation.load() != generation || m_displayKey != key || m_display.size() != size)
                    return;
                m_display = smooth;
                m_displaySmooth = true;
                // Kept too: a step back to this picture then costs only the blit.
                keepPrepared(Copy{key, smooth});
                update(drawnRect());
            },
            Qt::QueuedConnection);
    });
}

QSize TImage::preparedSizeFor(QSize picture) const
{
    // The visible area: the viewport when inside a scroll box, else the control itself.
    const QWidget* viewport = parentWidget();
    const QSize area = scrollAreaOf(const_cast<TImage*>(this)) ? viewport->size() : size();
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
    const QSize size = preparedSizeFor(picture.size());
    const qint64 key = picture.cacheKey();
    m_preparing.append(key);
    m_worker->start([this, picture, size, key] {
        // Worker thread, as above. Only the control's end stops it.
        QImage smooth = scaleSmooth(picture, size, [this] { return m_closing.load(); });
        QMetaObject::invokeMethod(
            this,
            [this, smooth = std::move(smooth), key] {
                m_preparing.removeOne(key);
                if (smooth.isNull())
                    return;
                keepPrepared(Copy{key, smooth});
                // The picture may be on screen already, painted from a quick copy.
                if (m_displayKey == key && !m_displaySmooth && m_display.size() == smooth.size()) {
                    ++m_generation; // its own smooth copy is not needed any more
                    m_display = smooth;
                    m_displaySmooth = true;
                    update(drawnRect());
                }
            },
            Qt::QueuedConnection);
    });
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
    const QRect dr = drawnRect();
    if (!dr.isEmpty() && dr.size() != m_picture.size())
        ensureDisplayCopy(dr.size());
    m_worker->waitForDone();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void TImage::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect drawn = drawnRect();
    const QRegion exposed = event->region();

    QRegion margins = exposed;
    if (!m_picture.hasAlphaChannel())
        margins -= drawn;
    for (const QRect& r : margins)
        painter.fillRect(r, Qt::black);
    if (drawn.isEmpty())
        return;

    const QRect visible = exposed.boundingRect() & drawn;
    if (visible.isEmpty())
        return;
    if (drawn.size() == m_picture.size()) {
        // At its own size: hand the painter only the exposed part, so no conversion of the
        // painter's ever touches more than what shows.
        const QRect source = visible.translated(-drawn.topLeft());
        painter.drawImage(visible.topLeft(), subImage(m_picture, source));
        return;
    }
    ensureDisplayCopy(drawn.size());
    const QRect source = visible.translated(-drawn.topLeft());
    painter.drawImage(visible.topLeft(), m_display, source);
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
