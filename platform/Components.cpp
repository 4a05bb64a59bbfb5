/*
 * Backs three Qt widgets: a picture surface, a black scroll area and a panelled status bar.
 * Setters store state and call update(), which only queues a paint; the paint handlers later read
 * that state. Callbacks are tested for being set before they are called.
 */
#include "platform/Components.h"

#include <QPainter>
#include <QScrollBar>

// Placeholder implementations: filled in by the view subsystem.
TImage::TImage(QWidget* parent) : QWidget(parent) {}
void TImage::setStretch(bool on) { m_stretch = on; update(); }
void TImage::setProportional(bool on) { m_proportional = on; update(); }
void TImage::setAlign(TAlign align) { m_align = align; relayout(); }
void TImage::setPicture(const QImage& picture) { m_picture = picture; relayout(); update(); }
// QPainter scales the image to this rectangle, so the picture fills the whole widget whatever its
// own size.
QRect TImage::drawnRect() const { return rect(); }
void TImage::paintEvent(QPaintEvent*) { QPainter p(this); p.drawImage(drawnRect(), m_picture); }
void TImage::mouseDoubleClickEvent(QMouseEvent*) { if (OnDblClick) OnDblClick(); }
void TImage::mouseMoveEvent(QMouseEvent*) { if (OnMouseMove) OnMouseMove(); }
void TImage::resizeEvent(QResizeEvent*) {}
void TImage::relayout() {}

TScrollBox::TScrollBox(QWidget* parent) : QScrollArea(parent)
{
    WindowProc = [this](QEvent* e) { DefaultWindowProc(e); };
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    // Must name the role coloured black above, or the background would use another palette entry.
    setBackgroundRole(QPalette::Window);
}
// The qualified call bypasses the override of event(), so forwarding from WindowProc cannot
// re-enter it.
void TScrollBox::DefaultWindowProc(QEvent* e) { QScrollArea::event(e); }
void TScrollBox::wheel(int) {}
bool TScrollBox::event(QEvent* e) { return QScrollArea::event(e); }
bool TScrollBox::eventFilter(QObject* w, QEvent* e) { return QScrollArea::eventFilter(w, e); }
void TScrollBox::wheelEvent(QWheelEvent* e) { QScrollArea::wheelEvent(e); }

TStatusBar::TStatusBar(QWidget* parent) : QWidget(parent) {}
void TStatusBar::setPanelText(int index, const QString& text) { Panels[index].Text = text; update(); }
QString TStatusBar::panelText(int index) const { return Panels.value(index).Text; }
QRect TStatusBar::panelRect(int index) const
{
    // The left edge is the sum of the preceding widths: with widths 50, 80 and 100, panel 2 starts
    // at 130.
    int x = 0;
    for (int i = 0; i < index; ++i)
        x += Panels[i].Width;
    return QRect(x, 0, Panels.value(index).Width, height());
}
void TStatusBar::setHint(const QString& hint) { m_hint = hint; }
// Paints before returning, unlike update().
void TStatusBar::repaintNow() { repaint(); }
QSize TStatusBar::sizeHint() const { return QSize(200, 19); }
bool TStatusBar::event(QEvent* e) { return QWidget::event(e); }
void TStatusBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    for (int i = 0; i < Panels.size(); ++i) {
        const QRect r = panelRect(i);
        if (Panels[i].Style == psOwnerDraw) {
            // Without a handler the panel stays blank; its Text is not drawn instead. The handler
            // shares this painter, so settings it leaves changed carry over to later panels.
            if (OnDrawPanel)
                OnDrawPanel(this, i, r, p);
        } else {
            p.drawText(r.adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, Panels[i].Text);
        }
    }
}
