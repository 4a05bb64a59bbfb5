#include "ViewFixture.h"

#include "platform/ErrorGuard.h"
#include "view/StatusTexts.h"

#include <QDir>

namespace {

using ShowCurrentTest = ViewForm;

TEST_F(ShowCurrentTest, WritesCaptionPanelsAndHintFromTheEntry)
{
    // A real folder: the caption carries the full path, the texts come from the listing.
    const QString path = ts.dir.path() + QStringLiteral("/photo.jpg");
    writeJpeg(path, 120, 80);
    form->OpenDialog1->FileName = path;
    form->LoadFolder();
    ASSERT_EQ(form->FEntries.size(), 1u);
    const ImageEntry& e = *form->FEntries[0];

    EXPECT_EQ(form->windowTitle(), QStringLiteral("Vtro - ") + path);
    const QLocale locale = QLocale::system();
    EXPECT_EQ(form->StatusBar1->panelText(3), fileFactsText(e.FileTime, e.FileSize, locale));
    EXPECT_TRUE(form->StatusBar1->panelText(3).endsWith(
        QString::number(kiloBytes(e.FileSize)) + QStringLiteral("kB")));
    EXPECT_EQ(form->StatusBar1->panelText(4), QStringLiteral("120 x 80"));
    const QStringList lines = form->StatusBar1->Hint().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], path);
    EXPECT_EQ(lines[1], timeStampText(e.FileTime, locale));
    EXPECT_EQ(lines[2], QString::number(kiloBytes(e.FileSize)) + QStringLiteral("kB"));
    EXPECT_EQ(lines[3], QStringLiteral("120 x 80"));
    EXPECT_FALSE(form->StatusBar1->Hint().contains(QLatin1Char('\r')));
}

TEST_F(ShowCurrentTest, PictureSharesTheCachedPixelsAndOutlivesTheirRelease)
{
    listPictures({ { 640, 480 }, { 320, 240 } });
    const QImage& cached = *form->FEntries[0]->Bitmap;
    EXPECT_EQ(form->Image1->Picture().constBits(), cached.constBits());
    EXPECT_EQ(form->Image1->Picture().cacheKey(), cached.cacheKey());

    form->FEntries[0]->Bitmap.reset(); // the read-ahead releases the entry
    EXPECT_EQ(form->Image1->Picture().size(), QSize(640, 480));
    EXPECT_EQ(form->Image1->Picture().pixelColor(10, 10), QColor(200, 100, 50));
}

TEST_F(ShowCurrentTest, EmptyDecodeShowsNothingButWritesTheTexts)
{
    listPictures({ { 0, 0 } });
    EXPECT_TRUE(form->Image1->Picture().isNull());
    EXPECT_TRUE(form->Image1->drawnRect().isEmpty());
    EXPECT_EQ(form->StatusBar1->panelText(4), QStringLiteral("0 x 0"));
}

TEST_F(ShowCurrentTest, DisplayRuleFollowsTheCheckedModeAndFullScreenWins)
{
    listPictures({ { 4000, 3000 } });
    struct Case {
        void (TMainForm::*command)(QObject*);
        bool stretch;
        TAlign align;
    };
    const Case cases[] = {
        { &TMainForm::Pop_FitToWindowClick, true, alClient }, { &TMainForm::Pop_NoFitClick, false, alNone },
        { &TMainForm::Pop_FitToWindowOnlyBigClick, true, alClient }, // larger than the panel
    };
    for (const Case& c : cases) {
        (form.get()->*c.command)(form.get());
        // Put the other state in place, then show: ShowCurrent applies the mode anew.
        form->Image1->setStretch(!c.stretch);
        form->Image1->setProportional(!c.stretch);
        form->Image1->setAlign(c.align == alClient ? alNone : alClient);
        form->ShowCurrent();
        EXPECT_EQ(form->Image1->Stretch(), c.stretch);
        EXPECT_EQ(form->Image1->Proportional(), c.stretch);
        EXPECT_EQ(form->Image1->Align(), c.align);
    }

    // Desktop mode in full screen: the window is not re-sized; the picture is judged
    // against the screen.
    form->Pop_FitToDesktopClick(form.get());
    form->EnterFullScreen();
    const QRect bounds = form->frameGeometry();
    listPictures({ { 300, 200 } });
    EXPECT_EQ(form->frameGeometry(), bounds);
    EXPECT_FALSE(form->Image1->Stretch());
    EXPECT_EQ(form->Image1->Align(), alClient); // small: actual size, centred in the screen
    const QSize area = form->Image1->size();
    EXPECT_EQ(area, form->ScrollBox1->viewport()->size());
    EXPECT_EQ(
        form->Image1->drawnRect(), QRect((area.width() - 300) / 2, (area.height() - 200) / 2, 300, 200));
}

// After an opening whose chosen file is not in the listing, the current entry was never
// decoded: leaving full screen shows nothing of it (no "0 x 0", no black picture), and the
// external application is not started on it.
TEST_F(ShowCurrentTest, AnEntryNeverDecodedIsNeitherShownNorLaunched)
{
    const QString shown = ts.dir.path() + QStringLiteral("/a.jpg");
    writeJpeg(shown, 40, 30);
    form->OpenDialog1->FileName = shown;
    form->LoadFolder();
    form->EnterFullScreen();

    form->OpenDialog1->FileName = ts.dir.path() + QStringLiteral("/missing.jpg");
    guarded([&] { form->LoadFolder(); });
    ASSERT_EQ(errors.messages.size(), 1);
    ASSERT_FALSE(form->isCached(form->FCurrent));

    form->LeaveFullScreen();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Vtro - ") + shown);
    EXPECT_EQ(form->StatusBar1->panelText(4), QStringLiteral("40 x 30"));
    EXPECT_EQ(form->Image1->Picture().size(), QSize(40, 30));
    guarded([&] { form->Pop_ExecClick(form.get()); });
    EXPECT_TRUE(ts.shell->opened.isEmpty());
    EXPECT_TRUE(ts.shell->started.isEmpty());
}

// A step onto the entry the loader decodes waits for it, and handlers run inside that wait
// may show the current entry (here leaving full screen, as Esc, Enter or a double click do).
// The loader's JPEG way writes that entry on its own thread: nothing may read it until the
// loader is done (a thread checker sees the race), and the waiting step then shows it.
TEST_F(ShowCurrentTest, LeavingFullScreenDuringAWaitForTheLoaderShowsItsEntryOnlyAfterwards)
{
    const QString folder = ts.dir.path();
    writeJpeg(folder + QStringLiteral("/0.jpg"), 40, 30);
    writeJpeg(folder + QStringLiteral("/1.jpg"), 2400, 1600);
    form->OpenDialog1->FileName = folder + QStringLiteral("/0.jpg");
    form->LoadFolder();
    form->EnterFullScreen();

    ts.clock->now = form->FLastNavTick + quint32(form->FTimeDelay);
    bool done = true;
    form->ApplicationEvents1Idle(form.get(), done);
    ASSERT_TRUE(form->loaderHolds(1));

    bool ranInWait = false;
    bool loaderHeld = false;
    QString titleInWait;
    QMetaObject::invokeMethod(
        form.get(),
        [&] {
            ranInWait = true;
            loaderHeld = form->loaderHolds(1);
            form->LeaveFullScreen();
            titleInWait = form->windowTitle();
        },
        Qt::QueuedConnection);
    bool handled = false;
    guarded([&] { form->ScrollBox1MouseWheelDown(form->ScrollBox1, Qt::NoModifier, QPoint(), handled); });

    ASSERT_TRUE(ranInWait);
    if (loaderHeld) {
        EXPECT_FALSE(titleInWait.endsWith(QStringLiteral("/1.jpg"))) << "shown while the loader held it";
    }
    EXPECT_FALSE(form->FFullScreen);
    EXPECT_EQ(form->FCurrent, 1);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Vtro - ") + folder + QStringLiteral("/1.jpg"));
    EXPECT_EQ(form->StatusBar1->panelText(4), QStringLiteral("2400 x 1600"));
    EXPECT_EQ(form->Image1->Picture().size(), QSize(2400, 1600));
    EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join(QLatin1Char('\n')).toStdString();
}

} // namespace
