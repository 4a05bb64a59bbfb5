#include "app/MainUnit.h"

// Placeholder: filled in by its subsystem.
void TMainForm::FormKeyUp(QObject*, int&, Qt::KeyboardModifiers) {}
void TMainForm::ScrollBox1MouseMove(QObject*) {}
void TMainForm::ScrollBoxWndProc(QEvent* m) { if (FOldScrollBoxWndProc) FOldScrollBoxWndProc(m); }
void TMainForm::keyReleaseEvent(QKeyEvent*) {}
