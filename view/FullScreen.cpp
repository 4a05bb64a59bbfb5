#include "app/MainUnit.h"

// Placeholder: filled in by its subsystem.
void TMainForm::Pop_FullScreenClick(QObject*) {}
void TMainForm::EnterFullScreen() {}
void TMainForm::LeaveFullScreen() {}
void TMainForm::Pop_ShowMenuClick(QObject*) {}
void TMainForm::SetMenuBarVisible(bool) {}
void TMainForm::Pop_SlideShowClick(QObject*) {}
void TMainForm::Timer1Timer(QObject*) {}
void TMainForm::Image1DblClick(QObject*) {}
bool TMainForm::stayOnTop() const { return false; }
