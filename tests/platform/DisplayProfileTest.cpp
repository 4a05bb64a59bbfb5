// The display's colours: the profile a colour manager announces on an X server's root
// windows, read from an X server of the test's own with two screens, and the colour space
// taken from it.

#include "platform/DisplayProfile.h"

#include "../codecs/ColourFixtures.h"
#include "TestXServer.h"

#include <QProcessEnvironment>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

namespace {

// Owns one connection to the X server and closes it on destruction. Copying is disabled because
// two owners would disconnect the same connection twice.
struct Connection {
    // xcb_connect returns an object even when it fails, so the caller has to ask
    // xcb_connection_has_error before using it.
    explicit Connection(const QString& display)
        : c(xcb_connect(display.toLatin1().constData(), nullptr))
    {
    }
    ~Connection() { xcb_disconnect(c); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The screen number must exist on the server, since the walk does not check for the end of the
    // list.
    xcb_window_t root(int screen) const
    {
        xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int k = 0; k < screen; ++k)
            xcb_screen_next(&roots);
        return roots.data->root;
    }
    // Sets a property on the screen's root window, creating the atom if needed. The length is sent
    // in items, not bytes: 64 bytes at format 32 are 16 items.
    void announce(int screen, const char* name, const QByteArray& bytes, int format = 8)
    {
        xcb_intern_atom_reply_t* atom
            = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(std::strlen(name)), name), nullptr);
        ASSERT_NE(atom, nullptr);
        // Replace mode discards the earlier value, so a later announcement on the same screen
        // takes its place.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root(screen), atom->atom, XCB_ATOM_CARDINAL,
            quint8(format), quint32(bytes.size() / (format / 8)), bytes.constData());
        std::free(atom);
        syncWithServer();
    }
    // A property change has no reply of its own. Waiting for the answer to a later request shows
    // that the server has processed everything sent before it.
    void syncWithServer() { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

    xcb_connection_t* c;
};

TEST(DisplayProfileTest, TheProfileAnnouncedForEachScreenIsRead)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XAUTHORITY"));
    // Without -noreset the server would reset itself, root properties included, once its last
    // client left.
    const TestXServer server(QStringLiteral("640x480x24"), false, environment,
        { QStringLiteral("-noreset"), QStringLiteral("-screen"), QStringLiteral("1"),
            QStringLiteral("320x240x24") });
    ASSERT_FALSE(server.display().isEmpty());
    Connection x(server.display());
    ASSERT_EQ(xcb_connection_has_error(x.c), 0);

    // Nobody has announced one yet.
    EXPECT_TRUE(x11ScreenIccProfile(x.c, 0).isEmpty());

    const QByteArray adobe = iccProfile(kAdobeRgbProfile);
    const QByteArray proPhoto = iccProfile(kProPhotoProfile);
    // The first screen uses the plain property name and the second adds its number. Two different
    // profiles make a mix-up of the screens visible.
    x.announce(0, "_ICC_PROFILE", adobe);
    x.announce(1, "_ICC_PROFILE_1", proPhoto);
    EXPECT_EQ(x11ScreenIccProfile(x.c, 0), adobe);
    EXPECT_EQ(x11ScreenIccProfile(x.c, 1), proPhoto);
    EXPECT_TRUE(x11ScreenIccProfile(x.c, 2).isEmpty()); // no such screen
    EXPECT_TRUE(x11ScreenIccProfile(nullptr, 0).isEmpty());

    // A property of 32-bit items is no profile.
    x.announce(0, "_ICC_PROFILE", QByteArray(64, 'x'), 32);
    // The valid profile on this screen has just been replaced, so the empty result comes from the
    // item format and not from a missing property.
    EXPECT_TRUE(x11ScreenIccProfile(x.c, 0).isEmpty());
}

TEST(DisplayProfileTest, TheDisplayIsSrgbUnlessItAnnouncesAProfileQtCanUse)
{
    const QByteArray adobe = iccProfile(kAdobeRgbProfile);
    // Missing, truncated and meaningless data must all fall back to sRGB; only the complete
    // profile yields its own colour space.
    const struct {
        const char* name;
        QByteArray profile;
        QColorSpace expected;
    } cases[] = {
        { "none", QByteArray(), QColorSpace(QColorSpace::SRgb) },
        { "Adobe RGB", adobe, QColorSpace::fromIccProfile(adobe) },
        { "cut short", adobe.left(200), QColorSpace(QColorSpace::SRgb) },
        { "no profile at all", QByteArray(600, '\x7f'), QColorSpace(QColorSpace::SRgb) },
    };
    for (const auto& c : cases) {
        const QColorSpace space = displayColourSpaceOf(c.profile);
        EXPECT_TRUE(space.isValid()) << c.name;
        EXPECT_EQ(space, c.expected) << c.name;
    }
    // If the two spaces were equal, the Adobe RGB case would pass even when the profile was
    // ignored.
    EXPECT_NE(QColorSpace::fromIccProfile(adobe), QColorSpace(QColorSpace::SRgb));
    // On a window system other than X11 (this test runs offscreen) the display is sRGB.
    EXPECT_EQ(displayColourSpace(), QColorSpace(QColorSpace::SRgb));
}

} // namespace
