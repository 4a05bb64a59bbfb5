#include "app/MainUnit.h"

// Placeholder: filled in by its subsystem.
void TMainForm::Pop_FitToWindowClick(QObject*) {}
void TMainForm::Pop_NoFitClick(QObject*) {}
void TMainForm::Pop_FitToDesktopClick(QObject*) {}
void TMainForm::Pop_FitToWindowOnlyBigClick(QObject*) {}
void TMainForm::StretchToPanel() {}
void TMainForm::ShowActualSize() {}
void TMainForm::FitIfLarger() {}
void TMainForm::SizeWindowToImage() {}
int TMainForm::clientWidth() const { return width(); }
int TMainForm::clientHeight() const { return height(); }
void TMainForm::setClientWidth(int) {}
void TMainForm::setClientHeight(int) {}
