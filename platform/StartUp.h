#pragma once

// Work that the start-up needs later, begun early on threads of their own so that it overlaps
// the application object's connection to the display and the window's construction instead
// of adding to the time before the first picture shows.
//
// - The font configuration (fontconfig's configuration files and caches): the first text the
//   window lays out would otherwise load it. Begun before the application object exists and
//   joined right after it is made, before anything of ours resolves a font. Only where the
//   process may keep two processors or more busy (usableProcessors): on one, the thread
//   would only queue behind the start's own (the application object then loads the
//   configuration itself).
// - The session bus connection: on X11, Qt's accessibility bridge connects to the session bus,
//   blocking, when the first window is shown. Begun once the application object exists, only
//   on X11 and only when the session names its bus (no bus is ever started on our account),
//   and joined before the window is shown.
//
// Threads: every member runs on the user-interface thread; the work itself touches nothing of
// ours. The destructor joins whatever is still running.

#include <thread>

// Hands the window system the requests Qt has queued so far. After the first show this sends
// the map of the new window at once, so that the window manager maps it while the event loop's
// first pass does the work queued for that time; Qt itself would send it only when the loop
// is about to wait. Does nothing where Qt does not run on X11.
void sendWindowSystemRequests();

class StartUpWarmUp {
public:
    StartUpWarmUp() = default;
    StartUpWarmUp(const StartUpWarmUp&) = delete;
    StartUpWarmUp& operator=(const StartUpWarmUp&) = delete;
    ~StartUpWarmUp();

    void beginFontConfiguration();
    void endFontConfiguration();

    void beginSessionBus();
    void endSessionBus();

private:
    std::thread m_fonts;
    std::thread m_bus;
};
