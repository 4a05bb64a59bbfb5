#include "app/MainUnit.h"

// Placeholder: filled in by its subsystem.
void TMainForm::UpdateMemoryText() {}
void TMainForm::StatusBar1DrawPanel(TStatusBar*, int, const QRect&, QPainter&) {}
void TMainForm::ApplicationEvents1ShowHint(QString&, bool&, THintInfo&) {}
