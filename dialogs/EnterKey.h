#pragma once

// Enter in the viewer's dialogs acts on the release of a press made in the dialog itself, so
// that the Enter which opened a dialog, released inside it, does not also press its button.

#include <QDialog>

class QKeyEvent;

bool isEnterKey(const QKeyEvent* event);

// A dialog whose Enter acts on release: the dialog marks a press it takes (m_enterDown) and
// says what the completed press does (enterReleased); every other release is QDialog's.
class TEnterOnReleaseDialog : public QDialog {
public:
    using QDialog::QDialog;

protected:
    void keyReleaseEvent(QKeyEvent* event) final;
    virtual void enterReleased() = 0;

    bool m_enterDown = false;
};
