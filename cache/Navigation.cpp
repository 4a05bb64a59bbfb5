#include "app/MainUnit.h"

// Placeholder: filled in by its subsystem.
void TMainForm::ScrollBox1MouseWheelDown(QObject*, Qt::KeyboardModifiers, QPoint, bool&) {}
void TMainForm::ScrollBox1MouseWheelUp(QObject*, Qt::KeyboardModifiers, QPoint, bool&) {}
