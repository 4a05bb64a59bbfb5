#include "platform/Shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace {

// An address with a scheme ("file:", "https:") as it stands; anything else is a path. An
// address is read as QUrl writes it (QUrl::toString()), blanks and other characters left
// decoded, so the address the About box shows is the one it opens.
QUrl documentUrl(const QString& pathOrUrl)
{
    if (!pathOrUrl.startsWith(QLatin1Char('/'))) {
        const QUrl url(pathOrUrl, QUrl::TolerantMode);
        if (url.isValid() && url.scheme().size() > 1)
            return url;
    }
    return QUrl::fromLocalFile(QFileInfo(pathOrUrl).absoluteFilePath());
}

} // namespace

bool DesktopShell::openDocument(const QString& pathOrUrl)
{
    if (pathOrUrl.isEmpty())
        return false;
    return QDesktopServices::openUrl(documentUrl(pathOrUrl));
}

bool DesktopShell::startProgram(const QString& program, const QStringList& arguments)
{
    // Started directly, detached and untracked; false when it could not be started at all.
    if (program.isEmpty())
        return false;
    return QProcess::startDetached(program, arguments);
}
