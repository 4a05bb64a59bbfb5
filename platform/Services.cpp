#include "platform/Services.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

// Placeholder: the system services are filled in by the shell subsystem.
TServices TServices::system(const QStringList& arguments)
{
    TServices s;
    s.memory = std::make_shared<ProcMemoryStatus>();
    s.clock = std::make_shared<MonotonicClock>();
    s.metrics = std::make_shared<QtSystemMetrics>();
    s.shell = std::make_shared<DesktopShell>();
    s.arguments = arguments;
    s.settingsPath = settingsPathFor(QCoreApplication::applicationFilePath());
    s.pluginDirs = QStringList{executableDir()};
    s.helpDir = findHelpDir();
    return s;
}

QString executableDir() { return QCoreApplication::applicationDirPath(); }
QString findHelpDir() { return executableDir() + QStringLiteral("/help"); }
QString settingsPathFor(const QString& executablePath)
{
    QFileInfo info(executablePath);
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".ini");
}
