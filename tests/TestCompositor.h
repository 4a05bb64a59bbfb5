#pragma once

// A Wayland compositor of the test's own: headless weston with its desktop shell and the
// shell's panel along the top of the output (no configuration file of the user's), on a socket
// of its own, in a runtime folder of its own (0700), with its debug protocol on so that the
// test can read the scene graph (weston-debug). It ends when the object goes. A compositor that
// does not come up adds a test failure and leaves socket() empty.

#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QTemporaryDir>

class TestWeston {
public:
    // The output's size in pixels.
    explicit TestWeston(QSize output);
    ~TestWeston();
    TestWeston(const TestWeston&) = delete;
    TestWeston& operator=(const TestWeston&) = delete;

    const QString& socket() const { return m_socket; }
    QString runtimeDir() const { return m_runtime.path(); }
    // The environment of a client of this compositor: WAYLAND_DISPLAY, XDG_RUNTIME_DIR and Qt
    // on Wayland, no X display.
    QProcessEnvironment clientEnvironment() const;

    // The scene graph weston prints now ("" when it cannot be read).
    QString sceneGraph() const;
    // The surface of the top-level window whose title starts with `title` in output
    // coordinates, decorations drawn by the client included (null when there is none).
    QRect topLevel(const QString& title) const;
    // The shell's panel in output coordinates (null when there is none).
    QRect panel() const;
    // Whether the top-level window whose title starts with `title` is drawn above the panel
    // (the scene graph lists its views from the top down).
    bool aboveThePanel(const QString& title) const;

private:
    QTemporaryDir m_runtime;
    QProcess m_weston;
    QString m_socket;
};
