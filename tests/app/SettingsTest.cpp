/*
 * Checks how a form's settings travel between an INI-like text file and the form's members. A test
 * puts bytes at the settings path, creates a form, which reads them at once, and compares members,
 * timer and checked fit items with what the text should give. Destroying the form writes the
 * settings back, so tests that look at the written file put the form in an inner scope, or reset
 * it, and read the bytes afterwards. Other tests cover leftovers of a killed write and writes that
 * fail, where one error must be reported.
 */
#include "app/MainUnit.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// The exact bytes a form with untouched defaults writes, sections and keys in this order. The
// threshold is 0.2f widened to double and printed with 15 significant digits, so it reads
// 0.200000002980232, not 0.2.
const QByteArray DefaultsFile = "[Window]\nFit=2\n"
                                "[Buffer]\nTimeDelay=500\nMemoryThreshold=0.200000002980232\n"
                                "[SlideShow]\nInterval=3\n"
                                "[Option]\nExtApp=\n";

// Takes the path from the same services the form is created with, so the helpers and the form work
// on one file.
class SettingsTest : public ::testing::Test {
protected:
    // As a fixture member this outlives the forms, which are locals of the test bodies and write
    // their settings while being destroyed.
    TestServices ts;
    QString path() const { return ts.services.settingsPath; }

    void writeFile(const QByteArray& bytes)
    {
        // Truncation drops whatever an earlier form wrote to the path. The local QFile closes, and
        // so flushes, on return, before a form reads the file.
        QFile f(path());
        // ASSERT_TRUE needs a function returning void, and a failure leaves only this helper; the
        // calling test carries on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QByteArray fileContent() const
    {
        QFile f(path());
        // The marker keeps a file that can't be opened distinct from an empty one in a failed
        // comparison.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // The checked fit mode, from both menus; -1 when they disagree or none is checked.
    static int fitCode(const TMainForm& form)
    {
        // The position in this array is the Fit number stored in the file: 0 window, 1 no fit, 2
        // desktop, 3 only big. The menu array below must keep the same order, since the two are
        // compared index by index.
        const QAction* pop[]
            = { form.Pop_FitToWindow, form.Pop_NoFit, form.Pop_FitToDesktop, form.Pop_FitToWindowOnlyBig };
        const QAction* menu[] = { form.Menu_FitToWindow, form.Menu_NoFit, form.Menu_FitToDesktop,
            form.Menu_FitToWindowOnlyBig };
        int code = -1;
        for (int i = 0; i < 4; ++i) {
            if (pop[i]->isChecked() != menu[i]->isChecked())
                return -1;
            if (pop[i]->isChecked()) {
                // A second checked item means the choice is not exclusive, which counts as an
                // error like a disagreement between the menus.
                if (code >= 0)
                    return -1;
                code = i;
            }
        }
        return code;
    }
};

} // namespace

TEST_F(SettingsTest, WithoutAFileTheWindowStartsWithTheDefaultsAndWritesThemInOrder)
{
    {
        auto form = CreateForm(ts.services);
        EXPECT_EQ(form->FTimeDelay, 500);
        EXPECT_EQ(form->FMemoryThreshold, 0.2f);
        // The file stores whole seconds and the timer holds milliseconds, so the default
        // Interval=3 becomes 3000.
        EXPECT_EQ(form->Timer1->Interval(), 3000u);
        EXPECT_FALSE(form->Timer1->Enabled());
        EXPECT_TRUE(form->FExtApp.isEmpty());
        EXPECT_EQ(fitCode(*form), 2);
        EXPECT_TRUE(form->FEntries.empty());
        EXPECT_EQ(form->FCurrent, 0);
        EXPECT_EQ(form->FCacheStart, 0);
        EXPECT_EQ(form->FCacheEnd, 0);
        EXPECT_EQ(form->FLoadingIndex, 0);
        EXPECT_EQ(form->FMinClientWidth, 200);
        EXPECT_FALSE(form->FFullScreen);
        // Must be checked while the form lives, because its destruction at the end of this scope
        // writes the file.
        EXPECT_FALSE(QFile::exists(path())) << "reading must not create the file";
    }
    EXPECT_EQ(fileContent(), DefaultsFile);
}

TEST_F(SettingsTest, StoredValuesAndTheirConversions)
{
    // One file text and the four values expected from it. A row names only the keys it is about;
    // the other columns hold the defaults 2, 500, 0.2f and 3000.
    struct Case {
        const char* name;
        QByteArray file;
        int fit;
        qint32 timeDelay;
        float threshold;
        quint32 interval;
    };
    // Numbers outside 0 to 3, such as 7 and -1, select fit 3, while text that is no number gives
    // the default 2. Delays may be hexadecimal: $3E8 is 1000 and x10 is 16. A threshold must fit a
    // float, whose largest value is about 3.4028e38, so 3.4e38 is kept and 1e39 falls back to
    // 0.2f. Interval=-1 gives -1000 milliseconds, which as an unsigned 32-bit number is 4294967296
    // - 1000 = 4294966296.
    const Case cases[] = {
        { "fit 0", "[Window]\nFit=0\n", 0, 500, 0.2f, 3000 },
        { "fit 1", "[Window]\nFit=1\n", 1, 500, 0.2f, 3000 },
        { "fit 2", "[Window]\nFit=2\n", 2, 500, 0.2f, 3000 },
        { "fit 3", "[Window]\nFit=3\n", 3, 500, 0.2f, 3000 },
        { "fit 7", "[Window]\nFit=7\n", 3, 500, 0.2f, 3000 },
        { "fit -1", "[Window]\nFit=-1\n", 3, 500, 0.2f, 3000 },
        { "fit abc", "[Window]\nFit=abc\n", 2, 500, 0.2f, 3000 },
        { "fit empty", "[Window]\nFit=\n", 2, 500, 0.2f, 3000 },
        { "names in any case", "[WINDOW]\nfit=1\n[buffer]\ntimedelay=250\n", 1, 250, 0.2f, 3000 },
        { "hexadecimal delay", "[Buffer]\nTimeDelay=0x1F4\n", 2, 500, 0.2f, 3000 },
        { "dollar delay", "[Buffer]\nTimeDelay=$3E8\n", 2, 1000, 0.2f, 3000 },
        { "x delay", "[Buffer]\nTimeDelay=x10\n", 2, 16, 0.2f, 3000 },
        { "blank and sign", "[Buffer]\nTimeDelay= +12\n", 2, 12, 0.2f, 3000 },
        { "negative delay", "[Buffer]\nTimeDelay=-7\n", 2, -7, 0.2f, 3000 },
        { "bad delay", "[Buffer]\nTimeDelay=12a\n", 2, 500, 0.2f, 3000 },
        { "delay beyond 32 bits", "[Buffer]\nTimeDelay=4294967796\n", 2, 500, 0.2f, 3000 },
        { "threshold", "[Buffer]\nMemoryThreshold=0.300000011920929\n", 2, 500, 0.3f, 3000 },
        { "threshold with a comma", "[Buffer]\nMemoryThreshold=0,5\n", 2, 500, 0.2f, 3000 },
        { "empty threshold", "[Buffer]\nMemoryThreshold=\n", 2, 500, 0.2f, 3000 },
        { "threshold beyond single precision", "[Buffer]\nMemoryThreshold=1e39\n", 2, 500, 0.2f, 3000 },
        { "negative beyond single precision", "[Buffer]\nMemoryThreshold=-1e39\n", 2, 500, 0.2f, 3000 },
        { "threshold beyond double precision", "[Buffer]\nMemoryThreshold=1e400\n", 2, 500, 0.2f, 3000 },
        { "infinite threshold", "[Buffer]\nMemoryThreshold=INF\n", 2, 500, 0.2f, 3000 },
        { "threshold not a number", "[Buffer]\nMemoryThreshold=NAN\n", 2, 500, 0.2f, 3000 },
        { "largest single precision", "[Buffer]\nMemoryThreshold=3.4e38\n", 2, 500, 3.4e38f, 3000 },
        { "interval", "[SlideShow]\nInterval=10\n", 2, 500, 0.2f, 10000 },
        { "interval 0", "[SlideShow]\nInterval=0\n", 2, 500, 0.2f, 0 },
        { "negative interval wraps", "[SlideShow]\nInterval=-1\n", 2, 500, 0.2f, 4294966296u },
    };
    // The form dies at the end of each pass and writes the file, so every pass has to start by
    // replacing the content.
    for (const Case& c : cases) {
        writeFile(c.file);
        auto form = CreateForm(ts.services);
        EXPECT_EQ(fitCode(*form), c.fit) << c.name;
        EXPECT_EQ(form->FTimeDelay, c.timeDelay) << c.name;
        EXPECT_EQ(form->FMemoryThreshold, c.threshold) << c.name;
        EXPECT_EQ(form->Timer1->Interval(), c.interval) << c.name;
    }
}

TEST_F(SettingsTest, TheExternalApplicationIsCutAt2047Characters)
{
    // The path is 2101 characters long; what survives is the slash and the first 2046 letters.
    const QByteArray app = "/" + QByteArray(2100, 'x');
    writeFile("[Option]\nExtApp=" + app + "\n");
    auto form = CreateForm(ts.services);
    EXPECT_EQ(form->FExtApp, QString::fromLatin1(app.left(2047)));
}

TEST_F(SettingsTest, TeardownWritesOnlyItsOwnKeysAndKeepsEverythingElse)
{
    // Mixes what a rewrite could spoil: a comment, a blank line, a line without an equals sign, an
    // unknown section and keys, names in another case, and CRLF endings in one section only.
    const QByteArray foreign = "; my settings\n"
                               "[window]\n"
                               "Top=300\n"
                               "Left=-20\n"
                               "FIT=0\n"
                               "Maximised=1\n"
                               "\n"
                               "[Plugins]\n"
                               "Susie=/opt/spi\n"
                               "odd line without equals\n"
                               "[Option]\r\n"
                               "ExtApp=/usr/bin/gimp\r\n";
    writeFile(foreign);
    {
        auto form = CreateForm(ts.services);
        EXPECT_EQ(fitCode(*form), 0);
        EXPECT_EQ(form->FExtApp, QStringLiteral("/usr/bin/gimp"));
        // The edges are applied, but the window system still places the window.
        EXPECT_EQ(form->pos(), QPoint(-20, 300));
        // Qt sets WA_Moved when a widget is moved explicitly, and a set flag would make the stored
        // position binding at the first show.
        EXPECT_FALSE(form->testAttribute(Qt::WA_Moved));
        form->FTimeDelay = 750;
        // 0.5 is exact in binary, so it is written without the extra digits that 0.2f shows.
        form->FMemoryThreshold = 0.5f;
        form->Timer1->setInterval(5999); // written as whole seconds, truncated
        form->FExtApp.clear(); // an empty path is still written
    }
    // Existing keys rewritten in place, missing sections appended at the end.
    const QByteArray expected = "; my settings\n"
                                "[window]\n"
                                "Top=300\n"
                                "Left=-20\n"
                                "FIT=0\n"
                                "Maximised=1\n"
                                "\n"
                                "[Plugins]\n"
                                "Susie=/opt/spi\n"
                                "odd line without equals\n"
                                "[Option]\r\n"
                                "ExtApp=\r\n"
                                "[Buffer]\n"
                                "TimeDelay=750\n"
                                "MemoryThreshold=0.5\n"
                                "[SlideShow]\n"
                                "Interval=5\n";
    // The whole file is compared byte by byte: [window] and FIT keep their spelling, and the
    // emptied ExtApp line keeps its CRLF, while the appended lines end in LF.
    EXPECT_EQ(fileContent(), expected);
}

// The further formats are written back where the file named the key (with any value) or the
// run has some: a file that never had the key does not gain an empty one.
TEST_F(SettingsTest, TheFormatsAreWrittenOnlyWhereTheFileHadTheKeyOrTheRunHasSome)
{
    // Null and the empty string differ here: null leaves the list as it was read, "" clears it
    // during the run. A cleared list is still written, as an empty value, because the file had the
    // key.
    const struct {
        const char* name;
        QByteArray file;
        const char* formats; // set during the run; null: as read
        QByteArray option; // the [Option] section written
    } cases[] = {
        { "no key", "[Option]\nExtApp=\n", nullptr, "[Option]\nExtApp=\n" },
        { "an empty key", "[Option]\nExtApp=\nformats=\n", nullptr, "[Option]\nExtApp=\nformats=\n" },
        { "a list", "[Option]\nFormats=png webp\nExtApp=\n", nullptr,
            "[Option]\nFormats=png webp\nExtApp=\n" },
        { "a list emptied", "[Option]\nFormats=png\nExtApp=\n", "", "[Option]\nFormats=\nExtApp=\n" },
        { "a list given", "[Option]\nExtApp=\n", "gif", "[Option]\nExtApp=\nFormats=gif\n" },
    };
    for (const auto& c : cases) {
        writeFile(c.file);
        {
            auto form = CreateForm(ts.services);
            if (c.formats)
                form->FFormats = QString::fromLatin1(c.formats);
        }
        const QByteArray written = fileContent();
        // Only the start is compared, since the sections missing from the file are appended after
        // [Option].
        EXPECT_TRUE(written.startsWith(c.option)) << c.name << ":\n" << written.constData();
        // Leaving out the first letter matches both "formats=" and "Formats=", so a second key
        // added in another case would be counted.
        EXPECT_EQ(written.count("ormats="), c.option.count("ormats=")) << c.name << ":\n"
                                                                       << written.constData();
    }
}

// A write killed before its new file took the settings file's place left that file under a
// temporary name beside it; the next start removes it, and only such files.
TEST_F(SettingsTest, TheStartRemovesWhatAKilledWriteLeftBesideTheFile)
{
    writeFile("[Window]\nFit=1\n");
    const QString folder = QFileInfo(path()).absolutePath();
    const QString name = QFileInfo(path()).fileName();
    // Ends in eight hexadecimal digits, unlike ".backup" below, which shares the leading dot and
    // the settings file's name but must survive.
    const QString stray = folder + QStringLiteral("/.") + name + QStringLiteral(".5a5a0f0f");
    const QString mine = folder + QStringLiteral("/.") + name + QStringLiteral(".backup");
    for (const QString& file : { stray, mine }) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Both files hold Fit=0 against Fit=1 in the settings file, so reading one of them by
        // mistake would show in the fit code.
        f.write("[Window]\nFit=0\n");
    }
    auto form = CreateForm(ts.services);
    EXPECT_EQ(fitCode(*form), 1);
    EXPECT_FALSE(QFile::exists(stray));
    EXPECT_TRUE(QFile::exists(mine));
    // Read while the form is still alive, so this shows that the cleanup at the start leaves the
    // settings file itself alone.
    EXPECT_EQ(fileContent(), "[Window]\nFit=1\n");
}

TEST_F(SettingsTest, TheFitCodeWrittenIsThatOfTheCheckedPopUpItem)
{
    struct Case {
        // A pointer to member, because each pass creates a new form and the table can't hold that
        // form's actions in advance.
        QAction* TMainForm::*checked; // null: none checked
        const char* fitLine;
    };
    const Case cases[] = {
        { &TMainForm::Pop_FitToWindow, "Fit=0\n" },
        { &TMainForm::Pop_NoFit, "Fit=1\n" },
        { &TMainForm::Pop_FitToDesktop, "Fit=2\n" },
        { &TMainForm::Pop_FitToWindowOnlyBig, "Fit=3\n" },
        { nullptr, "Fit=0\n" },
    };
    for (const Case& c : cases) {
        // Without an old file the output is laid out afresh, with [Window] and its Fit line first,
        // which the prefix check below relies on.
        QFile::remove(path());
        {
            auto form = CreateForm(ts.services);
            // Everything is unchecked first, so that the chosen item, or none at all, is what the
            // teardown finds. With none checked it writes 0, not the default 2.
            for (QAction* item : { form->Pop_FitToWindow, form->Pop_NoFit, form->Pop_FitToDesktop,
                     form->Pop_FitToWindowOnlyBig })
                item->setChecked(false);
            if (c.checked)
                (form.get()->*c.checked)->setChecked(true);
        }
        EXPECT_TRUE(fileContent().startsWith(QByteArray("[Window]\n") + c.fitLine)) << c.fitLine;
    }
}

TEST_F(SettingsTest, AnUnwritableFileGivesOneErrorNamingItAndTheRunGoesOn)
{
    // A folder in the file's place refuses the write, whoever runs the test.
    ASSERT_TRUE(QDir().mkpath(path()));
    // Has to exist before the form is destroyed, as the failed write is reported during that
    // destruction.
    ErrorRecorder errors;
    {
        auto form = CreateForm(ts.services);
        EXPECT_EQ(form->FTimeDelay, 500);
    }
    // Fatal on purpose: the next line indexes the first message and must not run on an empty list.
    ASSERT_EQ(errors.messages.size(), 1);
    EXPECT_EQ(errors.messages[0], path() + QStringLiteral(" に書き込めません"));
    EXPECT_TRUE(QFileInfo(path()).isDir());

    // The next window starts as usual.
    QDir(path()).removeRecursively();
    auto next = CreateForm(ts.services);
    EXPECT_EQ(next->FTimeDelay, 500);
}

TEST_F(SettingsTest, AFullDiskGivesTheSameErrorAndTheFileKeepsWhatItHeld)
{
    // Growing the file fails, as on a full disk: the first key's rewrite keeps its length and
    // goes through, the second one's does not.
    const QByteArray kept = "[Window]\nFit=2\nTop=40\n[Mine]\nunknown=keep\n";
    // These 42 bytes already contain Fit=2, so rewriting that key needs no more room, whereas
    // adding the absent [Buffer] section would pass the limit set below.
    writeFile(kept);
    ErrorRecorder errors;
    {
        auto form = CreateForm(ts.services);
        const FileSizeLimit full(kept.size());
        // The form must go while the limit is in force. Left to the end of the scope, it would be
        // destroyed after the limit, as locals die in reverse order, and the write would succeed.
        form.reset();
    }
    ASSERT_EQ(errors.messages.size(), 1);
    EXPECT_EQ(errors.messages[0], path() + QStringLiteral(" に書き込めません"));
    // The file must equal the old text as a whole, not hold a partly updated version.
    EXPECT_EQ(fileContent().toStdString(), kept.toStdString());
}

TEST_F(SettingsTest, AThresholdWithoutASinglePrecisionValueIsWrittenBackAsTheDefault)
{
    writeFile("[Buffer]\nMemoryThreshold=1e39\n");
    {
        auto form = CreateForm(ts.services);
        EXPECT_EQ(form->FMemoryThreshold, 0.2f);
    }
    // What is written comes from the member, which took the default on reading, so the 1e39 in the
    // file is replaced and not kept as unknown text.
    EXPECT_TRUE(fileContent().contains("MemoryThreshold=0.200000002980232\n")) << fileContent().constData();
}
