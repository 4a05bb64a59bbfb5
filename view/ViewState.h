#pragma once

// The view subsystem's own state inside the main window: the key preview and what the
// status bar last painted. view/*.cpp use it.

#include "app/MainUnit.h"
#include "view/GaugeGeometry.h"

#include <QObject>
#include <QRect>

// Sends every key released in the main window or any of its controls to FormKeyUp before
// the control that has the focus sees it (the form's key preview). It watches the
// application's events; a key that reaches the form without passing the focused control
// first (no focus, or sent to the form itself) is handled by the form's keyReleaseEvent.
class TKeyPreview : public QObject {
public:
    explicit TKeyPreview(TMainForm* form);
    // Whether the preview already handled this event, forgetting it.
    bool takePreviewed(const QEvent* event);
    // Whether the key being released was pressed in this window, forgetting the press. A
    // release whose press went elsewhere (Enter closing a dialog, a key held while the window
    // came to the front) must not act.
    bool takePress(int key);
    // Whether the preview already ran this press, forgetting it.
    bool takePressPreviewed(const QEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TMainForm* m_form;
    const QEvent* m_previewed = nullptr;
    const QEvent* m_pressPreviewed = nullptr;
    QList<int> m_pressed; // keys pressed in this window and not yet released
};

// What the status bar showed after the last full repaint of UpdateMemoryText.
struct TStatusPicture {
    QString memoryText;
    bool hasEntries = false;
    QRect gaugePanel;
    GaugeBar gauge;
    QRect mapPanel;
    CacheMap map;
    bool operator==(const TStatusPicture&) const = default;
};

struct TMainForm::ViewState {
    explicit ViewState(TMainForm* form);
    // Runs before the form's fields go: from here on the components' events reach none of
    // the form's handlers.
    ~ViewState();

    TMainForm* form;
    TKeyPreview keyPreview;

    // UpdateMemoryText skips a repaint that would draw exactly what is on screen: the same
    // picture, with no paint of the bar since it was drawn.
    TStatusPicture drawnStatus;
    quint64 drawnStatusPaints = 0;
    bool drawnStatusValid = false;

    // The pointer's last place over the picture area (global, logical pixels), while it is
    // there; the button of a drag under way and where its last move ended.
    QPoint pointer;
    bool pointerKnown = false;
    Qt::MouseButton dragButton = Qt::NoButton;
    QPoint dragFrom;

    // The turned copy of the shown picture (ShowCurrent), and what it was made from.
    QImage turned;
    qint64 turnedFrom = 0;
    int turnedBy = 0;
};
