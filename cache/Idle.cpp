#include "app/MainUnit.h"

// Placeholder: filled in by its subsystem.
void TMainForm::ApplicationEvents1Idle(QObject*, bool&) {}
void TMainForm::ReleaseBehind() {}
double TMainForm::ProbeMemory() { return 1; }
void TMainForm::WaitForLoader() {}
