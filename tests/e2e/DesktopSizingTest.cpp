// The window sized to its picture on a real X server with a window manager: only there does
// the window have a frame, and only there can the frame end up outside the work area.
//
// Each test starts its own Xvfb (on a free display, -displayfd) and openbox, runs the built
// viewer on it in the mode that sizes the window to the picture (the default: no settings file)
// and reads the window's place with the X tools the set-up installs (xprop, xwininfo, xdotool).

#include "TestSupport.h"
#include "TestXServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// Hang guards only: every wait ends as soon as its condition holds.
constexpr int StartGuardMs = 30000;
constexpr int SettleGuardMs = 10000;
constexpr int ToolGuardMs = 10000;

struct Folder {
    const char* name;
    std::vector<QSize> pictures; // opened at the first, then stepped through in this order
};

// A picture higher than the work area and relatively taller than it: whatever the frame, it
// does not fit and its window is limited by the height.
bool tooTall(const QSize& picture, const QRect& work)
{
    return picture.height() > work.height()
        && qint64(picture.height()) * work.width() > qint64(picture.width()) * work.height();
}

void PrintTo(const Folder& folder, std::ostream* out)
{
    *out << folder.name;
}

std::string describe(const QRect& f)
{
    return std::to_string(f.x()) + "," + std::to_string(f.y()) + " " + std::to_string(f.width()) + "x"
        + std::to_string(f.height());
}

// The viewer on a desktop of the test's own.
class OnDesktop : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    std::unique_ptr<TestXServer> desktop;
    QProcess viewer;
    QString display;

    void TearDown() override
    {
        if (viewer.state() != QProcess::NotRunning) {
            viewer.kill();
            viewer.waitForFinished();
        }
        desktop.reset();
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("HOME"), tmp.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), tmp.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), tmp.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), tmp.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("VANTIRO_SETTINGS"), settings());
        return env;
    }

    QString settings() const { return tmp.filePath(QStringLiteral("vantiro.ini")); }

    // Runs an X tool to its end: whether it succeeded, and what it printed.
    bool run(const char* name, const QStringList& arguments, QString* output = nullptr) const
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(testTool(name), arguments);
        if (!p.waitForFinished(ToolGuardMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            p.kill();
            p.waitForFinished();
            return false;
        }
        if (output)
            *output = QString::fromUtf8(p.readAllStandardOutput());
        return true;
    }

    // What an X tool printed ("" when it failed).
    QString x(const char* name, const QStringList& arguments) const
    {
        QString output;
        return run(name, arguments, &output) ? output : QString();
    }

    static std::vector<int> numbers(const QString& text)
    {
        std::vector<int> out;
        static const QRegularExpression number(QStringLiteral("-?\\d+"));
        for (const QRegularExpressionMatch& m : number.globalMatch(text))
            out.push_back(m.captured().toInt());
        return out;
    }

    // Polls until `done` holds; false when the guard ran out.
    static bool waitFor(const std::function<bool()>& done, int guardMs)
    {
        const QDeadlineTimer guard(guardMs);
        while (!done()) {
            if (guard.hasExpired())
                return false;
            QThread::msleep(20);
        }
        return true;
    }

    // Xvfb on a free display at 1920 x 1080, with openbox managing it.
    void startDesktop()
    {
        ASSERT_EQ(::mkdir(QFile::encodeName(tmp.filePath(QStringLiteral("run"))).constData(), 0700), 0);
        desktop = std::make_unique<TestXServer>(QStringLiteral("1920x1080x24"), true, environment());
        display = desktop->display();
        ASSERT_FALSE(display.isEmpty());
    }

    // The work area the window manager announces (it may do so a moment after it has started);
    // empty when it never did.
    QRect workArea() const
    {
        QRect work;
        waitFor(
            [&] {
                const std::vector<int> v
                    = numbers(x("xprop", { QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA") }));
                work = v.size() >= 4 ? QRect(v[0], v[1], v[2], v[3]) : QRect();
                return !work.isEmpty();
            },
            SettleGuardMs);
        return work;
    }

    // The viewer's mapped top-level window ("" until there is one).
    QString window() const
    {
        return x("xdotool",
            { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                QString::number(viewer.processId()) })
            .section(QLatin1Char('\n'), 0, 0);
    }

    QString caption(const QString& id) const
    {
        return x("xdotool", { QStringLiteral("getwindowname"), id }).trimmed();
    }

    // The whole window, decorations included, in root coordinates (null until the window
    // manager has framed it).
    QRect frame(const QString& id) const
    {
        const std::vector<int> extents
            = numbers(x("xprop", { QStringLiteral("-id"), id, QStringLiteral("_NET_FRAME_EXTENTS") }));
        const QString info = x("xwininfo", { QStringLiteral("-id"), id });
        auto field = [&](const char* label) {
            const QRegularExpression re(QString::fromLatin1(label) + QStringLiteral(":\\s*(-?\\d+)"));
            const QRegularExpressionMatch m = re.match(info);
            return m.hasMatch() ? m.captured(1).toInt() : 0;
        };
        if (extents.size() != 4 || info.isEmpty())
            return QRect();
        const int left = extents[0], right = extents[1], top = extents[2], bottom = extents[3];
        return QRect(field("Absolute upper-left X") - left, field("Absolute upper-left Y") - top,
            field("Width") + left + right, field("Height") + top + bottom);
    }

    // The frame once the window manager has carried out the last request: two readings apart
    // agree and `ready` holds of them.
    QRect settledFrame(const QString& id, const std::function<bool(const QRect&)>& ready) const
    {
        QRect last;
        QRect settled;
        waitFor(
            [&] {
                const QRect now = frame(id);
                if (!now.isNull() && now == last && ready(now))
                    settled = now;
                last = now;
                return !settled.isNull();
            },
            SettleGuardMs);
        return settled;
    }

    // Starts the viewer on a picture; its window once it is mapped.
    QString startViewer(const QString& picture)
    {
        viewer.setProcessEnvironment(environment());
        viewer.start(QStringLiteral(VANTIRO_EXE), { picture });
        EXPECT_TRUE(viewer.waitForStarted());
        QString id;
        waitFor(
            [&] {
                id = window();
                return !id.isEmpty() || viewer.state() == QProcess::NotRunning;
            },
            StartGuardMs);
        EXPECT_FALSE(id.isEmpty()) << viewer.readAllStandardError().constData();
        return id;
    }

    // Closes the viewer's window as the user does (Escape), so that it writes its settings.
    void closeViewer(const QString& id)
    {
        ASSERT_TRUE(run("xdotool", { QStringLiteral("windowactivate"), QStringLiteral("--sync"), id }));
        ASSERT_TRUE(run("xdotool", { QStringLiteral("key"), QStringLiteral("Escape") }));
        ASSERT_TRUE(viewer.waitForFinished(StartGuardMs));
    }

    // The integer a key of the settings file holds (Top and Left: the window's place), or nullopt
    // when it holds none.
    std::optional<int> stored(const char* key) const
    {
        QFile ini(settings());
        if (!ini.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QRegularExpression line(QStringLiteral("(?m)^%1=(-?\\d+)$").arg(QLatin1String(key)));
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(ini.readAll()));
        return m.hasMatch() ? std::optional<int>(m.captured(1).toInt()) : std::nullopt;
    }

    // A window sized to a picture: wholly inside the work area, frame included; for a picture
    // too tall for it, at the screen's origin and exactly as high as the work area.
    void expectSizedWithin(
        const QRect& work, const QRect& frame, const QSize& picture, const std::string& when) const
    {
        EXPECT_TRUE(work.contains(frame)) << when << ": frame " << frame.x() << "," << frame.y() << " "
                                          << frame.width() << "x" << frame.height();
        if (tooTall(picture, work)) {
            EXPECT_EQ(frame.topLeft(), QPoint(0, 0)) << when;
            EXPECT_EQ(frame.height(), work.height()) << when;
        }
    }

    // Releases a key in the viewer's window and waits until the window shows the change.
    void press(const char* key, const std::function<bool()>& done, const std::string& when)
    {
        ASSERT_TRUE(run("xdotool", { QStringLiteral("key"), QString::fromLatin1(key) })) << when;
        ASSERT_TRUE(waitFor(done, SettleGuardMs)) << when;
    }
};

// A folder of pictures, the first opened in the default mode.
class DesktopSizing : public OnDesktop, public ::testing::WithParamInterface<Folder> {
protected:
    // Makes the folder's pictures and opens the first; the viewer's window once it is mapped.
    QString openFolder()
    {
        const Folder& folder = GetParam();
        startDesktop();
        if (HasFatalFailure())
            return QString();
        const QString pictures = tmp.filePath(QStringLiteral("pictures"));
        EXPECT_TRUE(QDir().mkpath(pictures));
        for (size_t i = 0; i < folder.pictures.size(); ++i)
            writeJpeg(pictures + QStringLiteral("/%1.jpg").arg(i), folder.pictures[i].width(),
                folder.pictures[i].height());
        return startViewer(pictures + QStringLiteral("/0.jpg"));
    }
};

} // namespace

TEST_P(DesktopSizing, TheWholeFrameStaysInTheWorkAreaAndAStepDoesNotMoveIt)
{
    const std::vector<QSize>& pictures = GetParam().pictures;
    const QString id = openFolder();
    if (id.isEmpty() || HasFailure())
        return;
    const QRect work = workArea();
    ASSERT_FALSE(work.isEmpty());
    const QRect first = settledFrame(id, [](const QRect&) { return true; });
    ASSERT_FALSE(first.isNull());
    expectSizedWithin(work, first, pictures[0], "first start");

    // Once round the ring, back to the first picture: a second visit gives the same size.
    ASSERT_TRUE(run("xdotool", { QStringLiteral("windowactivate"), QStringLiteral("--sync"), id }));
    QRect before = first;
    for (size_t step = 1; step <= pictures.size(); ++step) {
        const std::string when = "step " + std::to_string(step);
        const QSize& picture = pictures[step % pictures.size()];
        const QString previous = caption(id);
        press(
            "Right", [&] { return caption(id) != previous; }, when);
        if (HasFatalFailure())
            return;
        // Every picture of a folder gives a window of another size: the step's resize is done
        // once the size has changed.
        const QRect after = settledFrame(id, [&](const QRect& f) { return f.size() != before.size(); });
        ASSERT_FALSE(after.isNull()) << when << ": the window was not resized";
        expectSizedWithin(work, after, picture, when);
        if (!tooTall(picture, work)) {
            EXPECT_EQ(after.topLeft(), before.topLeft())
                << when << ": corner " << after.x() << "," << after.y() << ", was " << before.x() << ","
                << before.y();
        }
        before = after;
    }
    EXPECT_EQ(before.size(), first.size()) << "second visit of the first picture";
}

// Full screen re-creates the native window without decorations. Leaving it, the window gets
// them back and is sized to its picture again: as on the first start, and for a picture
// stepped to in full screen as a step would size it.
TEST_P(DesktopSizing, LeavingFullScreenSizesTheWindowAsOnTheFirstStart)
{
    const std::vector<QSize>& pictures = GetParam().pictures;
    QString id = openFolder();
    if (id.isEmpty() || HasFailure())
        return;
    const QRect work = workArea();
    ASSERT_FALSE(work.isEmpty());
    const QRect first = settledFrame(id, [](const QRect&) { return true; });
    ASSERT_FALSE(first.isNull());
    ASSERT_TRUE(run("xdotool", { QStringLiteral("windowactivate"), QStringLiteral("--sync"), id }));

    const QSize screen(1920, 1080);
    auto fullScreen = [&](bool on, const std::string& when) {
        press(
            "Return",
            [&] {
                id = window();
                const QRect f = id.isEmpty() ? QRect() : frame(id);
                return !f.isNull() && (f.size() == screen) == on;
            },
            when);
    };

    fullScreen(true, "entering full screen");
    fullScreen(false, "leaving full screen");
    if (HasFatalFailure())
        return;
    const QRect back = settledFrame(id, [](const QRect&) { return true; });
    ASSERT_FALSE(back.isNull());
    expectSizedWithin(work, back, pictures[0], "back");
    EXPECT_EQ(back, first) << "back: frame " << describe(back) << ", was " << describe(first);

    fullScreen(true, "entering full screen again");
    const QString previous = caption(id);
    press(
        "Right", [&] { return caption(id) != previous; }, "a step in full screen");
    fullScreen(false, "leaving full screen again");
    if (HasFatalFailure())
        return;
    const QRect stepped = settledFrame(id, [](const QRect&) { return true; });
    ASSERT_FALSE(stepped.isNull());
    expectSizedWithin(work, stepped, pictures[1], "back after the step");
    if (!tooTall(pictures[1], work)) {
        EXPECT_EQ(stepped.topLeft(), first.topLeft()) << "back after the step: frame " << describe(stepped);
    }
}

// Tall pictures do not fit: the window goes to the screen's origin, as high as the work area.
// Pictures that fit are placed by the window manager and keep the window's place.
INSTANTIATE_TEST_SUITE_P(Folders, DesktopSizing,
    ::testing::Values(Folder { "Tall", { { 2400, 1600 }, { 2000, 3000 }, { 1800, 3000 }, { 1600, 3000 } } },
        Folder { "Fitting", { { 800, 600 }, { 640, 480 }, { 700, 500 } } },
        Folder { "Mixed", { { 800, 600 }, { 2400, 1600 }, { 640, 480 } } }),
    [](const ::testing::TestParamInfo<Folder>& info) { return std::string(info.param.name); });

namespace {

// A processor kept busy while the object lives: a thread spinning on the first processor the
// test may run on, which the viewer and the window manager, started from here, share with it.
class BusyProcessor {
public:
    BusyProcessor()
        : m_thread([this] {
            while (!m_stop.load(std::memory_order_relaxed)) { }
        })
    {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
            return;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &allowed)) {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                pthread_setaffinity_np(m_thread.native_handle(), sizeof one, &one);
                return;
            }
        }
    }

    ~BusyProcessor()
    {
        m_stop = true;
        m_thread.join();
    }

    BusyProcessor(const BusyProcessor&) = delete;
    BusyProcessor& operator=(const BusyProcessor&) = delete;

private:
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

using DesktopFirstStart = OnDesktop;

} // namespace

// The picture named on the command line is sized for before the window is shown; where its
// preview stands in until its decode ends, it is sized for again then, when the window manager
// may or may not have framed the window yet. Either way the frame is the one the window manager
// announced, and a photo too large for the screen has its whole frame at the origin.
TEST_F(DesktopFirstStart, EveryFirstStartOnABusyProcessorPutsTheWholeFrameInTheWorkArea)
{
    startDesktop();
    if (HasFatalFailure())
        return;
    const QSize photo(3264, 2448);
    const QString path = tmp.filePath(QStringLiteral("photo.jpg"));
    writeJpeg(path, photo.width(), photo.height());
    const QRect work = workArea();
    ASSERT_FALSE(work.isEmpty());

    const BusyProcessor busy;
    for (int start = 1; start <= 20; ++start) {
        const std::string when = "start " + std::to_string(start);
        QFile::remove(settings());
        const QString id = startViewer(path);
        ASSERT_FALSE(id.isEmpty()) << when;
        const QRect frame = settledFrame(id, [](const QRect&) { return true; });
        ASSERT_FALSE(frame.isNull()) << when;
        expectSizedWithin(work, frame, photo, when);
        viewer.kill();
        viewer.waitForFinished();
    }
}

namespace {

struct StoredPlace {
    const char* name;
    QSize picture;
    QPoint stored; // Left, Top
    bool fits; // the picture fits the work area with the window's frame, menu and status bars
};

void PrintTo(const StoredPlace& place, std::ostream* out)
{
    *out << place.name;
}

class RememberedPlace : public OnDesktop, public ::testing::WithParamInterface<StoredPlace> { };

} // namespace

// The place stored by the last run is where the window stands when the first picture is sized
// for: a picture that does not fit takes the frame to the origin, one that fits leaves it at the
// stored place, moved as little as it takes to bring the window as sized inside the work area.
// The place written at the end is the frame's corner, so the next start finds the window where
// it was left.
TEST_P(RememberedPlace, TheFirstSizingPlacesTheFrameAndThePlaceHoldsOverThreeStarts)
{
    const StoredPlace& place = GetParam();
    startDesktop();
    if (HasFatalFailure())
        return;
    const QString path = tmp.filePath(QStringLiteral("picture.jpg"));
    writeJpeg(path, place.picture.width(), place.picture.height());
    const QRect work = workArea();
    ASSERT_FALSE(work.isEmpty());
    {
        QFile ini(settings());
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[Window]\nFit=2\nTop=%1\nLeft=%2\n")
                      .arg(place.stored.y())
                      .arg(place.stored.x())
                      .toUtf8());
    }

    for (int start = 1; start <= 3; ++start) {
        const std::string when = "start " + std::to_string(start);
        const QString id = startViewer(path);
        ASSERT_FALSE(id.isEmpty()) << when;
        const QRect frame = settledFrame(id, [](const QRect&) { return true; });
        ASSERT_FALSE(frame.isNull()) << when;
        expectSizedWithin(work, frame, place.picture, when);
        const QPoint inside(qBound(work.left(), place.stored.x(), work.right() + 1 - frame.width()),
            qBound(work.top(), place.stored.y(), work.bottom() + 1 - frame.height()));
        const QPoint expected = place.fits ? inside : QPoint(0, 0);
        EXPECT_EQ(frame.topLeft(), expected) << when << ": frame " << describe(frame);

        closeViewer(id);
        if (HasFatalFailure())
            return;
        EXPECT_EQ(stored("Left"), std::optional<int>(frame.x())) << when;
        EXPECT_EQ(stored("Top"), std::optional<int>(frame.y())) << when;
        // The next start reads what this one wrote.
    }
}

INSTANTIATE_TEST_SUITE_P(Places, RememberedPlace,
    ::testing::Values(StoredPlace { "TooLarge", { 3000, 2000 }, { 300, 299 }, false },
        StoredPlace { "FitsWhereStored", { 1200, 900 }, { 200, 100 }, true },
        StoredPlace { "FitsMovedInside", { 1200, 900 }, { 1000, 800 }, true }),
    [](const ::testing::TestParamInfo<StoredPlace>& info) { return std::string(info.param.name); });
