#include "platform/DisplayProfile.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

#if QT_CONFIG(xcb)

namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

// A profile holds at most this much (the largest the ICC format allows in practice).
constexpr quint32 kMostProfileBytes = 64u << 20;

} // namespace

QByteArray x11ScreenIccProfile(xcb_connection_t* c, int screen)
{
    if (c == nullptr || xcb_connection_has_error(c) != 0 || screen < 0)
        return QByteArray();
    xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int k = 0; k < screen && roots.rem > 0; ++k)
        xcb_screen_next(&roots);
    if (roots.rem <= 0)
        return QByteArray();
    const std::string name = screen == 0 ? "_ICC_PROFILE" : "_ICC_PROFILE_" + std::to_string(screen);
    const Reply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, quint16(name.size()), name.c_str()), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return QByteArray(); // nobody ever announced one
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c,
        xcb_get_property(
            c, 0, roots.data->root, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, kMostProfileBytes / 4),
        nullptr));
    if (!reply || reply->format != 8)
        return QByteArray();
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
        xcb_get_property_value_length(reply.get()));
}

#else

QByteArray x11ScreenIccProfile(xcb_connection_t*, int)
{
    return QByteArray();
}

#endif

QColorSpace displayColourSpaceOf(const QByteArray& profile)
{
    if (!profile.isEmpty()) {
        const QColorSpace announced = QColorSpace::fromIccProfile(profile);
        // A target needs the way back from the connection space, which Qt has for RGB matrix
        // profiles.
        if (announced.isValid())
            return announced;
    }
    return QColorSpace(QColorSpace::SRgb);
}

QColorSpace displayColourSpace()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr)
        return QColorSpace(QColorSpace::SRgb);
    // The screen Qt opened: the display name's screen number, as xcb_connect gave it.
    int screen = 0;
    if (const char* display = std::getenv("DISPLAY")) {
        if (const char* dot = std::strrchr(display, '.'); dot != nullptr && std::strchr(dot, ':') == nullptr)
            screen = std::atoi(dot + 1);
    }
    return displayColourSpaceOf(x11ScreenIccProfile(x11->connection(), screen));
}
