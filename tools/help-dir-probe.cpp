// help-dir-probe: prints the help folder that the viewer's own lookup (findHelpDir) finds for an
// executable at this program's place. The install check copies it into an installed bin folder
// to show that an installed viewer finds its help files; it is never installed itself.

#include "platform/Services.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString dir = QDir(findHelpDir()).canonicalPath();
    if (dir.isEmpty()) {
        std::fprintf(
            stderr, "help-dir-probe: the help folder %s does not exist\n", qPrintable(findHelpDir()));
        return 1;
    }
    std::printf("%s\n", qPrintable(dir));
    return 0;
}
