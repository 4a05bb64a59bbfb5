/*
 * Gives tests their surroundings: services set up for a test, a record of reported errors,
 * generated pictures, a time limit, a file size limit and a way to run a program. ErrorRecorder,
 * Watchdog and FileSizeLimit work by scope: the constructor puts the effect in place and the
 * destructor ends it, so the object must live as long as the code it covers. The error sink, the
 * size limit and the signal action belong to the whole process, not to one thread.
 */
#include "TestSupport.h"

#include <clocale>

#include "platform/ErrorGuard.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

TestServices::TestServices()
{
    services.memory = memory;
    services.watchMemory = memory;
    services.clock = clock;
    services.metrics = metrics;
    services.shell = shell;
    services.help = help;
    services.arguments = QStringList { QStringLiteral("vantiro") };
    services.settingsPath = dir.path() + QStringLiteral("/vantiro.ini");
    services.pluginDirs = QStringList { dir.path() + QStringLiteral("/no-plugins") };
    services.helpDir = QStringLiteral(VANTIRO_SOURCE_DIR "/help");
    // Dialogs are answered at once, with 0 (QDialog::Rejected) here and false below, so that no
    // test waits for a user.
    services.runModal = [](QDialog&) { return 0; };
    services.runOpenDialog = [](QString&) { return false; };
}

TServices TestServices::with(const QStringList& arguments) const
{
    TServices s = services;
    // The program name stays first, as in argv; the fixture's own services are not changed.
    s.arguments = QStringList { QStringLiteral("vantiro") } + arguments;
    return s;
}

ErrorRecorder::ErrorRecorder()
{
    setErrorSink([this](const QString& m) { messages << m; });
}

ErrorRecorder::~ErrorRecorder()
{
    // The sink holds this object's address, so it must not outlast it. An earlier sink is not put
    // back.
    setErrorSink(nullptr);
}

static QImage testPicture(int width, int height, bool grey)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        // Asked for row by row because QImage pads rows to four bytes: five pixels take 15 bytes
        // but a row has 16.
        uchar* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            // Scaled to the full range: a width of 3 gives 0, 127 and 255. qMax keeps a width of 1
            // from dividing by zero.
            row[3 * x + 0] = uchar(x * 255 / qMax(1, width - 1));
            row[3 * x + 1] = uchar(y * 255 / qMax(1, height - 1));
            row[3 * x + 2] = uchar((x + y) & 0xff);
        }
    }
    if (grey)
        image = image.convertToFormat(QImage::Format_Grayscale8);
    return image;
}

void writeJpeg(const QString& path, int width, int height, bool grey, int quality)
{
    QImageWriter writer(path, "jpeg");
    writer.setQuality(quality);
    writer.write(testPicture(width, height, grey));
}

void writeBmp(const QString& path, int width, int height, int depth)
{
    QImage image = testPicture(width, height, false);
    // Any depth other than 32 or 8 leaves the picture at 24 bits.
    if (depth == 32)
        image = image.convertToFormat(QImage::Format_RGB32);
    else if (depth == 8)
        image = image.convertToFormat(QImage::Format_Indexed8);
    QImageWriter writer(path, "bmp");
    writer.write(image);
}

// The thread starts in the initialiser list and uses the mutex, the condition and the flag, so the
// class must declare those before m_thread.
Watchdog::Watchdog(int seconds)
    : m_thread([this, seconds] {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_wake.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_done; })) {
            std::fprintf(stderr, "watchdog: the test did not finish within %d s\n", seconds);
            // Ends the process without destructors or exit handlers, which a hung test could
            // block.
            std::_Exit(3);
        }
    })
{
}

Watchdog::~Watchdog()
{
    {
        // Set under the lock: otherwise the wake-up could fall between the thread's check and its
        // sleep, and join() would last the whole time limit.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

bool localeMissing()
{
    const QByteArray wanted = qgetenv("LC_ALL");
    const char* active = std::setlocale(LC_CTYPE, nullptr);
    // Compares language and country only: for ja_JP.UTF-8 the active locale must start with ja_JP.
    // Without LC_ALL nothing counts as missing.
    return !wanted.isEmpty() && wanted != "C" && wanted != "C.UTF-8"
        && !(active && QByteArray(active).startsWith(wanted.left(5)));
}

FileSizeLimit::FileSizeLimit(qint64 bytes)
{
    struct sigaction ignore { };
    // With the signal ignored, a write past the limit fails with EFBIG instead of killing the
    // process.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &m_savedAction);
    ::getrlimit(RLIMIT_FSIZE, &m_saved);
    rlimit limit = m_saved;
    // Only the soft limit changes; the hard one stays, so that the destructor may raise it again.
    limit.rlim_cur = rlim_t(bytes);
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
        ADD_FAILURE() << "the file size limit could not be set";
}

FileSizeLimit::~FileSizeLimit()
{
    ::setrlimit(RLIMIT_FSIZE, &m_saved);
    ::sigaction(SIGXFSZ, &m_savedAction, nullptr);
}

QImage gradient(int w, int h, QImage::Format format)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x & 255, y & 255, 77));
    return image.convertToFormat(format);
}

int processThreadCount()
{
    int count = 0;
    QDirIterator tasks(QStringLiteral("/proc/self/task"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (tasks.hasNext()) {
        tasks.next();
        ++count;
    }
    return count;
}

bool runTool(const QString& program, const QStringList& arguments, QByteArray* errors)
{
    // The words own the bytes argv points to. Both are built before the fork, as the child of a
    // threaded process should allocate nothing before execv.
    std::vector<QByteArray> words { QFile::encodeName(program) };
    for (const QString& argument : arguments)
        words.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    int pipeEnds[2];
    // Close-on-exec drops the child's pipe ends at execv; the copy dup2 makes as its standard
    // error stays open.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        return false;
    }
    if (child == 0) {
        ::dup2(pipeEnds[1], STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    QByteArray said;
    char buffer[4096];
    // Read to the end before waiting: a child that fills the pipe would block, and waitpid with
    // it.
    for (;;) {
        const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (got > 0)
            said.append(buffer, got);
        else if (got == 0 || errno != EINTR)
            break;
    }
    ::close(pipeEnds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    if (errors)
        *errors = said;
    // False for a signal or a non-zero status, including the 127 of a program that could not be
    // run.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
