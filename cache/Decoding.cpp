#include "app/MainUnit.h"

// Placeholder: filled in by its subsystem.
void TMainForm::LoadCurrent() {}
