/*
 * Checks the options dialog from two sides. One fixture opens it through the main window, where a
 * function set by the test plays the user, and compares the window's threshold, interval, delay
 * and program before and after. The other builds the dialog alone with a help service that records
 * pop-ups, for the help, focus, key and track bar behaviour. Separate tests cover the conversion
 * between threshold and slider position and the file list of the program browser.
 */
#include "dialogs/OptionUnit.h"

#include "TestSupport.h"

#include <QAbstractProxyModel>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>
#include <QWhatsThis>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// Compares the stored bytes, with no tolerance, so a threshold that drifts by the smallest step of
// a float is noticed. Unlike ==, it also tells 0.0 from -0.0.
bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The main window with the options dialog answered by the test.
class OptionDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ts.services.runModal = [this](QDialog& dialog) {
            auto* options = dynamic_cast<TOptionForm*>(&dialog);
            EXPECT_NE(options, nullptr);
            // Any other dialog, or a run with no answer set, ends with 0, the result of a dialog
            // that was dismissed.
            return options && answer ? answer(*options) : 0;
        };
        ts.services.runOpenDialog = [this](QString& fileName) {
            // The string comes in as the name the browse starts from and goes out as the choice.
            // It is recorded before it is overwritten, and a cancel leaves it untouched.
            browseStarts << fileName;
            if (browseAnswer.isEmpty())
                return false;
            fileName = browseAnswer;
            return true;
        };
        form = CreateForm(ts.services);
    }

    // Members are destroyed in reverse order: the form goes first, while the services and the
    // state their lambdas reach through the fixture still exist.
    TestServices ts;
    std::function<int(TOptionForm&)> answer;
    QStringList browseStarts;
    QString browseAnswer; // empty: the browse is cancelled
    std::unique_ptr<TMainForm> form;
};

// What the controls showed when the dialog opened. The -1 defaults lie outside every expected
// range, so a case whose dialog never ran fails.
struct ShownValues {
    int track = -1;
    QString percent;
    int slideShow = -1;
    int delay = -1;
    QString extApp;
    QString browseStart;
};

// Has no program path, because that text is the same in every case and is compared directly.
struct ExpectedValues {
    int track;
    const char* percent;
    int slideShow;
    int delay;
};

TEST_F(OptionDialog, ShowsTheValuesAndGivesThemBackUnchangedOnSet)
{
    struct Case {
        const char* what;
        float threshold;
        quint32 interval;
        qint32 delay;
        ExpectedValues shown;
        float storedThreshold;
        quint32 storedInterval;
        qint32 storedDelay;
    };
    const QString app = QStringLiteral("/opt/my viewer/view --raw");
    // Each row is what the window held, what the dialog shows and what Set stores. Values out of
    // range are brought to the nearest limit: a threshold of 1.7 becomes 100 %, a delay of 70000
    // becomes 2000. The interval is cut to whole seconds and kept within 1 to 120: 4999 shows 4
    // and stores 4000, 500000 shows 120 and stores 120000, 0 shows 1 and stores 1000. Pressing Set
    // without touching anything therefore still changes such a value.
    const std::vector<Case> cases = {
        { "defaults", 0.2f, 3000, 500, { 20, "20%", 3, 500 }, 0.2f, 3000, 500 },
        { "29 % round-trips", 0.29f, 3000, 500, { 29, "29%", 3, 500 }, 0.29f, 3000, 500 },
        { "1 % round-trips", 0.01f, 3000, 500, { 1, "1%", 3, 500 }, 0.01f, 3000, 500 },
        { "threshold above 1", 1.7f, 3000, 500, { 100, "100%", 3, 500 }, 1.0f, 3000, 500 },
        { "negative threshold", -0.3f, 3000, 500, { 0, "0%", 3, 500 }, 0.0f, 3000, 500 },
        { "interval 0", 0.2f, 0, 500, { 20, "20%", 1, 500 }, 0.2f, 1000, 500 },
        { "interval cut to seconds", 0.2f, 4999, 500, { 20, "20%", 4, 500 }, 0.2f, 4000, 500 },
        { "interval above 120 s", 0.2f, 500000, 500, { 20, "20%", 120, 500 }, 0.2f, 120000, 500 },
        { "delay 70000", 0.2f, 3000, 70000, { 20, "20%", 3, 2000 }, 0.2f, 3000, 2000 },
        { "negative delay", 0.2f, 3000, -20, { 20, "20%", 3, 0 }, 0.2f, 3000, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        form->FMemoryThreshold = c.threshold;
        form->Timer1->setInterval(c.interval);
        form->FTimeDelay = c.delay;
        form->FExtApp = app;
        ShownValues shown;
        answer = [&](TOptionForm& d) {
            // Read before the click, so these are the values the dialog was opened with.
            shown = { d.MemoryTrackBar->value(), d.MemoryLabel->text(), d.SlideShowUpDown->value(),
                d.DelayUpDown->value(), d.ExtExeEdit->text(), d.ExtExeOpenDialog->FileName };
            d.show();
            d.SetBtn->click();
            return d.result();
        };
        // The handler returns only after the answer has run and its result was dealt with, so the
        // window's values can be compared straight away.
        form->Pop_OptionClick(form->Pop_Option);
        EXPECT_EQ(shown.track, c.shown.track);
        EXPECT_EQ(shown.percent, QString::fromLatin1(c.shown.percent));
        EXPECT_EQ(shown.slideShow, c.shown.slideShow);
        EXPECT_EQ(shown.delay, c.shown.delay);
        EXPECT_EQ(shown.extApp, app);
        EXPECT_EQ(shown.browseStart, app);
        EXPECT_TRUE(sameBits(form->FMemoryThreshold, c.storedThreshold))
            << form->FMemoryThreshold << " != " << c.storedThreshold;
        EXPECT_EQ(form->Timer1->Interval(), c.storedInterval);
        EXPECT_EQ(form->FTimeDelay, c.storedDelay);
        EXPECT_EQ(form->FExtApp, app);
    }
}

TEST(OptionConversion, EveryStoredPositionRoundTripsExactly)
{
    using namespace OptionConversion;
    // All 101 positions are tried, because hundredths are mostly not exact in binary. 0.29f is
    // slightly less than 0.29; multiplied by 100 in double precision and cut, it would give 28 and
    // the slider would slip by one each time.
    for (int position = 0; position <= 100; ++position) {
        const float stored = positionToThreshold(position);
        EXPECT_EQ(thresholdToPosition(stored), position);
        EXPECT_TRUE(sameBits(positionToThreshold(thresholdToPosition(stored)), stored)) << position;
        // The value the settings file reads back from "0.NN" is the nearest float too.
        EXPECT_TRUE(sameBits(stored, QString::number(position / 100.0).toFloat())) << position;
    }
    // NaN compares false with every number, so limits tested by comparison alone can let it
    // through; it must end at position 0. Infinity is held at the upper end like any other large
    // value.
    EXPECT_EQ(thresholdToPosition(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(thresholdToPosition(std::numeric_limits<float>::infinity()), 100);
}

TEST_F(OptionDialog, SetWritesWhatTheControlsHoldAndKeepsARunningSlideShowGoing)
{
    form->Timer1->setInterval(3000);
    form->Timer1->setEnabled(true);
    answer = [](TOptionForm& d) {
        d.show();
        d.MemoryTrackBar->setValue(35);
        EXPECT_EQ(d.MemoryLabel->text(), QStringLiteral("35%"));
        // Typed into the edit, not set on the up-down beside it, so the number must be taken over
        // from the text: 7 seconds give an interval of 7000.
        d.SlideShowEdit->setText(QStringLiteral("7"));
        // One step is 50: the default delay of 500 comes back as 550.
        d.DelayUpDown->stepUp();
        d.ExtExeEdit->setText(QStringLiteral("gimp"));
        d.SetBtn->click();
        return d.result();
    };
    form->Pop_OptionClick(form->Pop_Option);
    EXPECT_TRUE(sameBits(form->FMemoryThreshold, 0.35f));
    EXPECT_EQ(form->Timer1->Interval(), 7000u);
    // Storing a new interval must not stop the timer, so a slide show that was running goes on at
    // the new pace.
    EXPECT_TRUE(form->Timer1->Enabled());
    EXPECT_EQ(form->FTimeDelay, 550);
    EXPECT_EQ(form->FExtApp, QStringLiteral("gimp"));
    form->Timer1->setEnabled(false);
}

TEST_F(OptionDialog, TheCloseButtonKeepsAllFourValues)
{
    form->FMemoryThreshold = 0.29f;
    form->Timer1->setInterval(5000);
    form->FTimeDelay = 250;
    form->FExtApp = QStringLiteral("/usr/bin/app");
    // Every value is changed before the close, so each of the four would show if it were applied
    // without Set.
    answer = [](TOptionForm& d) {
        d.show();
        d.MemoryTrackBar->setValue(80);
        d.SlideShowUpDown->setValue(60);
        d.DelayUpDown->setValue(1500);
        d.ExtExeEdit->setText(QStringLiteral("/other"));
        d.close(); // the caption's close button
        return d.result();
    };
    form->Pop_OptionClick(form->Pop_Option);
    EXPECT_TRUE(sameBits(form->FMemoryThreshold, 0.29f));
    EXPECT_EQ(form->Timer1->Interval(), 5000u);
    EXPECT_EQ(form->FTimeDelay, 250);
    EXPECT_EQ(form->FExtApp, QStringLiteral("/usr/bin/app"));
}

TEST_F(OptionDialog, BrowsingStartsFromTheDialogsOwnFileNameAndCancelChangesNothing)
{
    form->FExtApp = QStringLiteral("/opt/first");
    struct Step {
        QString answer; // empty: cancel
        QString expectedStart;
        QString expectedEdit;
    };
    // The steps share one dialog and depend on their order. A choice becomes the start of the next
    // browse, a cancel leaves the start as it was, and "typed" is entered just once, before the
    // first step.
    const std::vector<Step> steps = {
        { QString(), "/opt/first", "typed" }, // cancel: the typed text stays
        { "/usr/bin/chosen", "/opt/first", "/usr/bin/chosen" }, // typed text never reaches the dialog
        { QString(), "/usr/bin/chosen", "/usr/bin/chosen" }, // the next browse starts from the choice
    };
    answer = [&](TOptionForm& d) {
        d.ExtExeEdit->setText(QStringLiteral("typed"));
        for (const Step& step : steps) {
            browseAnswer = step.answer;
            // Emptied before each click, so the comparison also proves that one click asks for
            // exactly one browse.
            browseStarts.clear();
            d.ExtExeBtn->click();
            EXPECT_EQ(browseStarts, QStringList { step.expectedStart });
            EXPECT_EQ(d.ExtExeEdit->text(), step.expectedEdit);
        }
        // Ends as a dismissal although a program was chosen; the check below shows that the choice
        // stayed in the dialog and never reached the window.
        return 0;
    };
    form->Pop_OptionClick(form->Pop_Option);
    EXPECT_EQ(form->FExtApp, QStringLiteral("/opt/first"));
}

// Records the pop-ups asked for, with their points.
class PointHelp : public IHelp {
public:
    struct Call {
        int id;
        QPoint at;
    };
    std::vector<Call> popups;
    void displayToc(QWidget*, const QString&) override { }
    void displayTextPopup(int id, const QPoint& at) override { popups.push_back({ id, at }); }
    void closeAll() override { }
};

class OptionHelp : public ::testing::Test {
protected:
    OptionHelp()
    {
        // The recorder already exists here, as member initialisers run before the constructor's
        // body. It is put in place before the dialog is built from these services.
        ts.services.help = help;
        dialog = std::make_unique<TOptionForm>(nullptr, ts.services);
    }
    QWidget* control(const char* name) const
    {
        // findChild searches only below the dialog and would not find the dialog itself, so its
        // name is handled apart. For an unknown name the check fails but the test goes on, with
        // null returned.
        if (QString::fromLatin1(name) == QLatin1String("OptionForm"))
            return dialog.get();
        auto* w = dialog->findChild<QWidget*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void showActive()
    {
        dialog->show();
        dialog->activateWindow();
        // Focus and key handling depend on the window being active, which the window system grants
        // some time after show. Tests that send keys call this first.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    }

    TestServices ts;
    std::shared_ptr<PointHelp> help = std::make_shared<PointHelp>();
    std::unique_ptr<TOptionForm> dialog;
};

TEST_F(OptionHelp, EachControlMapsToItsPopupAndNothingElseHasOne)
{
    // An edit and the button or up-down beside it share one number. Labels, the group box and the
    // dialog itself give 0, which means no pop-up.
    const std::vector<std::pair<const char*, int>> table = {
        { "ExtExeEdit", 1000 },
        { "ExtExeBtn", 1000 },
        { "SlideShowEdit", 1001 },
        { "SlideShowUpDown", 1001 },
        { "MemoryTrackBar", 1002 },
        { "DelayEdit", 1003 },
        { "DelayUpDown", 1003 },
        { "SetBtn", 1004 },
        { "Label1", 0 },
        { "Label2", 0 },
        { "Label3", 0 },
        { "Label5", 0 },
        { "Label6", 0 },
        { "MemoryLabel", 0 },
        { "GroupBox1", 0 },
        { "OptionForm", 0 },
    };
    for (const auto& [name, id] : table)
        EXPECT_EQ(dialog->helpPopupId(control(name)), id) << name;
    EXPECT_EQ(dialog->helpPopupId(nullptr), 0);
}

TEST_F(OptionHelp, WhatsThisClicksShowThePopupAtTheMouse)
{
    showActive();
    struct Case {
        const char* clicked;
        int expected; // 0: none
    };
    const std::vector<Case> cases = { { "DelayEdit", 1003 }, { "Label5", 0 }, { "GroupBox1", 0 },
        { "MemoryTrackBar", 1002 }, { "MemoryLabel", 0 }, { "SetBtn", 1004 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clicked);
        help->popups.clear();
        QWidget* target = control(c.clicked);
        // Shift+F1, then a click: what the title bar's help button does as well.
        QTest::keyClick(dialog.get(), Qt::Key_F1, Qt::ShiftModifier);
        ASSERT_TRUE(QWhatsThis::inWhatsThisMode());
        const QPoint local(3, 3);
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, local);
        // One click ends the mode even on a control without a pop-up; otherwise the next case's
        // click would be taken as a question too.
        EXPECT_FALSE(QWhatsThis::inWhatsThisMode());
        if (c.expected == 0) {
            EXPECT_TRUE(help->popups.empty());
        } else {
            ASSERT_EQ(help->popups.size(), 1u);
            EXPECT_EQ(help->popups[0].id, c.expected);
            // The point is in screen coordinates and is that of the click, not the control's
            // corner.
            EXPECT_EQ(help->popups[0].at, target->mapToGlobal(local));
        }
    }
}

TEST_F(OptionHelp, F1AsksForTheFocusedControlsPopupAtTheMouse)
{
    showActive();
    const std::vector<std::pair<const char*, int>> table = { { "DelayUpDown", 1003 },
        { "SlideShowUpDown", 1001 }, { "ExtExeEdit", 1000 }, { "MemoryTrackBar", 1002 } };
    for (const auto& [name, id] : table) {
        SCOPED_TRACE(name);
        help->popups.clear();
        control(name)->setFocus();
        // The key goes to whichever widget has the focus and not straight to the named control, so
        // the lookup must work from where the focus really landed.
        QTest::keyClick(dialog->focusWidget(), Qt::Key_F1);
        ASSERT_EQ(help->popups.size(), 1u);
        EXPECT_EQ(help->popups[0].id, id);
        // With F1 there is no click, so the point is the mouse's current position, wherever the
        // focused control lies.
        EXPECT_EQ(help->popups[0].at, QCursor::pos());
    }
}

TEST_F(OptionHelp, TabOrderAndKeysOfTheDialog)
{
    showActive();
    // The list ends with the control it starts with, to check that Tab wraps round from the Set
    // button. The edits of the two up-downs are not stops of their own.
    const std::vector<const char*> order = { "ExtExeEdit", "ExtExeBtn", "MemoryTrackBar", "DelayUpDown",
        "SlideShowUpDown", "SetBtn", "ExtExeEdit" };
    control(order[0])->setFocus();
    for (size_t i = 1; i < order.size(); ++i) {
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(dialog->focusWidget(), control(order[i])) << order[i];
    }
    // Esc does not close it (it has no cancel button); Enter in an edit applies nothing.
    control("ExtExeEdit")->setFocus();
    QTest::keyClick(dialog->focusWidget(), Qt::Key_Escape);
    QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    // Still 0, so neither key has accepted the dialog; visibility alone would not show a result
    // that was already set.
    EXPECT_EQ(dialog->result(), 0);
    // Enter on the focused "設定" applies when it is released, so that the release cannot
    // reach the main window once the dialog is gone.
    control("SetBtn")->setFocus();
    QTest::keyPress(dialog->focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    QTest::keyRelease(dialog->focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), int(QDialog::Accepted));
}

// A press anywhere in the track bar's 25-pixel band beside the thumb pages it towards the
// press by 2 positions, as Page Up and Page Down do; a press on the thumb does not page.
TEST_F(OptionHelp, TheTrackBarPagesByTwoFromAnywhereInItsBand)
{
    showActive();
    QSlider& bar = *dialog->MemoryTrackBar;
    // The points below use y = 1 and y = 23, which are the band's upper and lower edges only at
    // this height.
    ASSERT_EQ(bar.height(), 25);
    struct Case {
        const char* what;
        QPoint at;
        int expected;
    };
    // Three pixels in from the right end, and x = 3 from the left, lie on opposite sides of the
    // thumb when it stands at 50.
    const int right = bar.width() - 3;
    const std::vector<Case> cases = {
        { "above the groove, right of the thumb", { right, 1 }, 52 },
        { "below the groove, left of the thumb", { 3, 23 }, 48 },
        { "on the groove", { right, bar.height() / 2 }, 52 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bar.setValue(50);
        QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, c.at);
        // Released at once, because a slider held down beside its thumb goes on paging; the press
        // must count as one page, from 50 to 52 or 48.
        QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, c.at);
        EXPECT_EQ(bar.value(), c.expected);
    }
    bar.setValue(50);
    bar.setFocus();
    QTest::keyClick(&bar, Qt::Key_PageUp);
    // Only the size of the page is checked here, not which way Page Up moves.
    EXPECT_EQ(std::abs(bar.value() - 50), 2);
}

TEST(ExecutableBrowse, ListsOnlyExecutableFilesAndFolders)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString tool = dir.filePath(QStringLiteral("tool"));
    // Both files get the same content, and only "tool" is made executable afterwards, so the
    // permission is the one thing that can separate them.
    for (const QString& name : { QStringLiteral("tool"), QStringLiteral("notes.txt") }) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
    }
    QFile::setPermissions(tool, QFile::permissions(tool) | QFileDevice::ExeOwner);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));

    QFileDialog dialog;
    auto* model = dialog.findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    // The spy is connected before the dialog is pointed at the folder, so no loaded signal can
    // slip by before the wait below.
    QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
    configureExecutableDialog(dialog, tool);
    // Canonical paths are compared, since the temporary folder may be reached through a symbolic
    // link.
    EXPECT_EQ(QDir(dialog.directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
    EXPECT_EQ(dialog.nameFilters(), QStringList { QStringLiteral("実行ファイル (*)") });
    const QModelIndex root = model->index(dir.path());
    // Three are the two files and "sub", counted in the model beneath the filter. The folder is
    // read in the background, so the count may need more than one signal.
    while (model->rowCount(root) < 3) { // every entry is gathered before the filter is asked
        ASSERT_TRUE(loaded.wait(30000));
    }
    QAbstractProxyModel* shown = dialog.proxyModel();
    ASSERT_NE(shown, nullptr);
    // The dialog shows a filtered model on top of the file system model, and an index of one is
    // not valid in the other, so the folder must be mapped.
    const QModelIndex shownRoot = shown->mapFromSource(root);
    QStringList names;
    for (int row = 0; row < shown->rowCount(shownRoot); ++row)
        names << shown->index(row, 0, shownRoot).data().toString();
    // Sorted because the order in which the dialog lists entries is not what is tested.
    names.sort();
    EXPECT_EQ(names, (QStringList { QStringLiteral("sub"), QStringLiteral("tool") }));

    // A program name alone starts where PATH finds it.
    const QString sh = QStandardPaths::findExecutable(QStringLiteral("sh"));
    ASSERT_FALSE(sh.isEmpty());
    configureExecutableDialog(dialog, QStringLiteral("sh"));
    EXPECT_EQ(dialog.directory().absolutePath(), QFileInfo(sh).absolutePath());
}

} // namespace
