// Prints the frame QtSystemMetrics takes for a new window ("left top right bottom", or "none"),
// with Qt on the X display that DISPLAY names:
//   frame_probe direct            Qt's connection is asked, as where no probe was started;
//   frame_probe early [DISPLAY2]  the early probe is started first, on DISPLAY2 when given.

#include "platform/SystemMetrics.h"

#include <QGuiApplication>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "early") == 0) {
        const QByteArray display = qgetenv("DISPLAY");
        if (argc > 2)
            qputenv("DISPLAY", argv[2]);
        startFrameProbe();
        qputenv("DISPLAY", display);
    }
    int qtArgc = 1;
    char* qtArgv[] = { argv[0], nullptr };
    QGuiApplication app(qtArgc, qtArgv);
    QtSystemMetrics metrics;
    if (const auto f = metrics.frame())
        std::printf("%d %d %d %d\n", f->left(), f->top(), f->right(), f->bottom());
    else
        std::printf("none\n");
    return 0;
}
