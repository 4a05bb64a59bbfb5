/*
 * Drives the main window's help, About and open-with commands and checks what reaches the help
 * service, the shell and the user. The fixture holds the services the window is built on: modal
 * dialogs are handed to a function the test sets, while the help and shell doubles record their
 * calls. Services are replaced before the window is made, since it is created from them. Two tests
 * put the real desktop shell in place and start actual processes, so they wait for a file or for
 * an event before they check.
 */
#include "dialogs/VersionUnit.h"

#include "TestSupport.h"

#include "widgets/HelpWindow.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

class HelpCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The answer is looked up when a dialog runs, not here, so a test can set or change it
        // after the window is made. Without one the dialog is never shown and the result is 0.
        ts.services.runModal = [this](QDialog& dialog) { return answer ? answer(dialog) : 0; };
    }
    std::unique_ptr<TMainForm> makeForm() { return CreateForm(ts.services); }
    // A listed folder of one shown image, without decoding anything.
    static void listOne(TMainForm& form, const QString& fileName)
    {
        auto entry = std::make_unique<ImageEntry>();
        entry->FileName = fileName;
        // The bitmap pointer is set but the QImage in it is null: the entry has an image object
        // and no pixels, and the path need not exist on disk.
        entry->Bitmap = std::make_unique<QImage>();
        form.FEntries.clear();
        form.FEntries.push_back(std::move(entry));
        // The index must point at the entry just added; the list was emptied first, so that is 0
        // whatever was listed before.
        form.FCurrent = 0;
    }

    TestServices ts;
    std::function<int(QDialog&)> answer;
};

TEST_F(HelpCommands, BothHelpCommandsOpenTheStartTopic)
{
    auto form = makeForm();
    // Drops whatever was recorded while the window was built, so that the list holds the calls of
    // the two commands and nothing else.
    ts.help->calls.clear();
    form->Pop_Help->trigger();
    form->Vantiro1->trigger();
    EXPECT_EQ(
        ts.help->calls, (QStringList { QStringLiteral("toc:top.html"), QStringLiteral("toc:top.html") }));
}

TEST_F(HelpCommands, ExitingTheViewerClosesTheHelpWindow)
{
    // The help outlives the window here, so only the window's teardown can close it; the
    // pop-up belongs to no window at all.
    auto help = std::make_shared<HelpWindowService>(ts.services.helpDir);
    ts.services.help = help;
    auto form = makeForm();
    form->Pop_HelpClick(form->Pop_Help);
    help->displayTextPopup(1000, QPoint(100, 100));
    ASSERT_NE(help->window(), nullptr);
    ASSERT_NE(help->popup(), nullptr);
    EXPECT_TRUE(help->window()->isVisible());
    form.reset();
    // The local shared pointer keeps the service alive after the window is gone, which is why it
    // can still be asked here.
    EXPECT_EQ(help->window(), nullptr);
    EXPECT_EQ(help->popup(), nullptr);
}

TEST_F(HelpCommands, TheHelpClosesBeforeTheSettingsAreWritten)
{
    // Looks at the disk at the moment closeAll is called. Checking after the teardown could not
    // tell the order, because by then both steps are done.
    class OrderHelp : public FakeHelp {
    public:
        QString settingsPath;
        bool settingsWrittenFirst = false;
        void closeAll() override
        {
            FakeHelp::closeAll();
            settingsWrittenFirst = QFile::exists(settingsPath);
        }
    };
    auto help = std::make_shared<OrderHelp>();
    help->settingsPath = ts.services.settingsPath;
    ts.services.help = help;
    // The file must be missing at the start, or its presence inside closeAll would say nothing
    // about who wrote it and when.
    ASSERT_FALSE(QFile::exists(ts.services.settingsPath));
    makeForm().reset();
    // The full list is compared: closeAll comes exactly once, and the window makes no other help
    // call between its creation and its end.
    EXPECT_EQ(help->calls, QStringList { QStringLiteral("closeAll") });
    EXPECT_FALSE(help->settingsWrittenFirst);
    EXPECT_TRUE(QFile::exists(ts.services.settingsPath));
}

TEST_F(HelpCommands, TheAboutBoxLinkOpensTheAddressAndClosesTheBox)
{
    struct Case {
        const char* what;
        bool clickLink; // else the OK button
        int expectedResult;
        bool expectOpened;
    };
    // The link closes the box with result 0, as a dismissal, and passes one address to the shell.
    // OK closes it with 1 and opens nothing.
    const std::vector<Case> cases = { { "link", true, 0, true }, { "OK", false, 1, false } };
    // Enter presses OK on its release, so that the release cannot reach the main window.
    answer = [](QDialog& dialog) {
        dialog.show();
        dialog.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
        // Keys go to the widget that has the focus, as they would from a keyboard; the dialog
        // itself takes them if no child has it.
        QWidget* focus = dialog.focusWidget() ? dialog.focusWidget() : &dialog;
        QTest::keyPress(focus, Qt::Key_Return);
        EXPECT_TRUE(dialog.isVisible());
        QTest::keyRelease(focus, Qt::Key_Return);
        EXPECT_FALSE(dialog.isVisible());
        return dialog.result();
    };
    auto formForKeys = makeForm();
    formForKeys->VtroA1->trigger();
    formForKeys.reset();

    auto form = makeForm();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ts.shell->opened.clear();
        QString address;
        // These start at values that the checks below reject. If the command never opened the box,
        // or opened another dialog, the case fails and does not pass on leftovers.
        bool visibleAfter = true;
        int result = -1;
        answer = [&](QDialog& dialog) {
            auto* box = dynamic_cast<TAboutBox*>(&dialog);
            EXPECT_NE(box, nullptr);
            if (!box)
                return 0;
            box->show();
            EXPECT_EQ(box->windowTitle(), QStringLiteral("バージョン情報"));
            EXPECT_FALSE(box->ProgramIcon->pixmap().isNull());
            // Address, visibility and result are copied out while the box exists; the checks after
            // the trigger use the copies alone.
            address = box->webAddress();
            if (c.clickLink)
                QTest::mouseClick(box->Comments, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
            else
                box->OKButton->click();
            visibleAfter = box->isVisible();
            result = box->result();
            return result;
        };
        form->VtroA1->trigger();
        EXPECT_FALSE(visibleAfter);
        EXPECT_EQ(result, c.expectedResult);
        EXPECT_EQ(ts.shell->opened, c.expectOpened ? QStringList { address } : QStringList {});
    }
    // The address is the bundled start topic, as a local file that exists.
    const QUrl url(About::webAddress(ts.services.helpDir));
    EXPECT_TRUE(url.isLocalFile());
    EXPECT_TRUE(QFile::exists(url.toLocalFile())) << url.toString().toStdString();
}

TEST_F(HelpCommands, OpenWithTheAssociationOrTheConfiguredProgram)
{
    const QString image = QStringLiteral("/pictures/my holiday/day 1.jpg");
    struct Case {
        const char* what;
        bool listed;
        QString extApp;
        bool shellSucceeds;
        QStringList opened;
        QList<QStringList> started;
        QString error; // a part of the error shown, or empty for none
    };
    // With no program configured the image goes to the association; with one, the program and the
    // image are started as two separate strings. "view --raw" is not split at its blank, as the
    // whole setting is the program's path. With nothing listed the command does nothing and
    // reports nothing, even though a program is set. A failure names what could not be opened: the
    // image for the association, the program otherwise.
    const std::vector<Case> cases = {
        { "no folder", false, QStringLiteral("/usr/bin/viewer"), true, {}, {}, {} },
        { "association", true, QString(), true, { image }, {}, {} },
        { "configured, taken whole", true, QStringLiteral("/opt/my viewer/view --raw"), true, {},
            { { QStringLiteral("/opt/my viewer/view --raw"), image } }, {} },
        { "association fails", true, QString(), false, { image }, {}, image },
        { "program fails", true, QStringLiteral("/opt/missing"), false, {},
            { { QStringLiteral("/opt/missing"), image } }, QStringLiteral("/opt/missing") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto form = makeForm();
        if (c.listed)
            listOne(*form, image);
        form->FExtApp = c.extApp;
        ts.shell->opened.clear();
        ts.shell->started.clear();
        ts.shell->result = c.shellSucceeds;
        // Made anew for each case, so an error from one case cannot be counted in the next.
        ErrorRecorder errors;
        form->E1->trigger();
        EXPECT_EQ(ts.shell->opened, c.opened);
        EXPECT_EQ(ts.shell->started, c.started);
        if (c.error.isEmpty()) {
            EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join(QLatin1Char('\n')).toStdString();
        } else {
            ASSERT_EQ(errors.messages.size(), 1);
            EXPECT_TRUE(errors.messages[0].contains(c.error)) << errors.messages[0].toStdString();
        }
    }
}

// A real launch: the configured program, whose own path has a blank, receives the image's path
// with blanks as its one argument.
TEST_F(HelpCommands, TheConfiguredProgramReallyStartsWithThePathAsOneArgument)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString programDir = dir.filePath(QStringLiteral("my tools"));
    ASSERT_TRUE(QDir().mkpath(programDir));
    const QString program = programDir + QStringLiteral("/record args");
    // The helper is copied so that its own path contains a blank; a launch that cut the command at
    // blanks would look for "my" and fail.
    ASSERT_TRUE(QFile::copy(QStringLiteral(VANTIRO_RECORD_ARGS_EXE), program));
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
    const QString record = dir.filePath(QStringLiteral("args.txt"));
    // Must be set before the launch, because a child process receives its environment when it
    // starts. The record is awaited at this path.
    qputenv("VANTIRO_RECORD_ARGS", QFile::encodeName(record));

    ts.services.shell = std::make_shared<DesktopShell>();
    auto form = makeForm();
    // The name has quotes as well as blanks, both of which a shell command line would treat
    // specially. The folder is never created: the path is only passed on.
    const QString image = dir.filePath(QStringLiteral("holiday photos/day 1 \"best\".jpg"));
    listOne(*form, image);
    form->FExtApp = program;
    ErrorRecorder errors;
    form->Pop_Exec->trigger();
    EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join(QLatin1Char('\n')).toStdString();

    // The program runs detached: wait for its record (a generous bound, not a speed check).
    QDeadlineTimer deadline(60000);
    while (!QFile::exists(record) && !deadline.hasExpired())
        QThread::msleep(20);
    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The record must be the path, one line end and nothing more, so a path split into several
    // arguments or stripped of its quotes would not match.
    EXPECT_EQ(QString::fromLocal8Bit(file.readAll()), image + QLatin1Char('\n'));

    // A program that cannot start is reported by name.
    form->FExtApp = dir.filePath(QStringLiteral("no such program"));
    form->Pop_Exec->trigger();
    // The recorder was empty before this trigger, so the one message belongs to it. It is expected
    // at once, with no wait: a program that cannot start is reported before the command returns.
    ASSERT_EQ(errors.messages.size(), 1);
    EXPECT_TRUE(errors.messages[0].contains(form->FExtApp)) << errors.messages[0].toStdString();
    qunsetenv("VANTIRO_RECORD_ARGS");
}

// The desktop's opener starts, then fails (no application for the type, no browser): the
// failure is shown when it ends, naming what was to be opened, for the image opened with its
// association and for the About box's address.
TEST_F(HelpCommands, AnOpenerThatFailsAfterStartingIsReportedByName)
{
    QTemporaryDir bin;
    QFile script(bin.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho 'xdg-open: no method available' >&2\nexit 3\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray savedPath = qgetenv("PATH");
    // PATH holds just the temporary folder, so a lookup of xdg-open by name finds the script and
    // not the system's opener. The script still runs: its shell is given by full path, and echo
    // and exit are built into it.
    qputenv("PATH", QFile::encodeName(bin.path()));

    ts.services.shell = std::make_shared<DesktopShell>();
    auto form = makeForm();
    const QString image = QStringLiteral("/pictures/my holiday/day 1.jpg");
    listOne(*form, image);
    QString address;
    answer = [&](QDialog& dialog) {
        auto* box = dynamic_cast<TAboutBox*>(&dialog);
        if (!box)
            return 0;
        box->show();
        address = box->webAddress();
        box->CommentsClick(box->Comments);
        return box->result();
    };
    ErrorRecorder errors;
    // The report arrives through the event loop, so events are processed until it is there. The
    // messages are cleared at the end, which lets the next call wait for its own. A failed ASSERT
    // leaves only this lambda, not the test.
    auto waitForError = [&](const QString& named) {
        const QDeadlineTimer guard(30000); // a hang guard only
        while (errors.messages.isEmpty() && !guard.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        ASSERT_EQ(errors.messages.size(), 1);
        EXPECT_TRUE(errors.messages[0].contains(named)) << errors.messages[0].toStdString();
        errors.messages.clear();
    };

    form->Pop_Exec->trigger();
    // Checked before the event loop is run for the opener's end: a successful start must not
    // produce an error by itself.
    EXPECT_TRUE(errors.messages.isEmpty()) << "the opener has started";
    waitForError(image);
    form->VtroA1->trigger();
    // The answer filled in the address while the trigger ran, so it is known here. The box has
    // already returned its result by then, and the report must come without it.
    waitForError(address);
    qputenv("PATH", savedPath);
}

} // namespace
