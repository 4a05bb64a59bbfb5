#pragma once

// The display state that the menu items show, as TMainForm holds it (app/MainUnit.h); the
// command table that shows it is app/Commands.h.

// The fit modes, by the code the settings file stores for them.
enum FitCode { kFitToWindow = 0, kNoFit = 1, kFitToDesktop = 2, kFitToWindowOnlyBig = 3 };

// What the pop-up's full-screen item offers.
enum class FullScreenItem {
    Designed, // its designed caption, until full screen is first entered
    Restore, // back to the window, while full screen is on
    Enter, // full screen again, once it has been left: the caption has no access letter then
};

// The part of the display state that the menu items show. The pop-up menu holds it (its
// checked fit item, the show/hide-menu caption, the full-screen caption, the enabled slide
// show); the menu bar's items show the same. The defaults are the designed state.
struct TCommandState {
    int fitCode = kFitToWindow; // the checked fit mode; -1 when no fit item is checked
    bool menuBarWanted = true; // false once the user has hidden the menu bar
    FullScreenItem fullScreen = FullScreenItem::Designed;
    bool slideShowReady = false; // a file has been opened, so the slide show can run
};
