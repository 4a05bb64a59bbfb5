#include "platform/PathRules.h"

#include "platform/FileNames.h"

#include <QDir>
#include <cstdlib>
#include <unistd.h>

QString folderPart(const QString& path)
{
    const qsizetype k = path.lastIndexOf(QLatin1Char('/')) + 1; // counted from 1; 0 when none
    if (k > 1 && path.at(k - 2) != QLatin1Char('/'))
        return path.left(k - 1);
    return path.left(k);
}

QString joinPath(const QString& folder, const QString& name)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

QString absolutePath(const QString& path)
{
    if (path.isEmpty() || QDir::isAbsolutePath(path))
        return path;
    // The working folder as its bytes: QDir::current() would lose any that are not UTF-8.
    char* cwd = ::getcwd(nullptr, 0);
    if (!cwd)
        return path;
    const QString folder = fileNameFromBytes(cwd);
    std::free(cwd);
    return QDir::cleanPath(folder + QLatin1Char('/') + path);
}

QString cleanAbsolutePath(const QString& path)
{
    QString clean = QDir::cleanPath(path);
    // QDir keeps the ".." that an absolute path has above its root.
    while (clean == QLatin1String("/..") || clean.startsWith(QLatin1String("/../")))
        clean.remove(0, 3);
    return clean.isEmpty() ? QStringLiteral("/") : clean;
}
