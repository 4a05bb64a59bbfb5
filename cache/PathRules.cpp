/*
 * String rules that split and join slash-separated paths without checking that a file exists; only
 * absolutePath depends on process state, the working directory.
 */
#include "cache/PathRules.h"

#include <QDir>

QString extractFileExt(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // In "/a.b/c" the dot (2) precedes the last slash (4): it belongs to a folder, so there is no
    // extension.
    if (dot < 0 || dot < slash)
        return QString();
    return path.mid(dot);
}

bool isImagePath(const QString& path)
{
    const QString ext = extractFileExt(path).toLower();
    return ext == QLatin1String(".jpg") || ext == QLatin1String(".bmp");
}

QString folderPart(const QString& path)
{
    const qsizetype k = path.lastIndexOf(QLatin1Char('/')) + 1; // counted from 1; 0 when none
    // "/a/b.jpg" gives k = 3 and "/a"; "/b.jpg" gives k = 1 and keeps the root's slash.
    if (k > 1 && path.at(k - 2) != QLatin1Char('/'))
        return path.left(k - 1);
    return path.left(k);
}

QString joinPath(const QString& folder, const QString& name)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    // An empty folder also gets the slash: "b.jpg" becomes "/b.jpg".
    return folder + QLatin1Char('/') + name;
}

QString absolutePath(const QString& path)
{
    // An absolute path keeps any ".." it has; only relative ones are cleaned.
    if (path.isEmpty() || QDir::isAbsolutePath(path))
        return path;
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}
