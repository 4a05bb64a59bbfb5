#include "ViewFixture.h"

namespace {

using FitModesTest = ViewForm;

QList<QAction*> fitItems(TMainForm& f)
{
    return { f.Menu_FitToWindow, f.Pop_FitToWindow, f.Menu_NoFit, f.Pop_NoFit, f.Menu_FitToDesktop,
        f.Pop_FitToDesktop, f.Menu_FitToWindowOnlyBig, f.Pop_FitToWindowOnlyBig };
}

QList<bool> checks(TMainForm& f)
{
    QList<bool> out;
    for (QAction* a : fitItems(f))
        out << a->isChecked();
    return out;
}

TEST(FitModes, WithoutSettingsTheDesktopModeIsCheckedInBothMenus)
{
    TestServices ts;
    auto form = CreateForm(ts.services);
    EXPECT_EQ(checks(*form), (QList<bool> { false, false, false, false, true, true, false, false }));
}

TEST_F(FitModesTest, EachCommandChecksItsPairOnly)
{
    const struct {
        void (TMainForm::*command)(QObject*);
        int pair; // index of the pair in the order the marks are set
    } cases[] = {
        { &TMainForm::Pop_FitToWindowClick, 0 },
        { &TMainForm::Pop_NoFitClick, 1 },
        { &TMainForm::Pop_FitToDesktopClick, 2 },
        { &TMainForm::Pop_FitToWindowOnlyBigClick, 3 },
        { &TMainForm::Pop_FitToWindowClick, 0 },
    };
    for (const auto& c : cases) {
        (form.get()->*c.command)(form.get());
        QList<bool> expected(8, false);
        expected[2 * c.pair] = expected[2 * c.pair + 1] = true;
        EXPECT_EQ(checks(*form), expected) << c.pair;
    }
}

TEST_F(FitModesTest, WithNoFolderOnlyTheStretchSettingsChange)
{
    const QRect bounds = form->geometry();
    form->Pop_NoFitClick(form.get());
    EXPECT_FALSE(form->Image1->Stretch());
    EXPECT_EQ(form->Image1->Align(), alNone);
    form->Pop_FitToWindowClick(form.get());
    EXPECT_TRUE(form->Image1->Stretch());
    EXPECT_EQ(form->Image1->Align(), alClient);
    form->Pop_FitToWindowOnlyBigClick(form.get()); // nothing to judge: unchanged
    EXPECT_TRUE(form->Image1->Stretch());
    form->Pop_FitToDesktopClick(form.get());
    EXPECT_EQ(form->geometry(), bounds);
}

TEST_F(FitModesTest, FitIfLargerJudgesAgainstThePanel)
{
    form->Pop_FitToWindowOnlyBigClick(form.get());
    const QSize panel = form->Panel1->size();
    const struct {
        QSize picture;
        bool stretched;
    } cases[] = {
        { panel, false }, // as large as the panel fits
        { panel + QSize(1, 0), true },
        { panel + QSize(0, 1), true },
        { QSize(10, 10), false },
        { QSize(0, 0), false },
    };
    for (const auto& c : cases) {
        listPictures({ c.picture });
        EXPECT_EQ(form->Image1->Stretch(), c.stretched) << c.picture.width() << "x" << c.picture.height();
        EXPECT_EQ(form->Image1->Align(), c.stretched ? alClient : alNone);
        EXPECT_EQ(form->Panel1->size(), panel);
    }
}

TEST_F(FitModesTest, ActualSizeTakesThePicturesSizeAtTheTopLeft)
{
    form->Pop_NoFitClick(form.get());
    listPictures({ { 2000, 1500 } });
    EXPECT_EQ(form->Image1->size(), QSize(2000, 1500));
    EXPECT_EQ(form->Image1->drawnRect(), QRect(0, 0, 2000, 1500));
    EXPECT_EQ(form->Image1->pos(), QPoint(0, 0));
    EXPECT_FALSE(form->ScrollBox1->widgetResizable());
    // Back to fitting: the control fills the box again.
    form->Pop_FitToWindowClick(form.get());
    EXPECT_EQ(form->Image1->size(), form->ScrollBox1->viewport()->size());
}

// The fake metrics (frame 4, caption and menu bar 19, a 1280 x 994 work area): the window is
// sized to each picture, with the client as this program means it (below the menu bar,
// status bar included).
TEST_F(FitModesTest, SizeWindowToImageOnTheWindow)
{
    listPictures(1);
    form->Pop_FitToDesktopClick(form.get());
    const int status = form->StatusBar1->height();
    ASSERT_EQ(status, 19);
    ASSERT_EQ(form->FExtraHeight, 65);
    ASSERT_EQ(form->FExtraWidth, 8);

    form->move(50, 40);
    const QPoint before = form->pos();
    listPictures({ { 800, 600 } });
    EXPECT_EQ(form->clientWidth(), 800);
    EXPECT_EQ(form->clientHeight(), 619);
    EXPECT_EQ(form->height(), 619 + form->MainMenu1->height());
    EXPECT_EQ(form->pos(), before);
    EXPECT_FALSE(form->Image1->Stretch());

    listPictures({ { 150, 100 } });
    EXPECT_EQ(form->clientWidth(), 200);
    EXPECT_EQ(form->clientHeight(), 119);

    listPictures({ { 3000, 2000 } }); // width path
    EXPECT_EQ(form->frameGeometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(form->frameGeometry().width(), 1280);
    EXPECT_EQ(form->clientHeight(), 2000 * form->clientWidth() / 3000 + status);
    EXPECT_TRUE(form->Image1->Stretch());

    listPictures({ { 2000, 3000 } }); // height path
    EXPECT_EQ(form->frameGeometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(form->frameGeometry().height(), 994);
    EXPECT_EQ(form->clientWidth(), (form->clientHeight() - status) * 2000 / 3000);
    EXPECT_TRUE(form->Image1->Stretch());
}

// The command line's picture is sized before the window is shown, when the window has no frame
// yet: the frame the metrics announced is counted (FakeMetrics: 4 on each side, a caption of 19
// above), so that the whole window is as high as the work area.
TEST(FitModes, TheFirstOpeningCountsTheAnnouncedFrame)
{
    TestServices ts;
    const QString picture = ts.dir.filePath(QStringLiteral("tall.jpg"));
    writeJpeg(picture, 400, 1200); // higher than the work area of 1280 x 994
    auto form = CreateForm(ts.with({ picture }));
    ASSERT_FALSE(form->isVisible());
    ASSERT_EQ(form->FEntries.size(), 1u);
    ASSERT_EQ(form->Image1->Picture().size(), QSize(400, 1200));
    EXPECT_EQ(form->pos(), QPoint(0, 0));
    EXPECT_EQ(form->height() + 4 + 19 + 4, 994);
    EXPECT_EQ(form->clientWidth(), (form->clientHeight() - form->StatusBar1->height()) * 400 / 1200);
}

TEST_F(FitModesTest, HiddenMenuBarGivesItsHeightToTheClient)
{
    listPictures(1);
    form->Pop_NoFitClick(form.get());
    form->setClientHeight(500);
    EXPECT_EQ(form->clientHeight(), 500);
    const int windowHeight = form->height();
    form->Pop_ShowMenuClick(form.get()); // hide the menu bar
    EXPECT_EQ(form->height(), windowHeight);
    EXPECT_EQ(form->clientHeight(), windowHeight);
    EXPECT_EQ(form->centralWidget()->height(), windowHeight);
}

} // namespace
