#include "view/RestoredSize.h"

#include "platform/SystemMetrics.h"
#include "view/WindowFrame.h"

#include <QEvent>
#include <QPointer>
#include <QSize>
#include <QWidget>
#include <QWindow>

namespace {

constexpr Qt::WindowStates kGranted = Qt::WindowMaximized | Qt::WindowFullScreen;

// Waits on the native window for the window system's report of its state: the widget's
// requested state is set at once, the report comes once the compositor has configured the
// window.
class RestoredSizeWait : public QObject {
public:
    RestoredSizeWait(QWidget* window, QWindow* native, const QSize& size)
        : QObject(window)
        , m_window(window)
        , m_native(native)
        , m_size(size)
    {
        setObjectName(QStringLiteral("RestoredSizeWait"));
        native->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_native || event->type() != QEvent::WindowStateChange || !m_window)
            return false;
        if (m_window->windowState() & kGranted) {
            deleteLater(); // asked for again: the window takes the size it is given there
        } else if (!(m_native->windowStates() & kGranted)) {
            m_window->resize(m_size);
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
    QPointer<QWindow> m_native;
    QSize m_size;
};

} // namespace

void resizeNormal(QWidget* window, const QSize& size, const QMargins& frame)
{
    delete window->findChild<RestoredSizeWait*>(
        QStringLiteral("RestoredSizeWait"), Qt::FindDirectChildrenOnly);
    QWindow* native = window->windowHandle();
    const bool wait = compositorGrantsWindowStates() && window->isVisible() && native
        && (window->windowState() & Qt::WindowMaximized);
    window->setWindowState(window->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
    if (wait)
        new RestoredSizeWait(window, native, size);
    else
        resizeInPlace(window, size, frame);
}
