// The memory a decode of the further formats really holds stays within the budget it was
// given: every kind of pixel Qt's readers give (8 and 16 bits, half and single floats, with
// and without alpha, turned by the file's orientation), with the smooth display copy made
// as the picture control makes it. Measured in decode_probe children: against the free
// memory they are told, and in a real memory control group, where the kernel kills a
// process that takes more than the group allows.

#include "cache/Decoding.h"

#include "../codecs/FormatFixtures.h"
#include "CorpusRunner.h"
#include "platform/MemoryStatus.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

constexpr int kWidth = 3000;
constexpr int kHeight = 2000;
constexpr quint64 kPixels = quint64(kWidth) * kHeight;
const QString kDisplay = QStringLiteral("800x600"); // the display copy each decode makes
const char* const kTooLarge = "大きすぎて読み込めません";

struct Kind {
    const char* file;
    QStringList options; // ImageMagick's, before the output
    const char* magickFormat; // ImageMagick's name of the file's format, when forced
    int bytesAPixel; // what the decode holds at its most, counted by the reader
};

// A gradient, so that every pixel differs from its neighbours and the files stay small.
const std::vector<Kind>& kinds()
{
    const QStringList alpha { QStringLiteral("-alpha"), QStringLiteral("set"), QStringLiteral("-channel"),
        QStringLiteral("A"), QStringLiteral("-evaluate"), QStringLiteral("set"), QStringLiteral("50%"),
        QStringLiteral("+channel") };
    const QStringList zip { QStringLiteral("-compress"), QStringLiteral("zip") };
    const QStringList floats { QStringLiteral("-define"), QStringLiteral("quantum:format=floating-point") };
    static const std::vector<Kind> all {
        { "rgba.png", alpha, "PNG32:", 4 },
        { "sixteen.png", { QStringLiteral("-depth"), QStringLiteral("16") }, "PNG48:", 8 },
        { "rgb.png", {}, "PNG24:", 4 },
        { "turned.tif",
            QStringList { QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("-orient"),
                QStringLiteral("RightTop") }
                + zip,
            "", 8 },
        { "half.tif", floats + QStringList { QStringLiteral("-depth"), QStringLiteral("16") } + zip, "", 8 },
        { "float.tif", floats + QStringList { QStringLiteral("-depth"), QStringLiteral("32") } + zip, "",
            16 },
        { "rgba.bmp", alpha, "", 4 },
    };
    return all;
}

// A memory control group of the test's own, made below the process's own group with a
// limit, and removed with it. Not valid where the process may not make one.
class LimitedGroup {
public:
    explicit LimitedGroup(quint64 limitBytes)
    {
        static int made = 0;
        const QString name = QStringLiteral("vantiro-test-%1-%2").arg(getpid()).arg(++made);
        bool triedV2 = false;
        bool triedV1 = false;
        // The process's own groups come before their ancestors: only those are tried.
        for (const ControlGroupDirectory& own :
            controlGroupDirectories(readAll(QStringLiteral("/proc/self/cgroup")).toStdString(),
                readAll(QStringLiteral("/proc/self/mountinfo")).toStdString(), "memory")) {
            bool& tried = own.v2 ? triedV2 : triedV1;
            if (tried)
                continue;
            tried = true;
            const QString parent = QString::fromStdString(own.path);
            // cgroup v2 gives a child the memory controller only where its parent hands it down.
            if (own.v2 && !readAll(parent + QStringLiteral("/cgroup.subtree_control")).contains("memory"))
                continue;
            const QString dir = parent + QLatin1Char('/') + name;
            if (!QDir().mkdir(dir))
                continue;
            QFile limit(
                dir + (own.v2 ? QStringLiteral("/memory.max") : QStringLiteral("/memory.limit_in_bytes")));
            if (limit.open(QIODevice::WriteOnly) && limit.write(QByteArray::number(limitBytes)) > 0
                && limit.flush()) {
                m_path = dir;
                return;
            }
            limit.close();
            QDir().rmdir(dir);
        }
    }

    ~LimitedGroup()
    {
        // The group's last process has been waited for; its memory may still be let go of.
        for (int i = 0; i < 100 && !m_path.isEmpty() && !QDir().rmdir(m_path); ++i)
            QThread::msleep(50);
    }

    LimitedGroup(const LimitedGroup&) = delete;
    LimitedGroup& operator=(const LimitedGroup&) = delete;

    bool valid() const { return !m_path.isEmpty(); }
    QString path() const { return m_path; }

private:
    static QByteArray readAll(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString m_path;
};

class MemoryBudget : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        for (const Kind& k : kinds()) {
            runConvert(
                QStringList { QStringLiteral("-size"), QStringLiteral("%1x%2").arg(kWidth).arg(kHeight),
                    QStringLiteral("gradient:red-blue") }
                + k.options + QStringList { QString::fromLatin1(k.magickFormat) + path(k) });
        }
    }

    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }

    void SetUp() override
    {
        for (const Kind& k : kinds())
            ASSERT_TRUE(QFile::exists(path(k))) << k.file;
    }

    static QString path(const Kind& k) { return dir->filePath(QString::fromLatin1(k.file)); }

    static QStringList probe(const Kind& k, const QStringList& more)
    {
        return QStringList { QStringLiteral("auto"), path(k), QStringLiteral("--once"),
            QStringLiteral("--display"), kDisplay }
        + more;
    }

    static int timeout() { return sanitizedBuild() ? 300 : 60; }

    static QTemporaryDir* dir;
};

QTemporaryDir* MemoryBudget::dir = nullptr;

long grownKb(const ProbeRun& run)
{
    return run.field(QStringLiteral("PEAK")).toLong() - run.field(QStringLiteral("BASE")).toLong();
}

// Told a quarter byte a pixel more than the budget's share for what the kind holds, the
// picture decodes, and holds no more than that share (beyond the display copy and the
// readers' own buffers); told a quarter byte less, it is refused as too large.
TEST_F(MemoryBudget, AReaderPictureHoldsNoMoreThanTheBudgetItPassed)
{
    // The readers' libraries and row buffers (about 4 MB), the display copy (1.9 MB): far less
    // than a second picture (23 MB at 4 bytes a pixel).
    constexpr long kReadersOwnKb = 12 * 1024;
    std::vector<QStringList> arguments;
    for (const Kind& k : kinds()) {
        for (const double margin : { 0.25, -0.25 }) {
            const quint64 share = quint64((k.bytesAPixel + margin) * double(kPixels));
            arguments.push_back(probe(k, { QStringLiteral("--available"), QString::number(share / 3 * 4) }));
        }
    }
    const std::vector<ProbeRun> runs = runProbes(arguments, 2, timeout());
    std::size_t next = 0;
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.file);
        const ProbeRun& fits = runs[next++];
        const ProbeRun& short_ = runs[next++];
        EXPECT_EQ(fits.verdict(), QStringLiteral("OK")) << fits.describe().toStdString();
        EXPECT_TRUE(fits.output.contains(QStringLiteral("OK %1 %2").arg(kWidth).arg(kHeight))
            || fits.output.contains(QStringLiteral("OK %1 %2").arg(kHeight).arg(kWidth)))
            << fits.describe().toStdString();
        if (!sanitizedBuild()) {
            const long shareKb = long((k.bytesAPixel + 0.25) * double(kPixels) / 1024);
            EXPECT_LE(grownKb(fits), shareKb + kReadersOwnKb) << fits.describe().toStdString();
        }
        EXPECT_EQ(short_.verdict(), QStringLiteral("ERR")) << short_.describe().toStdString();
        EXPECT_TRUE(short_.output.contains(QString::fromUtf8(kTooLarge))) << short_.describe().toStdString();
    }
}

// Each kind alone in a group of 6 bytes a pixel: the kinds of 4 bytes a pixel show, the others
// are refused; none is killed.
TEST_F(MemoryBudget, EachKindInALimitedGroupShowsOrIsRefused)
{
    if (sanitizedBuild())
        GTEST_SKIP() << "a sanitizer's shadow memory does not fit a small group";
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.file);
        LimitedGroup group(6 * kPixels + (4 << 20));
        if (!group.valid())
            GTEST_SKIP() << "no memory control group may be made here";
        const ProbeRun run
            = runProbes({ probe(k, { QStringLiteral("--join-group"), group.path() }) }, 1, timeout())[0];
        if (!run.exited || run.exitCode != 0) {
            ADD_FAILURE() << "killed: " << run.describe().toStdString();
            continue;
        }
        if (k.bytesAPixel <= 4) {
            EXPECT_EQ(run.verdict(), QStringLiteral("OK")) << run.describe().toStdString();
        } else {
            EXPECT_EQ(run.verdict(), QStringLiteral("ERR")) << run.describe().toStdString();
            EXPECT_TRUE(run.output.contains(QString::fromUtf8(kTooLarge))) << run.describe().toStdString();
        }
    }
}

// A folder of all the kinds read ahead in one process, each picture kept as the cache keeps
// it, the free memory asked from the group before each: what does not fit beside the others
// is refused, and the process lives.
TEST_F(MemoryBudget, AFolderOfTheKindsIsReadAheadInALimitedGroup)
{
    if (sanitizedBuild())
        GTEST_SKIP() << "a sanitizer's shadow memory does not fit a small group";
    LimitedGroup group(12 * kPixels + (4 << 20));
    if (!group.valid())
        GTEST_SKIP() << "no memory control group may be made here";
    QStringList more { QStringLiteral("--join-group"), group.path() };
    for (std::size_t i = 1; i < kinds().size(); ++i)
        more << QStringLiteral("--then") << path(kinds()[i]);
    const ProbeRun run = runProbes({ probe(kinds()[0], more) }, 1, timeout())[0];
    ASSERT_TRUE(run.exited && run.exitCode == 0) << "killed: " << run.describe().toStdString();
    EXPECT_EQ(run.verdict(), QStringLiteral("OK")) << run.describe().toStdString();
    int shown = 1;
    for (const QString& line : run.output.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("THEN ")))
            continue;
        if (line.startsWith(QLatin1String("THEN OK")))
            ++shown;
        else
            EXPECT_TRUE(line.contains(QString::fromUtf8(kTooLarge))) << line.toStdString();
    }
    EXPECT_GE(shown, 2) << run.describe().toStdString();
}

} // namespace
