// Moves one file to the trash with the viewer's own trash code and says how it went, so that a
// test can run the trash as another user: trash_probe FILE
//   exit 0, "trashed": the file is in the trash; exit 1 and the error box's text: refused.

#include "platform/Exceptions.h"
#include "platform/FileNames.h"
#include "platform/Trash.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: trash_probe FILE\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    try {
        const auto trashed = moveFileToTrash(fileNameFromBytes(argv[1]));
        Q_UNUSED(trashed);
        std::printf("trashed\n");
        return 0;
    } catch (const Exception& e) {
        std::printf("%s\n", e.what());
        return 1;
    }
}
