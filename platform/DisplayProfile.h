#pragma once

// The colours of the display: the colour space pictures are converted to before they are
// shown (codecs/PictureColours.h).
//
// On X11 a colour manager announces the profile of a screen as the _ICC_PROFILE property of
// its root window (the screen's number appended from the second screen on: _ICC_PROFILE_1,
// ...). The viewer takes the profile of the screen it starts on, once, at start. Without an
// announced profile, with one Qt cannot use, and on every other window system the display
// counts as sRGB, the space of untagged pictures and of the web.
//
// Threads: the user-interface thread (the X connection is Qt's).

#include <QByteArray>
#include <QColorSpace>

typedef struct xcb_connection_t xcb_connection_t;

// The profile announced for screen number `screen` of the X connection c: the bytes of the
// root window's _ICC_PROFILE (or _ICC_PROFILE_<screen>) property, of any type and 8-bit
// format; empty when there is none or the screen does not exist.
QByteArray x11ScreenIccProfile(xcb_connection_t* c, int screen);

// The display's colour space from an announced profile: the profile's space when Qt can use
// it as a target (an RGB matrix and tone-curve profile), else sRGB.
QColorSpace displayColourSpaceOf(const QByteArray& profile);

// The display's colour space where Qt runs now: the announced profile of the X screen it
// opened when it runs on X11, else sRGB.
QColorSpace displayColourSpace();
