// The main window as construction leaves it, and the command table behind both menus.

#include "app/MainUnit.h"

#include "TestSupport.h"

#include "app/Commands.h"
#include "codecs/PictureFormats.h"
#include "platform/FileNames.h"
#include "platform/PathRules.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace {

// Builds the window with CreateForm over the fakes of TestServices, triggers its menu actions and
// reads the results from its public members or from what the fakes recorded. Dialogs are replaced
// by callbacks in the services, which have to be set before CreateForm receives them. ItemRow is
// one expected menu line, which expectItems compares by position, so a moved item fails just as a
// renamed one does. The captions are expected in Japanese, the language that the fixture of the
// language tests installs again after each of its tests.
struct ItemRow {
    const char* name;
    const char* caption; // "-": a separator
};

// The items of a menu, in order, against the expected rows.
void expectItems(const QMenu* menu, const std::vector<ItemRow>& rows)
{
    const QList<QAction*> actions = menu->actions();
    // Fatal, because the loop indexes the actions by the rows' count. It leaves only this helper:
    // the calling test goes on with its next menu.
    ASSERT_EQ(actions.size(), qsizetype(rows.size())) << menu->objectName().toStdString();
    for (size_t i = 0; i < rows.size(); ++i) {
        const QAction* action = actions[qsizetype(i)];
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(action->objectName(), QString::fromUtf8(rows[i].name));
        if (std::strcmp(rows[i].caption, "-") == 0) {
            EXPECT_TRUE(action->isSeparator());
        } else {
            EXPECT_FALSE(action->isSeparator());
            EXPECT_EQ(action->text(), QString::fromUtf8(rows[i].caption));
        }
        // The part of a caption after the tab, as in "拡大(&I)\t+", only shows the key beside the
        // item; it gives the action no shortcut.
        EXPECT_TRUE(action->shortcut().isEmpty()) << "the keys are the window's own";
    }
}

} // namespace

TEST(MainWindow, BothMenusHoldEveryItemInOrder)
{
    // Declared before the window, here and in the tests below, so that the window is destroyed
    // first and the temporary folder outlives it.
    TestServices ts;
    auto form = CreateForm(ts.services);
    expectItems(form->PopupMenu1,
        {
            { "Pop_Open", "開く(&O)" },
            { "Pop_Close", "終了(&X)" },
            { "N3", "-" },
            { "Pop_FitToWindow", "画像をウィンドウに合わせる(&W)" },
            { "Pop_FitToWindowOnlyBig", "大きい画像だけウィンドウに合わせる(&B)" },
            { "Pop_NoFit", "そのままのサイズで表示(&A)" },
            { "Pop_FitToDesktop", "大きい画像だけデスクトップに合わせて表示(&D)" },
            { "N10", "-" },
            { "Pop_ShowMenu", "メニューの非表示(&M)" },
            { "Pop_Exec", "設定したソフトで開く(&E)" },
            { "Pop_FullScreen", "フルスクリーン表示(&F)" },
            { "Pop_SlideShow", "スライドショー(&S)" },
            { "N2", "-" },
            { "Pop_Option", "設定(&O)" },
            { "N5", "-" },
            { "Pop_Help", "ヘルプ(&H)" },
            // The view tools after the designed items, each with its key.
            { "N20", "-" },
            { "Pop_ZoomIn", "拡大(&I)\t+" },
            { "Pop_ZoomOut", "縮小(&U)\t-" },
            { "Pop_EndZoom", "拡大・縮小をやめる(&Z)\t0" },
            { "Pop_TurnRight", "右に 90 度回転(&R)\tR" },
            { "Pop_TurnLeft", "左に 90 度回転(&L)\tL" },
            { "Pop_Trash", "ごみ箱に移す(&T)\tDelete" },
            { "Pop_PutBack", "ごみ箱から元に戻す(&P)\tU" },
            { "Pop_Copy", "コピー(&C)\tC" },
        });

    const QList<QAction*> menus = form->MainMenu1->actions();
    // Guards the fixed indexes 0 to 2 used from here on.
    ASSERT_EQ(menus.size(), 3);
    const ItemRow tops[]
        = { { "Menu_File", "ファイル(&F)" }, { "Menu_View", "表示(&V)" }, { "Menu_Help", "ヘルプ(&H)" } };
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(menus[i]->menu(), nullptr);
        // The name belongs to the QMenu and the caption to the action that opens it, so the two
        // are read from different objects.
        EXPECT_EQ(menus[i]->menu()->objectName(), QString::fromUtf8(tops[i].name));
        EXPECT_EQ(menus[i]->text(), QString::fromUtf8(tops[i].caption));
    }
    expectItems(menus[0]->menu(),
        {
            { "Menu_Open", "開く(&O)" },
            { "Menu_Close", "終了(&X)" },
            { "N11", "-" },
            { "E1", "設定したソフトで開く(&E)" },
        });
    // The twins are not exact copies, so each menu has a list of its own: the options item ends in
    // "..." here and not in the pop-up, and the slide show has no item in the menu bar.
    expectItems(menus[1]->menu(),
        {
            { "Menu_Option", "設定(&O)..." },
            { "N4", "-" },
            { "Menu_FitToWindow", "画像をウィンドウに合わせる(&W)" },
            { "Menu_FitToWindowOnlyBig", "大きい画像だけウィンドウに合わせる(&B)" },
            { "Menu_NoFit", "そのままのサイズで表示(&A)" },
            { "Menu_FitToDesktop", "大きい画像だけデスクトップに合わせて表示(&D)" },
            { "N6", "-" },
            { "Menu_ShowMenu", "メニューの非表示(&M)" },
            { "N1", "-" },
            { "Menu_FullScreen", "フルスクリーン表示(&F)" },
            { "N21", "-" },
            { "Menu_ZoomIn", "拡大(&I)\t+" },
            { "Menu_ZoomOut", "縮小(&U)\t-" },
            { "Menu_EndZoom", "拡大・縮小をやめる(&Z)\t0" },
            { "Menu_TurnRight", "右に 90 度回転(&R)\tR" },
            { "Menu_TurnLeft", "左に 90 度回転(&L)\tL" },
            { "Menu_Trash", "ごみ箱に移す(&T)\tDelete" },
            { "Menu_PutBack", "ごみ箱から元に戻す(&P)\tU" },
            { "Menu_Copy", "コピー(&C)\tC" },
        });
    expectItems(menus[2]->menu(),
        {
            { "Vantiro1", "Vantiro ヘルプ(&C)" },
            { "VtroA1", "Vantiroについて(&A)..." },
        });
}

// Before the first image: only the fit code of the settings checked, in both menus; only the
// slide show disabled; the six panels with the memory text alone; the Open dialog's filter.
TEST(MainWindow, StartsWithTheDesignedStates)
{
    TestServices ts;
    auto form = CreateForm(ts.services);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Vtro"));

    const QList<QAction*> fitItems = { form->Pop_FitToWindow, form->Pop_FitToWindowOnlyBig, form->Pop_NoFit,
        form->Pop_FitToDesktop, form->Menu_FitToWindow, form->Menu_FitToWindowOnlyBig, form->Menu_NoFit,
        form->Menu_FitToDesktop };
    QList<QAction*> items = form->PopupMenu1->actions();
    // The menu bar's own actions only open menus; the commands are one level down.
    for (QAction* menu : form->MainMenu1->actions())
        items += menu->menu()->actions();
    for (QAction* item : items) {
        SCOPED_TRACE(item->objectName().toStdString());
        const bool fit = fitItems.contains(item);
        // The separators are in the list as well and have to pass the same three checks: not
        // checkable, not checked, enabled.
        EXPECT_EQ(item->isCheckable(), fit) << "only the fit commands carry a check mark";
        // Fitting to the desktop is the setting a new window starts with, and both of its twins
        // have to show it.
        EXPECT_EQ(item->isChecked(), item == form->Pop_FitToDesktop || item == form->Menu_FitToDesktop);
        // The trash, put-back and copy items too are expected to be enabled while no picture is
        // loaded.
        EXPECT_EQ(item->isEnabled(), item != form->Pop_SlideShow);
    }
    // The slide show cannot start before a folder is listed.
    form->Pop_SlideShow->trigger();
    // trigger() on a disabled QAction emits nothing, so the command's handler is not reached and
    // the timer stays off.
    EXPECT_FALSE(form->Timer1->Enabled());

    struct Panel {
        int width;
        TStatusPanelStyle style;
    };
    // Seven rows, one for each panel by index; the two drawn by their owner are 1 and 2.
    const Panel panels[] = { { 160, psText }, { 100, psOwnerDraw }, { 150, psOwnerDraw }, { 180, psText },
        { 250, psText }, { 50, psText }, { 100, psText } };
    // The designed six, then the place panel of our own.
    ASSERT_EQ(form->StatusBar1->Panels.size(), 7);
    // The designed widths are the smallest: a panel grows where its longest text needs more
    // in the fonts of this system.
    for (int i = 0; i < 7; ++i) {
        EXPECT_GE(form->StatusBar1->Panels[i].Width, panels[i].width) << i;
        EXPECT_EQ(form->StatusBar1->Panels[i].Style, panels[i].style) << i;
    }
    EXPECT_EQ(form->StatusBar1->height(), 19);
    // Only the start is compared, so the way the figure is written may change without failing
    // here.
    EXPECT_TRUE(form->StatusBar1->panelText(0).startsWith(QStringLiteral("FreeMem=")))
        << form->StatusBar1->panelText(0).toStdString();
    // Starts at 3: panel 0 has just been checked, and 1 and 2 are owner-drawn, so their text is
    // not looked at.
    for (int i = 3; i < 7; ++i)
        EXPECT_TRUE(form->StatusBar1->panelText(i).isEmpty()) << i;

    EXPECT_EQ(form->OpenDialog1->Filter,
        QStringLiteral("画像ファイル (*.jpg;*.jpeg;*.jpe;*.jfif;*.bmp)|*.jpg;*.jpeg;*.jpe;*.jfif;*.bmp|"
                       "JPEG ファイル (*.jpg;*.jpeg;*.jpe;*.jfif)|*.jpg;*.jpeg;*.jpe;*.jfif|"
                       "ビットマップ  ファイル (*.bmp)|*.bmp|すべてのファイル (*.*)|*.*"));
    EXPECT_EQ(form->OpenDialog1->FilterIndex, 1);
    // This empty name is also what the dialog is first started with, as the test of Open below
    // records.
    EXPECT_TRUE(form->OpenDialog1->FileName.isEmpty());
}

// MainForm names the window already while it is being built.
TEST(MainWindow, TheGlobalReferenceIsSetBeforeConstruction)
{
    // Uses a metrics query as a probe into construction: the window asks for the frame height
    // while it is being built, and the override notes what MainForm holds at that moment.
    class Metrics : public FakeMetrics {
    public:
        // Stays null if construction never asks for the frame height, and the comparison with the
        // window then fails instead of passing unnoticed. With several calls the last one counts.
        TMainForm* seen = nullptr;
        int frameY() override
        {
            seen = MainForm;
            return FakeMetrics::frameY();
        }
    };
    TestServices ts;
    auto metrics = std::make_shared<Metrics>();
    ts.services.metrics = metrics;
    // Clears whatever an earlier test may have left, so that the value seen can only come from
    // this construction.
    MainForm = nullptr;
    auto form = CreateForm(ts.services);
    EXPECT_EQ(metrics->seen, form.get());
    EXPECT_EQ(MainForm, form.get());
    // Destroying the window has to clear the global as well, or it would go on pointing at a
    // deleted form.
    form.reset();
    EXPECT_EQ(MainForm, nullptr);
}

// Every item of either menu runs the command the table gives it: the pop-up item and its
// menu-bar twin have the same effect.
TEST(MainWindow, EachItemRunsItsCommand)
{
    struct Command {
        const char* what;
        // Pointers to members rather than actions, because the table is built once while each item
        // runs in a window that does not exist yet.
        QList<QAction * TMainForm::*> items;
        std::function<void(TMainForm&)> prepare; // may be null
        std::function<bool(TMainForm&)> done;
    };
    TestServices ts;
    int openDialogs = 0;
    QStringList modals;
    // Answers as a cancelled dialog, so the command ends after the call has been counted and
    // nothing waits for a user.
    ts.services.runOpenDialog = [&](QString&) {
        ++openDialogs;
        return false;
    };
    // Notes which dialog was asked for and returns 0 (QDialog::Rejected) without running it.
    ts.services.runModal = [&](QDialog& dialog) {
        modals << dialog.objectName();
        return 0;
    };
    const QString image = ts.dir.filePath(QStringLiteral("a.jpg"));
    // The command's two items checked, and no other fit item.
    auto checkedFit = [](TMainForm& f, QAction* pop, QAction* menu) {
        // Counting all eight items is what rules out a leftover: the two given must be checked and
        // the total must be 2, so a third check mark fails.
        int checked = 0;
        for (QAction* a : { f.Pop_FitToWindow, f.Pop_FitToWindowOnlyBig, f.Pop_NoFit, f.Pop_FitToDesktop,
                 f.Menu_FitToWindow, f.Menu_FitToWindowOnlyBig, f.Menu_NoFit, f.Menu_FitToDesktop })
            checked += a->isChecked() ? 1 : 0;
        return pop->isChecked() && menu->isChecked() && checked == 2;
    };
    // Where a new window would hide the effect, prepare changes it first. Fitting to the desktop
    // is already checked at the start, so that row begins from actual size; the exit row shows the
    // window, so that its being hidden proves something; the slide show row enables its item,
    // which is disabled until a folder is listed.
    const std::vector<Command> commands = {
        { "open", { &TMainForm::Pop_Open, &TMainForm::Menu_Open }, nullptr,
            [&](TMainForm&) { return openDialogs == 1; } },
        { "exit", { &TMainForm::Pop_Close, &TMainForm::Menu_Close }, [](TMainForm& f) { f.show(); },
            [](TMainForm& f) { return !f.isVisible(); } },
        { "fit to window", { &TMainForm::Pop_FitToWindow, &TMainForm::Menu_FitToWindow }, nullptr,
            [&](TMainForm& f) { return checkedFit(f, f.Pop_FitToWindow, f.Menu_FitToWindow); } },
        { "fit large pictures to window",
            { &TMainForm::Pop_FitToWindowOnlyBig, &TMainForm::Menu_FitToWindowOnlyBig }, nullptr,
            [&](TMainForm& f) {
                return checkedFit(f, f.Pop_FitToWindowOnlyBig, f.Menu_FitToWindowOnlyBig);
            } },
        { "actual size", { &TMainForm::Pop_NoFit, &TMainForm::Menu_NoFit }, nullptr,
            [&](TMainForm& f) { return checkedFit(f, f.Pop_NoFit, f.Menu_NoFit); } },
        { "fit large pictures to the desktop",
            { &TMainForm::Pop_FitToDesktop, &TMainForm::Menu_FitToDesktop },
            [](TMainForm& f) { f.Pop_NoFitClick(&f); },
            [&](TMainForm& f) { return checkedFit(f, f.Pop_FitToDesktop, f.Menu_FitToDesktop); } },
        { "hide the menu bar", { &TMainForm::Pop_ShowMenu, &TMainForm::Menu_ShowMenu }, nullptr,
            [](TMainForm& f) { return f.Pop_ShowMenu->text() == Caption::ShowMenu(); } },
        { "open with the configured application", { &TMainForm::Pop_Exec, &TMainForm::E1 },
            [&](TMainForm& f) {
                // An entry made by hand stands in for opening a folder. The file itself is never
                // written: the fake shell only records the path it is given, and that is what the
                // row compares.
                auto entry = std::make_unique<ImageEntry>();
                entry->FileName = image;
                entry->Bitmap = std::make_unique<QImage>(); // shown: only a shown entry launches
                f.FEntries.push_back(std::move(entry));
            },
            [&](TMainForm&) { return ts.shell->opened == QStringList { image }; } },
        { "full screen", { &TMainForm::Pop_FullScreen, &TMainForm::Menu_FullScreen }, nullptr,
            [](TMainForm& f) { return f.FFullScreen; } },
        { "slide show", { &TMainForm::Pop_SlideShow },
            [](TMainForm& f) { f.Pop_SlideShow->setEnabled(true); },
            [](TMainForm& f) { return f.Timer1->Enabled(); } },
        { "options", { &TMainForm::Pop_Option, &TMainForm::Menu_Option }, nullptr,
            [&](TMainForm&) { return modals == QStringList { QStringLiteral("OptionForm") }; } },
        { "help", { &TMainForm::Pop_Help, &TMainForm::Vantiro1 }, nullptr,
            [&](TMainForm&) { return ts.help->calls.contains(QStringLiteral("toc:top.html")); } },
        { "about", { &TMainForm::VtroA1 }, nullptr,
            [&](TMainForm&) { return modals == QStringList { QStringLiteral("AboutBox") }; } },
    };
    for (const Command& command : commands) {
        for (QAction* TMainForm::*item : command.items) {
            // A new window for each item, so that the effect cannot come from the twin before it.
            // The menu bar item shows why: a second trigger in the same window would show the bar
            // again.
            auto form = CreateForm(ts.services);
            SCOPED_TRACE(
                std::string(command.what) + " from " + (form.get()->*item)->objectName().toStdString());
            // The records outlive the window, and the rows compare them exactly: with the first
            // twin's call still counted, openDialogs would be 2 for the second and its check would
            // fail.
            openDialogs = 0;
            modals.clear();
            ts.shell->opened.clear();
            ts.help->calls.clear();
            // Calling an empty std::function throws, so the rows that give nullptr are skipped
            // here.
            if (command.prepare)
                command.prepare(*form);
            // Created after prepare, so that it collects only the errors of the command itself.
            ErrorRecorder errors;
            (form.get()->*item)->trigger();
            EXPECT_TRUE(command.done(*form));
            EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join(QLatin1Char('\n')).toStdString();
            // The slide show row leaves the timer running; it is stopped before the window goes at
            // the end of this pass.
            form->Timer1->setEnabled(false);
        }
    }
}

// Open: the dialog starts from the last path opened; a confirmed file lists its folder, a
// cancel changes nothing.
TEST(MainWindow, OpenListsTheChosenFilesFolderAndCancelChangesNothing)
{
    TestServices ts;
    // A folder of its own, so that the listing holds just the two pictures and nothing else from
    // the services' temporary folder, such as the settings file.
    const QString folder = ts.dir.filePath(QStringLiteral("photos"));
    ASSERT_TRUE(QDir().mkpath(folder));
    writeBmp(folder + QStringLiteral("/a.bmp"), 8, 6);
    writeBmp(folder + QStringLiteral("/b.bmp"), 8, 6);
    QString answer;
    QStringList starts;
    // The reference works both ways: it comes in with the name the dialog starts from, which is
    // recorded, and goes out with the choice. An empty answer plays the cancel and leaves the name
    // as it was.
    ts.services.runOpenDialog = [&](QString& fileName) {
        starts << fileName;
        if (answer.isEmpty())
            return false;
        fileName = answer;
        return true;
    };
    auto form = CreateForm(ts.services);

    // The second file is chosen on purpose: a window that merely went to the first entry of the
    // folder would fail the check of FCurrent.
    answer = folder + QStringLiteral("/b.bmp");
    form->Pop_Open->trigger();
    ASSERT_EQ(form->FEntries.size(), 2u);
    EXPECT_EQ(form->FEntries[size_t(form->FCurrent)]->FileName, answer);
    EXPECT_EQ(form->OpenDialog1->FileName, answer);
    EXPECT_TRUE(form->Pop_SlideShow->isEnabled());
    const QString caption = form->windowTitle();

    // From here on the dialog cancels. As answer no longer holds the path, the checks below spell
    // it out again.
    answer.clear();
    form->Menu_Open->trigger();
    // One start for each trigger: nothing had been opened before the first, and the second begins
    // at the file the first one chose.
    EXPECT_EQ(starts, (QStringList { QString(), folder + QStringLiteral("/b.bmp") }));
    EXPECT_EQ(form->FEntries.size(), 2u);
    EXPECT_EQ(form->FEntries[size_t(form->FCurrent)]->FileName, folder + QStringLiteral("/b.bmp"));
    EXPECT_EQ(form->OpenDialog1->FileName, folder + QStringLiteral("/b.bmp"));
    EXPECT_EQ(form->windowTitle(), caption);
}

// A file on the command line that fails to open is reported, naming it, and the window still
// takes dropped files and passes the scroll box's events through its hook. A file that is not
// a picture the viewer opens (a .png from a file manager) opens nothing and is reported like a hand-off of
// it, whatever bytes its name is made of; a name that does not exist is not.
TEST(MainWindow, ABadFileOnTheCommandLineLeavesDropsAndTheMouseHookWorking)
{
    struct Case {
        const char* what;
        const char* file; // the name's bytes; null: no argument
        QByteArray bytes; // empty: a good BMP; "-": no file at all
        bool error;
    };
    // An error is expected for a file that exists and cannot be shown, not for a missing one:
    // "photo.pcx" has bytes and gives a box, while "missing.png" is never written and gives none.
    const Case cases[] = {
        { "no argument", nullptr, {}, false },
        { "a good picture", "good.bmp", {}, false },
        { "a broken picture", "broken.jpg", QByteArray("not a picture at all"), true },
        // (A format the viewer reads but has off gets the box that turns it on instead.)
        { "a picture of another extension", "photo.pcx", QByteArray("\n\x05\x01"), true },
        // "写真.pcx" in Shift_JIS, as an archive from another system unpacks it.
        { "the same with a name that is not UTF-8", "\x8e\xca\x90\x5e.pcx", QByteArray("\n\x05\x01"), true },
        { "a name that does not exist", "missing.png", QByteArray("-"), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestServices ts;
        QStringList arguments;
        QString path;
        // The temporary folder's own clean-up goes by QString names and would leave a name
        // that is not UTF-8.
        std::unique_ptr<QByteArray, void (*)(QByteArray*)> removeAtEnd(nullptr, [](QByteArray* name) {
            ::unlink(name->constData());
            delete name;
        });
        if (c.file) {
            // The path is put together as bytes, since one of the names is not valid UTF-8;
            // fileNameFromBytes then gives the QString form that the command line takes.
            const QByteArray name = fileNameToBytes(ts.dir.path()) + '/' + c.file;
            path = fileNameFromBytes(name);
            if (c.bytes.isEmpty()) {
                writeBmp(path, 8, 6);
            } else if (c.bytes != "-") {
                // Opened by its bytes, so that the name reaches the file system exactly as the
                // table has it.
                std::FILE* f = std::fopen(name.constData(), "wb");
                ASSERT_TRUE(f);
                // Set only once the file exists. Being declared after ts, it runs before the
                // temporary folder is removed, which then no longer holds the name.
                removeAtEnd.reset(new QByteArray(name));
                std::fwrite(c.bytes.constData(), 1, size_t(c.bytes.size()), f);
                // Closed before the window is built, so that the buffered bytes are in the file
                // when it is read.
                std::fclose(f);
            }
            arguments << path;
        }
        // Has to exist before the window: the file on the command line is opened, and its error
        // shown, while CreateForm runs.
        ErrorRecorder errors;
        auto form = CreateForm(ts.with(arguments));
        if (c.error) {
            // Exactly one box, so a failure reported twice is caught too. Fatal, because
            // messages[0] is read next.
            ASSERT_EQ(errors.messages.size(), 1);
            EXPECT_TRUE(errors.messages[0].contains(shownFileName(path))) << errors.messages[0].toStdString();
            // True for the two .pcx rows. "broken.jpg" has an extension the viewer opens, so for
            // it neither the list of formats nor an empty FEntries is asked.
            if (!isImagePath(path)) {
                // The hand-off's message for such a file: it names the files the viewer opens.
                EXPECT_TRUE(errors.messages[0].contains(QStringLiteral(".jpg")))
                    << errors.messages[0].toStdString();
                EXPECT_TRUE(form->FEntries.empty()) << "nothing is opened";
            }
        } else {
            EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join(QLatin1Char('\n')).toStdString();
        }
        // Checked for all the rows, with or without an error: a failed file must not cut the
        // window's set-up short.
        EXPECT_TRUE(form->acceptDrops());
        EXPECT_TRUE(bool(form->FOldScrollBoxWndProc));
    }
}

// Each change of the display state keeps the rest of it, and the twin items of both menus
// show the same state after every step.
TEST(MainWindow, EachStateChangeKeepsTheOthersInBothMenus)
{
    TestServices ts;
    const QString image = ts.dir.filePath(QStringLiteral("a.bmp"));
    writeBmp(image, 8, 6);
    auto form = CreateForm(ts.services);
    struct Step {
        const char* what;
        std::function<void(TMainForm&)> run;
        QAction* TMainForm::*checkedPop;
        QAction* TMainForm::*checkedMenu;
        QString showMenuCaption;
        QString fullScreenCaption;
        bool slideShow;
    };
    const QString designedFullScreen = QStringLiteral("フルスクリーン表示(&F)");
    // The steps run in this order on one window, so each row expects what the earlier ones left
    // behind. The check on actual size, for example, lasts through the hidden menu bar, the opened
    // file and full screen until the fifth step moves it. The menu caption names what a click
    // would do next, so ShowMenu() stands for a hidden bar.
    const std::vector<Step> steps = {
        { "actual size", [](TMainForm& f) { f.Pop_NoFit->trigger(); }, &TMainForm::Pop_NoFit,
            &TMainForm::Menu_NoFit, Caption::HideMenu(), designedFullScreen, false },
        { "menu bar hidden", [](TMainForm& f) { f.Menu_ShowMenu->trigger(); }, &TMainForm::Pop_NoFit,
            &TMainForm::Menu_NoFit, Caption::ShowMenu(), designedFullScreen, false },
        { "a file opened",
            [&](TMainForm& f) {
                // Sets the name and loads directly, without the dialog, which has a test of its
                // own above.
                f.OpenDialog1->FileName = image;
                f.LoadFolder();
            },
            &TMainForm::Pop_NoFit, &TMainForm::Menu_NoFit, Caption::ShowMenu(), designedFullScreen, true },
        { "full screen on", [](TMainForm& f) { f.Menu_FullScreen->trigger(); }, &TMainForm::Pop_NoFit,
            &TMainForm::Menu_NoFit, Caption::ShowMenu(), Caption::FullScreenOn(), true },
        { "large pictures fitted", [](TMainForm& f) { f.Menu_FitToWindowOnlyBig->trigger(); },
            &TMainForm::Pop_FitToWindowOnlyBig, &TMainForm::Menu_FitToWindowOnlyBig, Caption::ShowMenu(),
            Caption::FullScreenOn(), true },
        { "menu bar shown", [](TMainForm& f) { f.Pop_ShowMenu->trigger(); },
            &TMainForm::Pop_FitToWindowOnlyBig, &TMainForm::Menu_FitToWindowOnlyBig, Caption::HideMenu(),
            Caption::FullScreenOn(), true },
        { "full screen off", [](TMainForm& f) { f.Pop_FullScreen->trigger(); },
            &TMainForm::Pop_FitToWindowOnlyBig, &TMainForm::Menu_FitToWindowOnlyBig, Caption::HideMenu(),
            Caption::FullScreenOff(), true },
    };
    const QList<QAction* TMainForm::*> fitItems
        = { &TMainForm::Pop_FitToWindow, &TMainForm::Pop_FitToWindowOnlyBig, &TMainForm::Pop_NoFit,
              &TMainForm::Pop_FitToDesktop, &TMainForm::Menu_FitToWindow, &TMainForm::Menu_FitToWindowOnlyBig,
              &TMainForm::Menu_NoFit, &TMainForm::Menu_FitToDesktop };
    // Outside the loop, so that it gathers the errors of the whole sequence for the single check
    // at the end.
    ErrorRecorder errors;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.run(*form);
        for (QAction* TMainForm::*item : fitItems) {
            // Both directions at once: the step's pair has to be checked and the other six items
            // must not be.
            EXPECT_EQ((form.get()->*item)->isChecked(), item == step.checkedPop || item == step.checkedMenu)
                << (form.get()->*item)->objectName().toStdString();
        }
        EXPECT_EQ(form->Pop_ShowMenu->text(), step.showMenuCaption);
        EXPECT_EQ(form->Menu_ShowMenu->text(), step.showMenuCaption);
        EXPECT_EQ(form->Pop_FullScreen->text(), step.fullScreenCaption);
        // The exception among the twins: full screen changes the caption of the pop-up item alone,
        // and the menu-bar item keeps its first text throughout.
        EXPECT_EQ(form->Menu_FullScreen->text(), designedFullScreen);
        EXPECT_EQ(form->Pop_SlideShow->isEnabled(), step.slideShow);
    }
    EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join(QLatin1Char('\n')).toStdString();
}
