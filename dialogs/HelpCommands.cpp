#include "app/MainUnit.h"

// Placeholder: filled in by its subsystem.
void TMainForm::Pop_HelpClick(QObject*) {}
void TMainForm::VtroA1Click(QObject*) {}
void TMainForm::Pop_ExecClick(QObject*) {}
