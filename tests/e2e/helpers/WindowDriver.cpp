// The viewer's window with the system's services, driven by commands on standard input, one a
// line, for tests on a display that takes no input of theirs (a headless compositor):
//   fullscreen   the full-screen command (Enter); answers "fullscreen 1" or "fullscreen 0"
// The first argument is the picture to open, as on the program's command line.

#include "app/MainUnit.h"
#include "platform/ErrorGuard.h"
#include "platform/Services.h"

#include <QApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

namespace {

QStringList commandLine(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    int qtArgc = 1;
    char* qtArgv[] = { argv[0], nullptr };
    QApplication app(qtArgc, qtArgv);
    QApplication::setDesktopFileName(QStringLiteral("io.github.vantiro.vantiro"));
    std::unique_ptr<TMainForm> form = CreateForm(TServices::system(commandLine(argc, argv)));
    form->show();

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, qsizetype(n));
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
            const QByteArray command = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (command == "fullscreen") {
                guarded([&] { form->Pop_FullScreenClick(form.get()); });
                std::printf("fullscreen %d\n", form->FFullScreen ? 1 : 0);
            } else {
                std::printf("unknown %s\n", command.constData());
            }
            std::fflush(stdout);
        }
    });
    QApplication::exec();
    form.reset();
    return 0;
}
