#include "platform/Services.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <unistd.h>

QStringList pluginSearchPath()
{
    // The executable's folder first, then the system's library folders. Only absolute folders
    // count: an empty or relative entry of LD_LIBRARY_PATH would mean the current directory,
    // from which no library is ever loaded.
    QStringList dirs { executableDir() };
    const QStringList extra = qEnvironmentVariable("LD_LIBRARY_PATH").split(QLatin1Char(':'));
    for (const QString& dir : extra) {
        if (QDir::isAbsolutePath(dir))
            dirs << dir;
    }
    dirs << QStringLiteral("/usr/local/lib") << QStringLiteral("/usr/lib/" VANTIRO_MULTIARCH)
         << QStringLiteral("/usr/lib") << QStringLiteral("/lib/" VANTIRO_MULTIARCH) << QStringLiteral("/lib");
    dirs.removeDuplicates();
    return dirs;
}

QString executableDir()
{
    return QCoreApplication::applicationDirPath();
}

QString installedDataDir(const QString& exeDir)
{
    // From the executable's folder (VANTIRO_BINDIR under the prefix) up to the prefix, then
    // into the data folder: "<exeDir>/../share/vantiro" for the usual layout.
    const QString dataDir = QStringLiteral(VANTIRO_DATADIR);
    QString installed;
    if (QDir::isAbsolutePath(dataDir)) {
        installed = dataDir;
    } else {
        QString prefix = exeDir;
        const qsizetype depth
            = QString::fromUtf8(VANTIRO_BINDIR).split(QLatin1Char('/'), Qt::SkipEmptyParts).size();
        for (qsizetype i = 0; i < depth; ++i)
            prefix += QStringLiteral("/..");
        installed = prefix + QLatin1Char('/') + dataDir;
    }
    return QDir::cleanPath(installed + QStringLiteral("/vantiro"));
}

QString findHelpDir()
{
    const QString exeDir = executableDir();
    const QString beside = exeDir + QStringLiteral("/help");
    if (QFileInfo(beside).isDir())
        return beside;
    const QString installed = installedDataDir(exeDir) + QStringLiteral("/help");
    return QFileInfo(installed).isDir() ? installed : beside;
}

QString chooseSettingsPath(const QString& besideExecutable, bool folderWritable, bool fileExists,
    bool installed, const QString& configHome)
{
    // A file already beside the executable is a portable copy's: it stays where it is. An
    // installed viewer's folder is shared by every user and may belong to whoever installed
    // it, so each user's settings go to their own configuration folder, even when the folder
    // could be written (as after an install into the user's own ~/.local).
    if (fileExists)
        return besideExecutable;
    if (!installed && folderWritable)
        return besideExecutable;
    return configHome + QStringLiteral("/vantiro/") + QFileInfo(besideExecutable).fileName();
}

QString settingsPathFor(const QString& executablePath)
{
    // The executable's name with its extension replaced: from the last "." of the file name
    // on, or ".ini" appended when the name has none ("vantiro" gives "vantiro.ini").
    const QFileInfo exe(executablePath);
    QString name = exe.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    name += QStringLiteral(".ini");
    const QString folder = exe.absolutePath();
    const QString beside = folder + QLatin1Char('/') + name;

    const bool writable = ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
    const QFileInfo file(beside);
    const bool exists = file.exists() || file.isSymLink();
    const bool installed = QFileInfo(installedDataDir(folder)).isDir();

    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!QDir::isAbsolutePath(configHome))
        configHome = QDir::homePath() + QStringLiteral("/.config");
    return chooseSettingsPath(beside, writable, exists, installed, configHome);
}
