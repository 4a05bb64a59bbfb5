/*
 * Fills one TServices with the working implementations and the paths the program runs on. The
 * application object must exist first, since the default settings path derives from the
 * executable's own path.
 */
#include "platform/Services.h"

#include "app/Language.h"

#include "platform/DisplayProfile.h"
#include "widgets/HelpWindow.h"

#include <QCoreApplication>

QString programSettingsPath()
{
    // A variable that is set but empty counts as unset.
    const QString settingsOverride = qEnvironmentVariable("VANTIRO_SETTINGS");
    return settingsOverride.isEmpty() ? settingsPathFor(QCoreApplication::applicationFilePath())
                                      : settingsOverride;
}

// The real services are wired here, where every room may be named: the help service is a
// window of the widgets' room.
TServices TServices::system(const QStringList& arguments, std::shared_ptr<IMemoryStatus> memory)
{
    TServices s;
    s.memory = memory ? std::move(memory) : std::make_shared<ProcMemoryStatus>();
    // A separate object even when the caller passes its own memory status, so a substitute given
    // there does not reach watchMemory.
    s.watchMemory = std::make_shared<ProcMemoryStatus>();
    s.clock = std::make_shared<MonotonicClock>();
    s.metrics = std::make_shared<QtSystemMetrics>();
    s.shell = std::make_shared<DesktopShell>();
    s.arguments = arguments;
    s.settingsPath = programSettingsPath();
    s.pluginDirs = pluginSearchPath();
    s.helpDir = helpDirFor(findHelpDir(), installedCaptionLanguage());
    s.displayColours = displayColourSpace();
    // Takes the helpDir set above, so it must stay after that assignment.
    s.help = std::make_shared<HelpWindowService>(s.helpDir);
    return s;
}
