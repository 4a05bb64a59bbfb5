#include "app/MainUnit.h"

// Placeholder: filled in by its subsystem.
void TMainForm::ReadSettings() { Pop_FitToDesktopClick(this); FTimeDelay = 500; FMemoryThreshold = 0.2f; Timer1->setInterval(3000); }
void TMainForm::WriteSettings() {}
