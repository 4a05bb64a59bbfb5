#pragma once

#include "platform/Clock.h"
#include "platform/Help.h"
#include "platform/MemoryStatus.h"
#include "platform/Shell.h"
#include "platform/SystemMetrics.h"

#include <QColorSpace>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// Everything the main window takes from the system, in one bundle, so that tests can hand it
// fakes (memory, clock, metrics, launches, help, dialogs) without any global reset.
struct TServices {
    std::shared_ptr<IMemoryStatus> memory;
    // The memory status that the window's memory watch polls on a thread of its own (queried
    // from that thread only, so a reader of its own). Unset: no watch, and the idle driver
    // at rest wakes for a pass every 100 ms instead.
    std::shared_ptr<IMemoryStatus> watchMemory;
    std::shared_ptr<IClock> clock;
    std::shared_ptr<ISystemMetrics> metrics;
    std::shared_ptr<IShell> shell;
    std::shared_ptr<IHelp> help;

    // The command line exactly as the user gave it (Qt takes nothing out of it): arguments[0]
    // is the program, arguments[1] the file to open.
    QStringList arguments;
    // The settings file.
    QString settingsPath;
    // Folders searched for the decoder plug-in, in order (the executable's folder first).
    QStringList pluginDirs;
    // Folder holding the help files.
    QString helpDir;
    // The colours of the display pictures are shown on (platform/DisplayProfile.h).
    QColorSpace displayColours = QColorSpace(QColorSpace::SRgb);

    // Modal dialogs the tests answer themselves; unset means the real dialog. runOpenDialog
    // starts from fileName and returns true (with fileName set) when the user confirms a file;
    // runModal shows a dialog and returns its result, as QDialog::exec() does.
    std::function<bool(QString& fileName)> runOpenDialog;
    std::function<int(class QDialog& dialog)> runModal;

    // Sleep of the navigation's wait for the loader (milliseconds); it returns early when the
    // loader finishes. Unset means the real wait.
    std::function<void(int ms)> sleep;

    // The services of the running system for this executable. memory is the system's memory
    // status when the caller has made it already (the start's early decode asks it before the
    // window exists); null makes one.
    static TServices system(const QStringList& arguments, std::shared_ptr<IMemoryStatus> memory = nullptr);
};

// The settings file of this run: the one VANTIRO_SETTINGS names (for test runs and portable
// set-ups), else settingsPathFor the running executable.
QString programSettingsPath();

// The executable's folder, and where its data (help files) is found at run time.
QString executableDir();
// Where the decoder plug-in is looked for: the executable's folder, then the system's library
// folders; never the current directory.
QStringList pluginSearchPath();
QString findHelpDir();
// The data folder of an installed viewer whose executable is in exeDir: the prefix's
// <datadir>/vantiro, "<exeDir>/../share/vantiro" for the usual layout. It exists only when
// the viewer is installed.
QString installedDataDir(const QString& exeDir);
// The settings file: the executable's name with ".ini", beside the executable for a build
// tree or a portable copy; in $XDG_CONFIG_HOME/vantiro (or ~/.config/vantiro) for an
// installed viewer.
QString settingsPathFor(const QString& executablePath);
// The rule behind settingsPathFor: the file beside the executable when it already exists
// there (a portable copy), or when the viewer is not installed and its folder can be written
// (a build tree); else the same name under configHome/vantiro.
QString chooseSettingsPath(const QString& besideExecutable, bool folderWritable, bool fileExists,
    bool installed, const QString& configHome);
