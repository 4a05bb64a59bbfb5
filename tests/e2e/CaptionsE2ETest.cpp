// The captions on a real X server in the desktop's language: the probe starts as the program
// does under LANG=en_US.UTF-8 and under LANG=ja_JP.UTF-8, and every text of the menus, the
// status bar, the options dialog and the box for a format that is off must be whole, in the
// language of the desktop.

#include "TestSupport.h"
#include "TestXServer.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs a probe program once per desktop language, on an X server started for that run and with a
// home, configuration and settings path in a temporary folder. The probe gets a JPEG and a PNG and
// prints one line per text: the place, the text and a state, separated by tabs. The test checks
// each state while it reads, gathers the texts in a map by place, and then compares that map with
// the table's row for the language.
struct Desktop {
    const char* lang;
    // Texts expected at places of the probe's output, exactly.
    std::vector<std::pair<const char*, const char*>> texts;
};

const Desktop kDesktops[] = {
    { "en_US.UTF-8",
        {
            { "menu bar Menu_File", "&File" },
            { "menu Pop_Open", "&Open" },
            { "menu Menu_Option", "&Options..." },
            { "menu Pop_ZoomIn", "Zoom &in\t+" },
            { "options title", "Options" },
            { "options Label1", "External application" },
            { "options SetBtn", "OK" },
            { "box default", "Turn on PNG and open" },
            { "box button", "Close" },
        } },
    { "ja_JP.UTF-8",
        {
            { "menu bar Menu_File", "ファイル(&F)" },
            { "menu Pop_Open", "開く(&O)" },
            { "menu Menu_Option", "設定(&O)..." },
            { "menu Pop_ZoomIn", "拡大(&I)\t+" },
            { "options title", "オプションの設定" },
            { "options Label1", "外部アプリケーションのパス" },
            { "options SetBtn", "設定" },
            { "box default", "PNG を有効にして開く" },
            { "box button", "閉じる" },
        } },
};

class CaptionsE2E : public ::testing::TestWithParam<Desktop> { };

TEST_P(CaptionsE2E, EveryTextIsWholeAndInTheDesktopsLanguage)
{
    const Desktop& desktop = GetParam();
    QTemporaryDir tmp;
    const QString pictures = tmp.filePath(QStringLiteral("pictures"));
    ASSERT_TRUE(QDir().mkpath(pictures));
    const QString jpeg = pictures + QStringLiteral("/a.jpg");
    writeJpeg(jpeg, 320, 200);
    const QString png = pictures + QStringLiteral("/b.png");
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::green);
    ASSERT_TRUE(picture.save(png));
    const QString settings = tmp.filePath(QStringLiteral("vantiro.ini"));
    ASSERT_TRUE(QDir().mkpath(tmp.filePath(QStringLiteral("run"))));
    // XDG_RUNTIME_DIR must belong to its user with mode 0700, and Qt warns about any other
    // permissions.
    QFile::setPermissions(
        tmp.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LANGUAGE, LC_ALL and LC_MESSAGES take precedence over LANG, so one inherited from the caller
    // would override the language under test.
    for (const char* name : { "LANGUAGE", "LC_ALL", "LC_MESSAGES", "WAYLAND_DISPLAY", "QT_SCALE_FACTOR" })
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("LANG"), QString::fromLatin1(desktop.lang));
    env.insert(QStringLiteral("HOME"), tmp.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), tmp.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), tmp.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("VANTIRO_SETTINGS"), settings);
    // The server gets the environment before DISPLAY is set, as its display is known only once it
    // has been created.
    TestXServer server(QStringLiteral("1920x1080x24"), true, env);
    ASSERT_FALSE(server.display().isEmpty());
    env.insert(QStringLiteral("DISPLAY"), server.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(VANTIRO_CAPTIONS_PROBE), { jpeg, png });
    ASSERT_TRUE(probe.waitForFinished(120000));
    ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    const QStringList lines
        = QString::fromUtf8(probe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);

    QMap<QString, QString> shown;
    int menuItems = 0;
    for (const QString& l : lines) {
        const QStringList fields = l.split(u'\t');
        ASSERT_EQ(fields.size() >= 3, true) << l.toStdString();
        const QString where = fields.first();
        const QString state = fields.last();
        // The text may hold tabs itself, so it is everything between the first and the last field:
        // "menu Pop_ZoomIn", "Zoom &in", "+", "whole" are four fields, and the middle two are
        // joined again to "Zoom &in\t+".
        const QString text = fields.mid(1, fields.size() - 2).join(u'\t');
        // Not an ASSERT, so that one run reports every text that is cut off.
        EXPECT_EQ(state.toStdString(), "whole") << where.toStdString() << ": " << text.toStdString();
        shown.insert(where, text);
        // Adds 1 for a match; the "menu bar" places begin with "menu " too and are counted.
        menuItems += where.startsWith(QStringLiteral("menu "));
    }
    EXPECT_GT(menuItems, 20);
    EXPECT_TRUE(shown.value(QStringLiteral("status 0")).startsWith(QStringLiteral("FreeMem=")));
    EXPECT_TRUE(shown.value(QStringLiteral("box text")).contains(QStringLiteral("[Option] Formats=")));
    // A place the probe did not print yields an empty string here and so fails the comparison.
    for (const auto& [where, text] : desktop.texts)
        EXPECT_EQ(shown.value(QString::fromLatin1(where)).toStdString(), text) << where;
}

// Test names may hold only letters, digits and underscores, so "en_US.UTF-8" is cut to "en"; two
// desktops sharing their first two letters would clash.
INSTANTIATE_TEST_SUITE_P(Desktops, CaptionsE2E, ::testing::ValuesIn(kDesktops),
    [](const ::testing::TestParamInfo<Desktop>& info) { return std::string(info.param.lang).substr(0, 2); });

} // namespace
