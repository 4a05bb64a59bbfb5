#include "widgets/StatusBar.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QSizeGrip>
#include <QStyle>
#include <QTimer>
#include <QToolTip>

namespace {
constexpr int kTextIndent = 2; // text panels start this far inside their border
constexpr int kHintHideMs = 10000; // a shown hint goes after this long
const QPoint kHintOffset(2, 16); // the hint's default place, from the pointer

// Whether a text is one plain run: no line breaks, tabs or other control characters, which the
// rectangle form of drawText lays out specially.
bool plainSingleLine(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            return false;
    }
    return true;
}

} // namespace

void drawPanelText(QPainter& canvas, const QRect& rect, const QString& text)
{
    constexpr int flags = Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine;
    const QFontMetricsF metrics(canvas.font());
    const qreal height = metrics.ascent() + metrics.descent();
    // The rectangle form lays the text out as a paragraph before it shapes it, which costs more
    // than the drawing; a plain line that fits the rectangle's height lands on the same pixels
    // drawn at its baseline, centred as the rectangle form centres it.
    if (height > rect.height() || canvas.layoutDirection() != Qt::LeftToRight || !plainSingleLine(text)) {
        canvas.drawText(rect, flags, text);
        return;
    }
    canvas.drawText(QPointF(rect.left(), rect.top() + (rect.height() - height) / 2 + metrics.ascent()), text);
}

TStatusBar::TStatusBar(QWidget* parent)
    : QWidget(parent)
    , m_grip(new QSizeGrip(this))
    , m_hintTimer(new QTimer(this))
{
    // The system's hint font and button-text colour, not the window's font.
    setFont(QToolTip::font());
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    m_grip->resize(m_grip->sizeHint());
    m_hintTimer->setSingleShot(true);
    m_hintTimer->setInterval(kHintHideMs);
    connect(m_hintTimer, &QTimer::timeout, this, [this] { hideHint(); });
}

TStatusBar::~TStatusBar()
{
    OnDrawPanel = nullptr;
    OnShowHint = nullptr;
}

void TStatusBar::setPanelText(int index, const QString& text)
{
    if (index < 0 || index >= Panels.size() || Panels[index].Text == text)
        return;
    Panels[index].Text = text;
    // The border stays as it is: only the inside is drawn again.
    update(panelRect(index));
}

QString TStatusBar::panelText(int index) const
{
    return Panels.value(index).Text;
}

QRect TStatusBar::panelRect(int index) const
{
    if (index < 0 || index >= Panels.size())
        return QRect();
    int x = 0;
    for (int i = 0; i < index; ++i)
        x += Panels[i].Width;
    // A one-pixel sunken border around each panel, two pixels apart; the top edge of the
    // bar stays free as a separator from the window's content.
    int right = x + Panels[index].Width - 1;
    if (index == Panels.size() - 1)
        right = qMax(right, width() - (m_grip->isVisible() ? m_grip->width() : 0) - 1);
    return QRect(QPoint(x + 1, 3), QPoint(right - 2, height() - 2));
}

QRect TStatusBar::panelTextRect(int index) const
{
    const QRect r = panelRect(index);
    if (r.isNull() || Panels[index].Style == psOwnerDraw)
        return r;
    return r.adjusted(kTextIndent, 0, 0, 0);
}

bool TStatusBar::panelWhole(int index) const
{
    if (index < 0 || index >= Panels.size() || !isVisibleTo(window()))
        return false;
    const int end = width() - (m_grip->isVisible() ? m_grip->width() : 0);
    // The border lies one pixel outside the drawing rectangle.
    return panelRect(index).right() + 1 < end;
}

void TStatusBar::fitPanelToText(int index, const QString& text)
{
    if (index < 0 || index >= Panels.size())
        return;
    const int needed = fontMetrics().horizontalAdvance(text);
    const int lacking = needed - panelTextRect(index).width();
    if (lacking <= 0)
        return;
    Panels[index].Width += lacking;
    updateGeometry();
    update();
}

void TStatusBar::setHint(const QString& hint)
{
    m_hint = hint;
    if (hint.isEmpty())
        hideHint();
    else if (m_hintWindow && m_hintWindow->isVisible())
        m_hintWindow->setText(hint);
}

void TStatusBar::repaintNow()
{
    repaint();
}

QWidget* TStatusBar::hintWindow() const
{
    return m_hintWindow && m_hintWindow->isVisible() ? m_hintWindow.get() : nullptr;
}

QSize TStatusBar::sizeHint() const
{
    int w = 0;
    for (const TStatusPanel& panel : Panels)
        w += panel.Width;
    return QSize(w, 19);
}

void TStatusBar::resizeEvent(QResizeEvent*)
{
    m_grip->move(width() - m_grip->width(), height() - m_grip->height());
}

void TStatusBar::paintEvent(QPaintEvent* event)
{
    ++m_paintCount;
    QPainter p(this);
    const QPalette& pal = palette();
    const QRegion& exposed = event->region();
    const QRect exposedBounds = exposed.boundingRect();
    // The painter clips to the exposed region; a refresh of one panel exposes only the inside
    // of its border, so the separator and the borders are drawn only where they are exposed.
    p.fillRect(exposedBounds, pal.button());
    const QColor dark = pal.color(QPalette::Mid);
    const QColor light = pal.color(QPalette::Light);
    if (exposedBounds.top() <= 0)
        p.fillRect(QRect(0, 0, width(), 1), dark);
    for (int i = 0; i < Panels.size(); ++i) {
        const QRect r = panelRect(i);
        // The sunken border: dark above and left, light below and right.
        const QRect frame = r.adjusted(-1, -1, 1, 1);
        // A panel that cannot reach the exposed region is left out (the painter would clip
        // all of it away): an owner-drawn panel draws inside its frame, a text may run on
        // to the right edge of the bar.
        const QRect reach = Panels[i].Style == psOwnerDraw ? frame : frame.adjusted(0, 0, width(), 0);
        if (!exposed.intersects(reach))
            continue;
        if (!r.contains(exposedBounds)) {
            // One-pixel rectangles: the same pixels as one-pixel lines, at a fraction of the cost.
            p.fillRect(QRect(frame.left(), frame.top(), frame.width(), 1), dark);
            p.fillRect(QRect(frame.left(), frame.top(), 1, frame.height()), dark);
            p.fillRect(QRect(frame.left(), frame.bottom(), frame.width(), 1), light);
            p.fillRect(QRect(frame.right(), frame.top(), 1, frame.height()), light);
        }
        if (Panels[i].Style == psOwnerDraw) {
            if (OnDrawPanel) {
                p.save();
                p.setFont(font());
                p.setPen(pal.color(QPalette::ButtonText));
                p.setBrush(QBrush(pal.color(QPalette::Button), Qt::SolidPattern));
                OnDrawPanel(this, i, r, p);
                p.restore();
            }
        } else if (!Panels[i].Text.isEmpty()) {
            p.setPen(pal.color(QPalette::ButtonText));
            drawPanelText(p, panelTextRect(i), Panels[i].Text);
        }
    }
}

bool TStatusBar::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        QString text = m_hint;
        bool canShow = !text.isEmpty();
        THintInfo info;
        info.HintPos = help->globalPos() + kHintOffset;
        if (canShow && OnShowHint)
            OnShowHint(text, canShow, info);
        if (canShow && !text.isEmpty())
            showHintAt(text, info.HintPos);
        else
            hideHint();
        return true;
    }
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::Hide:
        hideHint();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void TStatusBar::showHintAt(const QString& text, QPoint position)
{
    if (!m_hintWindow) {
        m_hintWindow = std::make_unique<QLabel>(nullptr, Qt::ToolTip | Qt::BypassGraphicsProxyWidget);
        m_hintWindow->setObjectName(QStringLiteral("StatusBarHint"));
        m_hintWindow->setTextFormat(Qt::PlainText);
        m_hintWindow->setPalette(QToolTip::palette());
        m_hintWindow->setFont(QToolTip::font());
        m_hintWindow->setForegroundRole(QPalette::ToolTipText);
        m_hintWindow->setBackgroundRole(QPalette::ToolTipBase);
        m_hintWindow->setAutoFillBackground(true);
        m_hintWindow->setFrameStyle(QFrame::Box | QFrame::Plain);
        m_hintWindow->setMargin(2);
    }
    m_hintWindow->setText(text);
    m_hintWindow->adjustSize();
    // The hint goes where it was asked to, kept on the screen it is on.
    QScreen* screen = QGuiApplication::screenAt(position);
    if (!screen)
        screen = this->screen();
    QPoint pos = position;
    if (screen) {
        const QRect area = screen->geometry();
        const QSize size = m_hintWindow->size();
        pos.setX(qBound(area.left(), pos.x(), qMax(area.left(), area.right() + 1 - size.width())));
        pos.setY(qBound(area.top(), pos.y(), qMax(area.top(), area.bottom() + 1 - size.height())));
    }
    m_hintWindow->move(pos);
    m_hintWindow->show();
    m_hintTimer->start();
}

void TStatusBar::hideHint()
{
    m_hintTimer->stop();
    if (m_hintWindow)
        m_hintWindow->hide();
}
