#pragma once

#include "app/MainUnit.h"

#include <QImage>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <signal.h>
#include <sys/resource.h>
#include <thread>

// Fakes of the system services, shared by every test folder.

// Also the window's memory watch polls it, from a thread of its own: hence the atomics.
class FakeMemory : public IMemoryStatus {
public:
    std::atomic<quint64> total = 8ull << 30;
    std::atomic<quint64> avail = 4ull << 30;
    std::atomic<int> queries = 0;
    void GlobalMemoryStatusEx(MEMORYSTATUSEX& status) override
    {
        ++queries;
        status.ullTotalPhys = total;
        status.ullAvailPhys = avail;
    }
};

class FakeClock : public IClock {
public:
    quint32 now = 1000;
    quint32 timeGetTime() override { return now; }
};

class FakeMetrics : public ISystemMetrics {
public:
    int fx = 4, fy = 4, menu = 19, caption = 19;
    QRect work { 0, 0, 1280, 994 };
    QSize screen { 1280, 1024 };
    int frameX() override { return fx; }
    int frameY() override { return fy; }
    int menuHeight() override { return menu; }
    int captionHeight() override { return caption; }
    QRect workArea(const QWidget*) override { return work; }
    QRect screenGeometry(const QWidget*) override { return QRect(QPoint(0, 0), screen); }
};

class FakeShell : public IShell {
public:
    QStringList opened;
    QList<QStringList> started; // program followed by its arguments
    bool result = true;
    bool openDocument(const QString& pathOrUrl, OpenDone) override
    {
        opened << pathOrUrl;
        return result;
    }
    bool startProgram(const QString& program, const QStringList& arguments) override
    {
        started << (QStringList { program } + arguments);
        return result;
    }
};

class FakeHelp : public IHelp {
public:
    QStringList calls;
    void displayToc(QWidget*, const QString& topic) override { calls << QStringLiteral("toc:") + topic; }
    void displayTextPopup(int id, const QPoint&) override { calls << QStringLiteral("popup:%1").arg(id); }
    void closeAll() override { calls << QStringLiteral("closeAll"); }
};

// A bundle of fakes around a private temporary folder; the settings file lives there.
struct TestServices {
    TestServices();
    std::shared_ptr<FakeMemory> memory = std::make_shared<FakeMemory>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakeMetrics> metrics = std::make_shared<FakeMetrics>();
    std::shared_ptr<FakeShell> shell = std::make_shared<FakeShell>();
    std::shared_ptr<FakeHelp> help = std::make_shared<FakeHelp>();
    QTemporaryDir dir;
    TServices services;
    // The services with a command line of its own.
    TServices with(const QStringList& arguments) const;
};

// Records the error boxes shown while it lives.
struct ErrorRecorder {
    ErrorRecorder();
    ~ErrorRecorder();
    QStringList messages;
};

// A memory figure for the decodes of the tests' small pictures: far above what any needs.
inline constexpr quint64 kPlentyOfMemory = quint64(1) << 30;

// Small images written by the tests.
void writeJpeg(const QString& path, int width, int height, bool grey = false, int quality = 90);
void writeBmp(const QString& path, int width, int height, int depth = 24);

// Ends the test program when the test has not finished after the given time: for faults that
// block for ever, which would otherwise end only at the harness's time-out. No timing is
// asserted; the limit is far above any normal run.
class Watchdog {
public:
    explicit Watchdog(int seconds);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::thread m_thread;
};

// Holds the process's file size limit at `bytes` while it lives, with SIGXFSZ ignored: a write
// beyond that size fails with EFBIG, part way if it crosses it, as a write to a full disk fails
// with ENOSPC. Needs no privilege: the soft limit goes back up to where it was.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved {};
    struct sigaction m_savedAction { };
};

// Sets an environment variable (or unsets it for a null value) and puts it back afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name)
        , saved_(qgetenv(name))
    {
        set(value);
    }
    ~ScopedEnv() { set(saved_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void set(const QByteArray& value)
    {
        if (value.isNull())
            qunsetenv(name_);
        else
            qputenv(name_, value);
    }
    const char* name_;
    QByteArray saved_;
};

// Runs program with arguments to its end and returns whether it exited with 0; its standard
// error goes to errors when given. The child is forked here rather than by QProcess: Qt starts
// children with vfork, and under ThreadSanitizer the child's run in the shared address space
// leaves the parent thread's own checker state changed, so that the locks it takes afterwards
// go unseen and every later hand-over between threads reads as a race.
// The threads of this process now (its entries in /proc/self/task).
int processThreadCount();

bool runTool(const QString& program, const QStringList& arguments, QByteArray* errors = nullptr);

// Whether the test runs for a locale (LC_ALL) that this system has not generated, so that a
// run meant for it must be skipped.
bool localeMissing();

// A picture whose every pixel tells where it is: red = x, green = y (both mod 256).
QImage gradient(int w, int h, QImage::Format format = QImage::Format_RGB888);
