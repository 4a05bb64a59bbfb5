// help-dir-probe: prints the help folder that the viewer's own lookup (findHelpDir) finds for an
// executable at this program's place; with --settings, the settings file that the viewer's rule
// (settingsPathFor) picks for an executable named "vantiro" there. The install check copies it
// into an installed bin folder to show where an installed viewer finds its help files and keeps
// its settings; it is never installed itself.

#include "platform/Services.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--settings") == 0) {
        std::printf("%s\n", qPrintable(settingsPathFor(executableDir() + QStringLiteral("/vantiro"))));
        return 0;
    }
    const QString dir = QDir(findHelpDir()).canonicalPath();
    if (dir.isEmpty()) {
        std::fprintf(
            stderr, "help-dir-probe: the help folder %s does not exist\n", qPrintable(findHelpDir()));
        return 1;
    }
    std::printf("%s\n", qPrintable(dir));
    return 0;
}
