#include "app/Language.h"
#include "app/MainUnit.h"
#include "app/Usage.h"
#include "cache/EarlyDecode.h"
#include "codecs/PageFaultAhead.h"
#include "platform/ErrorGuard.h"
#include "platform/FileNames.h"
#include "platform/Fonts.h"
#include "platform/PathRules.h"
#include "platform/Processors.h"
#include "platform/ProfileFile.h"
#include "platform/SessionEnd.h"
#include "platform/SingleInstance.h"
#include "platform/StartUp.h"
#include "platform/SystemMetrics.h"
#include "view/DrawnFrame.h"
#include "widgets/DeferredIcons.h"
#include "widgets/PictureScaling.h"

#include <QApplication>
#include <QFile>
#include <QImageReader>
#include <QLocale>
#include <QStringList>
#include <cstdio>
#include <cstring>
#include <malloc.h>

namespace {

// The second start: the first argument (made absolute against our working directory, so that
// the running instance opens what the user meant) travels as its bytes and a zero byte.
int handOff(const QString& argument, const SingleInstance& instance)
{
    HandOffMessage message;
    message.dwData = HandOffKind;
    message.data = fileNameToBytes(absolutePath(argument));
    message.data.append('\0');
    message.token = activationTokenFromEnvironment();
    // A block that the receiver would refuse is not sent at all.
    if (message.data.size() <= qsizetype(HandOffMaxData))
        sendHandOff(instance.socketPath(), message);
    return 1;
}

// The arguments as the user gave them, the program first.
QStringList commandLine(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << fileNameFromBytes(argv[i]);
    return arguments;
}

} // namespace

int main(int argc, char** argv)
{
    // Every bitmap buffer its own mapping, so that a released picture goes back to the system
    // at once and the release loop sees the available memory rise.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);

    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usageText().toUtf8().constData(), stdout);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs("Vantiro " VANTIRO_VERSION "\n", stdout);
        return 0;
    }

    // The arguments as the user gave them, converted once for every route below.
    const QStringList arguments = commandLine(argc, argv);
    SingleInstance instance(privateDirectory());
    if (instance.state() == SingleInstance::Running)
        return handOff(arguments.value(1), instance);

    // The window manager is asked for the frame of a new window, which the window's sizing
    // needs, while Qt starts (platform/SystemMetrics.h): before any other thread starts.
    startFrameProbe();
    // The picture named on the command line decodes while Qt starts and the window is built;
    // the opening takes it over (cache/EarlyDecode.h). It measures against the window's own
    // memory status, made here for both.
    const std::shared_ptr<IMemoryStatus> memory = std::make_shared<ProcMemoryStatus>();
    // Its pages are mapped by its own writers while Qt loads its libraries
    // (codecs/PageFaultAhead.h), unless there are only two processors: there the helpers share
    // them with Qt anyway, and holding them back only made the decode, the longer wait, later
    // (a 24 MP photo: on screen 6 ms later; with four or six processors 3 to 10 ms sooner).
    PageFaultAhead::holdBack(usableProcessors() > 2);
    if (arguments.size() > 1)
        startEarlyDecode(absolutePath(arguments.at(1)), *memory);

    StartUpWarmUp warmUp;
    warmUp.beginFontConfiguration();

    // The menu bar stays inside the window, where the window sizing counts it and the user
    // can hide it; and asking the session bus for a global menu would hold up the start.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    // Qt sees the program's name alone: it would take options of its own ("-reverse",
    // "-platform", "-style") out of the arguments, and the first argument is the file to open
    // exactly as the user typed it. Qt's settings still come from its environment variables.
    int qtArgc = 1;
    char* qtArgv[] = { argv[0], nullptr };
    QApplication app(qtArgc, qtArgv);
    PageFaultAhead::holdBack(false);
    warmUp.endFontConfiguration();
    warmUp.beginSessionBus();
    QApplication::setApplicationName(QStringLiteral("Vantiro"));
    QApplication::setApplicationVersion(QStringLiteral(VANTIRO_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("io.github.vantiro.vantiro"));
    // The decoder keeps its own pixel budget; Qt's default of 128 MB would refuse large BMPs.
    QImageReader::setAllocationLimit(16 * 1024);
    // Qt's style, whose menu bar arrows are read when first drawn (widgets/DeferredIcons.h).
    installDeferredIconStyle();

    // The captions' language, the program's and Qt's own labels alike: the desktop's, unless
    // the settings name one.
    installCaptionLanguage(chooseCaptionLanguage(
        languageSetting(TIniFile(programSettingsPath())), QLocale::system().uiLanguages()));
    installFontSubstitutions();
    installMenuBarFont();

    // Declared first, so that it goes last: a second signal while the window's teardown writes
    // the settings does not cut the writing short.
    std::unique_ptr<SessionEnd> sessionEnd;
    std::unique_ptr<TMainForm> form;
    std::unique_ptr<HandOffServer> server;
    guarded([&] {
        form = CreateForm(TServices::system(arguments, memory));
        // A logout, a closed terminal or Ctrl+C closes the window as Exit does, so the settings
        // are written and the lock and the socket go; the exit also leaves any dialog's loop.
        TMainForm* closing = form.get();
        sessionEnd = std::make_unique<SessionEnd>([closing](int) {
            closing->close();
            QCoreApplication::exit(0);
        });
        // An early decode nobody took goes, unless the first picture's preview stands in for it.
        if (!form->firstPicturePending())
            dropEarlyDecode();
        warmUp.endSessionBus();
        form->show();
        takeDrawnFrame(*form);
        // The window manager maps the window while the threads of the first paint start and
        // the first pass of the event loop sets the icon and fits the status panels.
        sendWindowSystemRequests();
        startRowThreads();
        if (instance.state() == SingleInstance::First) {
            TMainForm* window = form.get();
            server
                = std::make_unique<HandOffServer>(instance.socketPath(), [window](const HandOffMessage& m) {
                      COPYDATASTRUCT data;
                      data.dwData = m.dwData;
                      data.cbData = quint32(m.data.size());
                      data.lpData = m.data.constData();
                      guarded([&] { window->WMCopyData(&data); });
                      activateWithToken(window, m.token);
                  });
            server->listen();
        }
        QApplication::exec();
    });
    warmUp.endSessionBus();
    server.reset();
    instance.release();
    // The window's teardown writes the settings.
    form.reset();
    dropEarlyDecode();
    return 0;
}
