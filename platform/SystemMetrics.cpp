#include "platform/SystemMetrics.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMargins>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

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

#if QT_CONFIG(xcb)

// How long the window manager may take to answer the request for a frame. It answers at once
// when it answers at all; a manager that claims the request and ignores it costs this once.
constexpr int FrameAnswerMs = 250;
// No decoration of a desktop is this thick: a larger figure is not believed.
constexpr quint32 FrameLimit = 512;

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// A 32-bit property as a list of values (empty when absent or of another type).
std::vector<quint32> property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 1024), nullptr));
    if (!reply || reply->type != type || reply->format != 32)
        return {};
    const auto* values = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
    return std::vector<quint32>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

// A window manager that runs now (its check window names itself) and says it answers
// _NET_REQUEST_FRAME_EXTENTS.
bool managerAnswersFrameRequests(xcb_connection_t* c, xcb_window_t root, xcb_atom_t request)
{
    const xcb_atom_t check = atom(c, "_NET_SUPPORTING_WM_CHECK");
    const std::vector<quint32> wm = property(c, root, check, XCB_ATOM_WINDOW);
    if (wm.size() != 1 || property(c, wm[0], check, XCB_ATOM_WINDOW) != wm)
        return false;
    const std::vector<quint32> supported = property(c, root, atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
    return std::find(supported.begin(), supported.end(), request) != supported.end();
}

// The frame the window manager will put around a normal top-level window, before any window
// of ours is mapped: a window that is never mapped asks for its _NET_FRAME_EXTENTS (left,
// right, top, bottom), and the manager sets them on it. Runs on the user-interface thread with
// Qt's connection, or on the early probe's thread with a connection of its own: it uses
// nothing but the connection it is given.
std::optional<QMargins> x11FrameExtents(xcb_connection_t* c)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen)
        return std::nullopt;
    const xcb_atom_t request = atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    if (request == XCB_ATOM_NONE || !managerAnswersFrameRequests(c, screen->root, request))
        return std::nullopt;

    const xcb_window_t probe = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 100, 100, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    const xcb_atom_t type = atom(c, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t normal = atom(c, "_NET_WM_WINDOW_TYPE_NORMAL");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, probe, type, XCB_ATOM_ATOM, 32, 1, &normal);

    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = probe;
    message.type = request;
    xcb_send_event(c, 0, screen->root,
        XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
        reinterpret_cast<const char*>(&message));
    xcb_flush(c);

    // The answer is a property change on a window Qt does not know; on Qt's connection Qt reads
    // the events itself, so the property is polled rather than waited for (on either connection,
    // so that both ask alike).
    const xcb_atom_t extents = atom(c, "_NET_FRAME_EXTENTS");
    std::vector<quint32> frame;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(FrameAnswerMs);
    while ((frame = property(c, probe, extents, XCB_ATOM_CARDINAL)).size() != 4
        && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    xcb_destroy_window(c, probe);
    xcb_flush(c);

    if (frame.size() != 4
        || std::any_of(frame.begin(), frame.end(), [](quint32 v) { return v > FrameLimit; }))
        return std::nullopt;
    return QMargins(int(frame[0]), int(frame[2]), int(frame[1]), int(frame[3]));
}

// Whether Qt will pick its X11 platform, read from the environment as Qt reads it: an explicit
// QT_QPA_PLATFORM is a list tried in order ("xcb;wayland"), each name with options after a
// colon; without one, Qt tries Wayland first wherever WAYLAND_DISPLAY is set or the session
// type says wayland, and X11 where DISPLAY is set. Where Qt might end up on Wayland the early
// probe stays off; should Qt still fall back to X11, the frame is asked on its connection.
bool qtWillRunOnX11()
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return false;
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform) {
        const std::string_view names(platform);
        return names.substr(0, names.find_first_of(";:")) == "xcb";
    }
    const char* session = std::getenv("XDG_SESSION_TYPE");
    return !std::getenv("WAYLAND_DISPLAY") && !(session && std::strcmp(session, "wayland") == 0);
}

// The probe started at the start of main. The thread writes only `answer`, which is read after
// the thread has been joined, under `lock`.
struct EarlyProbe {
    std::mutex lock;
    std::thread thread;
    bool started = false;
    std::optional<QMargins> answer;

    // A probe nobody took (the program ended before its window was built) is waited for.
    ~EarlyProbe()
    {
        if (thread.joinable())
            thread.join();
    }
};

EarlyProbe& earlyProbe()
{
    static EarlyProbe probe;
    return probe;
}

// The early probe's answer, waiting for its thread; nullopt when none was started.
std::optional<std::optional<QMargins>> takeEarlyProbe()
{
    EarlyProbe& probe = earlyProbe();
    const std::lock_guard<std::mutex> guard(probe.lock);
    if (!probe.started)
        return std::nullopt;
    if (probe.thread.joinable())
        probe.thread.join();
    return probe.answer;
}

xcb_connection_t* qtConnection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The frame the manager announces for a new window, where Qt runs on X11.
std::optional<QMargins> announcedFrame()
{
    xcb_connection_t* c = qtConnection();
    if (!c)
        return std::nullopt;
    if (const auto early = takeEarlyProbe())
        return *early;
    return x11FrameExtents(c);
}

#else

std::optional<QMargins> announcedFrame()
{
    return std::nullopt;
}

#endif

QStyle* style()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::style() : nullptr;
}

} // namespace

namespace {
bool onWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}
} // namespace

bool qtDrawsWindowDecorations()
{
    return onWayland();
}

bool windowPositionsKnown()
{
    return !onWayland();
}

bool workAreaKnown()
{
    return !onWayland();
}

bool compositorGrantsWindowStates()
{
    return onWayland();
}

void startFrameProbe()
{
#if QT_CONFIG(xcb)
    EarlyProbe& probe = earlyProbe();
    const std::lock_guard<std::mutex> guard(probe.lock);
    if (probe.started || !qtWillRunOnX11())
        return;
    // libXau, which this connection and Qt's both use to find the display's credentials, builds
    // the authority file's name in a buffer of its own where XAUTHORITY is unset, and the two
    // must not fill it at once: the variable is set to the name libXau would build, so that
    // both only read it. Hence the call before any other thread of the program runs.
    if (!std::getenv("XAUTHORITY")) {
        if (const char* home = std::getenv("HOME"))
            ::setenv("XAUTHORITY", (std::string(home) + "/.Xauthority").c_str(), 0);
    }
    // The display's name is copied here: the environment may change while the thread runs.
    std::string display = std::getenv("DISPLAY");
    try {
        probe.thread = std::thread([&probe, display = std::move(display)] {
            xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
            if (!xcb_connection_has_error(c))
                probe.answer = x11FrameExtents(c);
            xcb_disconnect(c);
        });
        probe.started = true;
    } catch (const std::system_error&) {
        // No thread to spare: the window's constructor asks on Qt's connection.
    }
#endif
}

std::optional<QMargins> QtSystemMetrics::frame()
{
    if (const auto shown = windowManagerFrame())
        return shown;
    if (!m_probed) {
        m_probed = true;
        m_probedFrame = announcedFrame();
    }
    return m_probedFrame;
}

int QtSystemMetrics::frameX()
{
    // One side of the frame; for a frame thicker on one side, the thicker one, so that twice
    // it covers both.
    if (const auto f = frame())
        return (f->left() + f->right() + 1) / 2;
    QStyle* s = style();
    return s ? s->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth) : 4;
}

int QtSystemMetrics::frameY()
{
    if (const auto f = frame())
        return f->bottom();
    QStyle* s = style();
    return s ? s->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth) : 4;
}

int QtSystemMetrics::menuHeight()
{
    if (!style())
        return 19;
    // The height of a one-row menu bar in the application's menu font.
    QMenuBar bar;
    bar.addMenu(QCoreApplication::translate("Menus", "ファイル(&F)"));
    return bar.sizeHint().height();
}

int QtSystemMetrics::captionHeight()
{
    // The title bar is the top decoration less the frame below it, so that twice the frame
    // plus the caption is the frame's whole height.
    if (const auto f = frame())
        return f->top() - f->bottom();
    QStyle* s = style();
    return s ? s->pixelMetric(QStyle::PM_TitleBarHeight) : 19;
}

namespace {
// The screen Qt keeps for the window's top-level window; the primary one for none.
const QScreen* screenOf(const QWidget* window)
{
    const QScreen* screen = window ? window->window()->screen() : nullptr;
    return screen ? screen : QGuiApplication::primaryScreen();
}
} // namespace

QRect QtSystemMetrics::workArea(const QWidget* window)
{
    const QScreen* screen = screenOf(window);
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

QRect QtSystemMetrics::screenGeometry(const QWidget* window)
{
    const QScreen* screen = screenOf(window);
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}
