// A kill during the settings save, on the built program: a preloaded module kills it at one
// chosen replacement of its settings file, before or after the rename, so that every point a
// kill can stop the save at is reached in turn, with no timing.

#include "ProgramOnScreen.h"
#include "platform/ProfileFile.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Hang guard only: the wait ends as soon as the program does.
constexpr int EndGuardMs = 30000;

bool magenta(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) > 200;
}

// A place no screen of the test has: whatever the program writes differs in both edges.
const QByteArray StoredFile = "[Window]\nFit=0\nTop=5000\nLeft=-3000\n[Mine]\nunknown=keep\n";

struct Place {
    qint32 top;
    qint32 left;
};

Place storedPlace(const QString& settings)
{
    const TIniFile ini(settings);
    return { ini.ReadInteger(QStringLiteral("Window"), QStringLiteral("Top"), 0),
        ini.ReadInteger(QStringLiteral("Window"), QStringLiteral("Left"), 0) };
}

// The names of the files beside the settings file that start as the writer's temporary names
// do, separated by blanks.
std::string temporariesBeside(const QString& settings)
{
    const QFileInfo info(settings);
    return QDir(info.absolutePath())
        .entryList({ QStringLiteral(".") + info.fileName() + QStringLiteral(".*") },
            QDir::Files | QDir::Hidden | QDir::System)
        .join(QLatin1Char(' '))
        .toStdString();
}

class SettingsKillE2E : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString picture = tmp.filePath(QStringLiteral("flat.jpg"));
    ProgramOnScreen screen { tmp, StoredFile };

    void SetUp() override
    {
        QImage flat(64, 48, QImage::Format_RGB32);
        flat.fill(qRgb(255, 0, 255));
        ASSERT_TRUE(flat.save(picture, "JPEG", 95));
        // The module is no sanitized library: the address checker must not insist on coming
        // first.
        const QString asan = QProcessEnvironment::systemEnvironment().value(QStringLiteral("ASAN_OPTIONS"));
        screen.environment.insert(QStringLiteral("ASAN_OPTIONS"),
            asan + (asan.isEmpty() ? QString() : QStringLiteral(":"))
                + QStringLiteral("verify_asan_link_order=0"));
        screen.environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(VANTIRO_KILL_AT_RENAME));
    }

    // Starts the program with the kill planned ("3 after"; empty: none), waits for its picture
    // and ends it as a logout does, which saves the settings. True when the kill ended it.
    bool runUntilEnd(const QString& plan, const char* step)
    {
        if (plan.isEmpty())
            screen.environment.remove(QStringLiteral("VANTIRO_KILL_AT_RENAME"));
        else
            screen.environment.insert(QStringLiteral("VANTIRO_KILL_AT_RENAME"), plan);
        QProcess& viewer = screen.viewer;
        const bool shown = screen.startUntilCentreShows(picture, magenta);
        EXPECT_TRUE(shown) << step << ": the picture never showed; the viewer said: "
                           << viewer.readAllStandardError().constData();
        viewer.terminate();
        EXPECT_TRUE(viewer.waitForFinished(EndGuardMs)) << step;
        return viewer.exitStatus() == QProcess::CrashExit;
    }
};

} // namespace

TEST_F(SettingsKillE2E, AKillAtAnyReplacementLeavesTheWindowsPlaceWholeAndTheNextStartTidies)
{
    const QString settings = screen.settingsPath();
    // Killed right after each replacement in turn, until the save runs to its end: the file
    // holds the old place or the new one, never an edge of each.
    int replacements = 0;
    for (int at = 1; at < 30; ++at) {
        ASSERT_TRUE(QFile::remove(settings));
        QFile file(settings);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(StoredFile), StoredFile.size());
        file.close();
        const std::string step = "killed after replacement " + std::to_string(at);
        const bool killed = runUntilEnd(QStringLiteral("%1 after").arg(at), step.c_str());
        if (HasFatalFailure())
            return;
        const Place place = storedPlace(settings);
        EXPECT_EQ(place.top == 5000, place.left == -3000)
            << step << ": Top=" << place.top << " Left=" << place.left;
        EXPECT_TRUE(TIniFile(settings).ValueExists(QStringLiteral("Mine"), QStringLiteral("unknown")))
            << step;
        EXPECT_EQ(temporariesBeside(settings), "") << step;
        if (!killed) {
            EXPECT_NE(place.top, 5000) << "the place was never written";
            break;
        }
        replacements = at;
    }
    ASSERT_GT(replacements, 1);

    // Killed before the last replacement (the place's): the file as the one before left it,
    // and the new file beside it under its temporary name, which the next start removes.
    ASSERT_TRUE(QFile::remove(settings));
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(StoredFile), StoredFile.size());
    file.close();
    ASSERT_TRUE(runUntilEnd(QStringLiteral("%1 before").arg(replacements), "killed before the place"));
    const Place kept = storedPlace(settings);
    EXPECT_EQ(kept.top, 5000);
    EXPECT_EQ(kept.left, -3000);
    const std::string stray = temporariesBeside(settings);
    EXPECT_TRUE(!stray.empty() && stray.find(' ') == std::string::npos) << stray;

    EXPECT_FALSE(runUntilEnd(QString(), "the next start"));
    EXPECT_EQ(temporariesBeside(settings), "");
    const Place written = storedPlace(settings);
    EXPECT_NE(written.top, 5000);
    EXPECT_NE(written.left, -3000);
}
