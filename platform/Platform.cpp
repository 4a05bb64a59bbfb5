/*
 * Answers the program's queries about memory, time, window metrics and the screen. Memory and
 * frame figures are constants, while the clock and the screen geometry are read live. The screen
 * queries go through the primary screen, so a QGuiApplication must exist first.
 */
#include "platform/Clock.h"
#include "platform/MemoryStatus.h"
#include "platform/Shell.h"
#include "platform/SystemMetrics.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>

// Placeholder implementations: filled in by the shell subsystem.
ProcMemoryStatus::ProcMemoryStatus() {}
ProcMemoryStatus::~ProcMemoryStatus() {}
void ProcMemoryStatus::GlobalMemoryStatusEx(MEMORYSTATUSEX& s) { s.ullTotalPhys = 1ull << 33; s.ullAvailPhys = 1ull << 32; }
bool parseMeminfo(const char*, qsizetype, quint64&, quint64&) { return false; }
quint32 MonotonicClock::timeGetTime() { static QElapsedTimer t; if (!t.isValid()) t.start(); return quint32(t.elapsed()); }
int QtSystemMetrics::frameX() { return 4; }
int QtSystemMetrics::frameY() { return 4; }
int QtSystemMetrics::menuHeight() { return 19; }
int QtSystemMetrics::captionHeight() { return 19; }
QRect QtSystemMetrics::workArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }
QSize QtSystemMetrics::screenSize() { return QGuiApplication::primaryScreen()->size(); }
