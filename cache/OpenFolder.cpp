#include "app/MainUnit.h"

// Placeholder: filled in by its subsystem.
void TMainForm::LoadFolder() {}
void TMainForm::WMCopyData(const COPYDATASTRUCT*) {}
void TMainForm::WMDropFiles(const QStringList&) {}
void TMainForm::dragEnterEvent(QDragEnterEvent*) {}
void TMainForm::dropEvent(QDropEvent*) {}
