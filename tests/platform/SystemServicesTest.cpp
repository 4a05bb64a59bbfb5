/*
 * Checks the platform layer first with fixed inputs, then against the machine the tests run on.
 * parseMeminfo and chooseSettingsPath get all they need as arguments, so tables of cases drive
 * them. The code that asks the real system is held to ranges, to folders made for the test, or to
 * whichever fonts are installed. The settings tests change HOME and XDG_CONFIG_HOME, which belong
 * to the whole process, so those values must not leak from one case or test into the next.
 */
#include "platform/Fonts.h"
#include "platform/Services.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

TEST(Meminfo, ParsesTheTwoFiguresInBytes)
{
    // Where parses is false, total and avail are placeholders that are not compared.
    struct Case {
        const char* name;
        const char* text;
        bool parses;
        quint64 total;
        quint64 avail;
    };
    // Figures marked kB are multiplied by 1024, so "MemTotal: 4 kB" gives 4096, while a bare 4096
    // stays 4096. The overflow row holds about 1e20, above the 1.8e19 that 64 bits can hold, and
    // has to be refused rather than wrapped.
    const Case cases[] = {
        { "a real layout",
            "MemTotal:       16318844 kB\nMemFree:          512000 kB\nMemAvailable:    8159422 kB\n"
            "Buffers:          100000 kB\n",
            true, 16318844ull * 1024, 8159422ull * 1024 },
        { "any order, no final line end", "MemAvailable: 2 kB\nMemTotal: 4 kB", true, 4096, 2048 },
        { "a figure without unit is bytes", "MemTotal: 4096\nMemAvailable: 1024\n", true, 4096, 1024 },
        { "MemFree is not MemAvailable", "MemTotal: 4 kB\nMemFree: 2 kB\n", false, 0, 0 },
        { "prefixes must match whole", "MemTotalX: 4 kB\nMemAvailable: 2 kB\n", false, 0, 0 },
        { "no digits", "MemTotal: kB\nMemAvailable: 2 kB\n", false, 0, 0 },
        { "overflow", "MemTotal: 99999999999999999999 kB\nMemAvailable: 2 kB\n", false, 0, 0 },
        { "empty", "", false, 0, 0 },
    };
    for (const Case& c : cases) {
        // Zeroed for each row, so a parser that reports success without storing a figure cannot
        // pass on the row before.
        quint64 total = 0;
        quint64 avail = 0;
        // The length leaves out the terminating zero, so in the row without a final line end the
        // figure runs right up to the end of the text.
        EXPECT_EQ(parseMeminfo(c.text, qsizetype(std::strlen(c.text)), total, avail), c.parses) << c.name;
        if (c.parses) {
            EXPECT_EQ(total, c.total) << c.name;
            EXPECT_EQ(avail, c.avail) << c.name;
        }
    }
}

TEST(Meminfo, TheSystemsFiguresAreSaneOnEveryQuery)
{
    // One object serves all the passes; a new one for each would not show whether a second query
    // still works.
    ProcMemoryStatus status;
    for (int i = 0; i < 3; ++i) { // the file is read again from its start each time
        MEMORYSTATUSEX s;
        status.GlobalMemoryStatusEx(s);
        // The bound is 67108864 bytes. It also catches a forgotten unit: 16318844 kB taken as
        // bytes would fall below it.
        EXPECT_GT(s.ullTotalPhys, 64ull << 20);
        EXPECT_GT(s.ullAvailPhys, 0u);
        EXPECT_LE(s.ullAvailPhys, s.ullTotalPhys);
    }
}

// A settings file already beside the executable wins, even where it cannot be written or the
// program is installed. Without one, the place beside the executable needs a writable folder and a
// program that is not installed; otherwise the configuration folder is used.
TEST(SettingsLocation, BesideTheExecutableUnlessThatCannotWork)
{
    struct Case {
        bool writable;
        bool exists;
        bool installed;
        const char* expected;
    };
    // The rows cover all eight combinations of the three flags, so a new rule in the choice should
    // show up here.
    const Case cases[] = {
        { true, false, false, "/opt/v/vantiro.ini" },
        { true, true, false, "/opt/v/vantiro.ini" },
        { false, true, false, "/opt/v/vantiro.ini" },
        { false, false, false, "/home/u/.config/vantiro/vantiro.ini" },
        { true, false, true, "/home/u/.config/vantiro/vantiro.ini" },
        { false, false, true, "/home/u/.config/vantiro/vantiro.ini" },
        { true, true, true, "/opt/v/vantiro.ini" },
        { false, true, true, "/opt/v/vantiro.ini" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseSettingsPath(QStringLiteral("/opt/v/vantiro.ini"), c.writable, c.exists, c.installed,
                      QStringLiteral("/home/u/.config")),
            QLatin1String(c.expected))
            << c.writable << c.exists << c.installed;
}

TEST(SettingsLocation, InstalledTreesUseTheUsersFolderBuildTreesAndPortableCopiesTheirOwn)
{
    // Real trees in a temporary folder that stands for the prefix, with HOME pointed into it.
    // Every folder here can be written, as ~/.local/bin can after an install into ~/.local.
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString t = tmp.path();
    QDir().mkpath(t + QStringLiteral("/home"));
    QDir().mkpath(t + QStringLiteral("/prefix/bin"));
    QDir().mkpath(t + QStringLiteral("/prefix/share/vantiro/help"));
    QDir().mkpath(t + QStringLiteral("/portable/bin"));
    QDir().mkpath(t + QStringLiteral("/portable/share/vantiro/help"));
    // The portable tree has the same layout as the prefix; this empty file is the only thing that
    // tells them apart.
    QFile portableSettings(t + QStringLiteral("/portable/bin/vantiro.ini"));
    ASSERT_TRUE(portableSettings.open(QIODevice::WriteOnly));
    portableSettings.close();
    QDir().mkpath(t + QStringLiteral("/build/help"));
    // Seen from /build this is ../share, the place where an installed tree has its share/vantiro.
    QDir().mkpath(t + QStringLiteral("/share")); // a share folder without vantiro/ is no install

    const QByteArray home = QFile::encodeName(t + QStringLiteral("/home"));
    // This folder is not created by the test, so the expected path has to be found without it
    // being there beforehand.
    const QByteArray xdg = QFile::encodeName(t + QStringLiteral("/xdg"));
    struct Case {
        const char* tree;
        const char* executable;
        QByteArray xdgConfigHome; // null: unset
        QString expected;
    };
    // The last two rows set XDG_CONFIG_HOME as well, to show that it does not draw a build tree or
    // a portable copy away from its own folder.
    const Case cases[] = {
        { "installed", "/prefix/bin/vantiro", QByteArray(),
            t + QStringLiteral("/home/.config/vantiro/vantiro.ini") },
        { "installed, XDG_CONFIG_HOME set", "/prefix/bin/vantiro", xdg,
            t + QStringLiteral("/xdg/vantiro/vantiro.ini") },
        { "installed, relative XDG_CONFIG_HOME is ignored", "/prefix/bin/vantiro", QByteArray("cfg"),
            t + QStringLiteral("/home/.config/vantiro/vantiro.ini") },
        { "installed, renamed executable", "/prefix/bin/viewer.bin", QByteArray(),
            t + QStringLiteral("/home/.config/vantiro/viewer.ini") },
        { "build tree", "/build/vantiro", xdg, t + QStringLiteral("/build/vantiro.ini") },
        { "portable copy", "/portable/bin/vantiro", xdg, t + QStringLiteral("/portable/bin/vantiro.ini") },
    };
    // Declared outside the loop so that it holds for every row, while XDG_CONFIG_HOME changes with
    // each.
    const ScopedEnv homeEnv("HOME", home);
    for (const Case& c : cases) {
        const ScopedEnv xdgEnv("XDG_CONFIG_HOME", c.xdgConfigHome);
        EXPECT_EQ(settingsPathFor(t + QLatin1String(c.executable)), c.expected) << c.tree;
    }
}

TEST(SettingsLocation, TheExecutablesNameWithItsExtensionReplaced)
{
    QTemporaryDir dir; // writable, so the file stays beside the executable
    const QString d = dir.path();
    EXPECT_EQ(settingsPathFor(d + QStringLiteral("/vantiro")), d + QStringLiteral("/vantiro.ini"));
    EXPECT_EQ(settingsPathFor(d + QStringLiteral("/vantiro.bin")), d + QStringLiteral("/vantiro.ini"));
    // Only the last extension is replaced, so the inner dot stays: my.viewer.exe becomes
    // my.viewer.ini, not my.ini.
    EXPECT_EQ(settingsPathFor(d + QStringLiteral("/my.viewer.exe")), d + QStringLiteral("/my.viewer.ini"));
}

TEST(SettingsLocation, AMissingFolderFallsBackToTheConfigurationFolder)
{
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing. The isNull test below keeps the two apart when the value is put back.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/home/u/.cfg");
    // An EXPECT rather than an ASSERT: a failure must not leave the test before the variable is
    // restored.
    EXPECT_EQ(settingsPathFor(QStringLiteral("/nonexistent-folder-of-vantiro/bin/vantiro")),
        QStringLiteral("/home/u/.cfg/vantiro/vantiro.ini"));
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
}

TEST(Fonts, TheDesignedFacesResolveToAnInstalledJapaneseFont)
{
    // Taken before the substitutions are installed. The expected face is the first of
    // japaneseFontFamilies() found in this list, so the order of preference counts.
    const QStringList installed = QFontDatabase::families();
    QString expected;
    for (const QString& family : japaneseFontFamilies())
        if (installed.contains(family) && expected.isEmpty())
            expected = family;
    if (expected.isEmpty())
        GTEST_SKIP() << "no Japanese font installed";
    // Has to come before the lookups below, which rely on the substitutes. QFontInfo reports the
    // face really matched, not the name asked for.
    installFontSubstitutions();
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("ＭＳ Ｐゴシック"))).family(), expected);
    // Where Tahoma is installed it may resolve to itself, so the substitute is expected only where
    // it is missing.
    if (!installed.contains(QStringLiteral("Tahoma"))) {
        EXPECT_EQ(QFontInfo(QFont(QStringLiteral("Tahoma"))).family(), expected);
    }
    // Named directly, the same face: the substitute for a missing face, and an installed
    // face itself.
    EXPECT_EQ(installedFace(QStringLiteral("ＭＳ Ｐゴシック")), expected);
    EXPECT_EQ(QFontInfo(QFont(installedFace(QStringLiteral("ＭＳ Ｐゴシック")))).family(), expected);
    // An installed name comes back unchanged, so applying installedFace twice does no harm.
    EXPECT_EQ(installedFace(expected), expected);
    if (!installed.contains(QStringLiteral("Tahoma"))) {
        EXPECT_EQ(installedFace(QStringLiteral("Tahoma")), expected);
    }
}

TEST(SystemMetrics, StyleFiguresWithoutAShownWindow)
{
    QtSystemMetrics metrics;
    EXPECT_GT(metrics.frameX(), 0);
    EXPECT_GT(metrics.frameY(), 0);
    EXPECT_GT(metrics.captionHeight(), 0);
    EXPECT_GT(metrics.menuHeight(), 0);
    // Without a window there is none to take the screen from, yet the area must still not be
    // empty.
    EXPECT_FALSE(metrics.workArea(nullptr).isEmpty());
}
