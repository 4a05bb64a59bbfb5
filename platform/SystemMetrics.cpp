#include "platform/SystemMetrics.h"

#include <QApplication>
#include <QMargins>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QWindow>
#include <optional>

namespace {

// The decorations the window manager put around a shown top-level window, when one tells.
std::optional<QMargins> windowManagerFrame()
{
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible() || (window->type() & Qt::WindowType_Mask) != Qt::Window)
            continue;
        const QMargins margins = window->frameMargins(); // frameGeometry() minus geometry()
        if (margins.top() > 0 || margins.left() > 0)
            return margins;
    }
    return std::nullopt;
}

QStyle* style()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::style() : nullptr;
}

} // namespace

int QtSystemMetrics::frameX()
{
    if (const auto frame = windowManagerFrame())
        return frame->left();
    QStyle* s = style();
    return s ? s->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth) : 4;
}

int QtSystemMetrics::frameY()
{
    if (const auto frame = windowManagerFrame())
        return frame->bottom();
    QStyle* s = style();
    return s ? s->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth) : 4;
}

int QtSystemMetrics::menuHeight()
{
    if (!style())
        return 19;
    // The height of a one-row menu bar in the application's menu font.
    QMenuBar bar;
    bar.addMenu(QStringLiteral("ファイル(&F)"));
    return bar.sizeHint().height();
}

int QtSystemMetrics::captionHeight()
{
    // The title bar is the top decoration less the frame below it.
    if (const auto frame = windowManagerFrame())
        return frame->top() - frame->bottom();
    QStyle* s = style();
    return s ? s->pixelMetric(QStyle::PM_TitleBarHeight) : 19;
}

QRect QtSystemMetrics::workArea()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

QSize QtSystemMetrics::screenSize()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize(1024, 768);
}
