#pragma once

// Sizing the window to a picture within the desktop work area. Pure functions; the form's
// SizeWindowToImage (view/FitModes.cpp) applies sizeWindowToPicture to its window.
//
// "Client" here is the area below the menu bar, status bar included; "window" sizes are the
// frame's, decorations included. Sizes are logical pixels; the picture is counted in the
// screen's pixels (at a device pixel ratio of 2 a picture of 1000 x 800 takes 500 x 400), so a
// picture at its own size shows one picture pixel on one screen pixel.

#include <QList>
#include <QRect>
#include <QSize>

struct WindowSizingInput {
    QSize picture; // W x H
    QRect workArea; // only its width and height are used
    int extraWidth = 0; // FExtraWidth
    int extraHeight = 0; // FExtraHeight
    int minClientWidth = 200;
    int statusHeight = 0; // the status bar's current height
    qreal ratio = 1; // the screen's device pixels per logical pixel
};

// The logical pixels the picture takes at its own size (rounded up).
QSize pictureExtent(const WindowSizingInput& in);

// The fit test: H <= workH - extraHeight and W <= workW - extraWidth, with H and W the
// picture's extent.
bool fitsWorkArea(const WindowSizingInput& in);

// The fitting path's client size, of the picture's extent: W wide (FMinClientWidth when W + 10 is not above
// it) and H plus the status bar high.
QSize fittingClientSize(const WindowSizingInput& in);

// The non-fitting path: true for the width path (availH / availW >= H / W, compared in
// double precision), false for the height path. This and the two below take the picture's
// own width and height, which the ratio does not change.
bool widthLimited(const WindowSizingInput& in);

// Width path: the client height for a read-back client width: H * CW / W + status height.
int clientHeightForWidth(const WindowSizingInput& in, int clientWidth);
// Height path: the client width for a read-back client height: (CH - status height) * W / H.
int clientWidthForHeight(const WindowSizingInput& in, int clientHeight);

// The whole rule for a window whose frame adds frameWidth x frameHeight to the client (the
// decorations, and the menu bar while it is shown): what the form sets. The client size on the
// non-fitting path is the one the set window size leaves, so the window does not read it back.
struct WindowSizing {
    bool fits = false;
    bool moveToOrigin = false; // non-fitting path: left and top set to 0
    int windowWidth = -1; // set on the width path
    int windowHeight = -1; // set on the height path
    QSize client; // the client size that results
    QSize window; // the window's size that results, frame included

    // Whether the window is as wide or as high as the work area: on the non-fitting path
    // always, on the fitting path where the picture fits with nothing to spare.
    bool reachesWorkArea(const QRect& workArea) const
    {
        return window.width() >= workArea.width() || window.height() >= workArea.height();
    }
};
WindowSizing sizeWindowToPicture(const WindowSizingInput& in, int frameWidth, int frameHeight);

// The window's place at start-up: the stored top-left corner of its frame (of the given
// size), moved as little as it takes to bring the frame inside the work area of one of the
// screens there are (the one holding the corner, else the nearest; a frame larger than that
// area keeps its top-left edges on the area's). No areas: the corner as stored.
QPoint placeWithin(const QRect& frame, const QList<QRect>& workAreas);
