// The window on a desktop of two screens side by side (the test run that gives them: the left
// one primary, 1280 x 1024; the right one 1920 x 1080): sizing to a picture and full screen
// take the screen the window is on, with the system's own metrics.

#include "ViewFixture.h"

#include "platform/SystemMetrics.h"

#include <QScreen>

namespace {

class TwoScreens : public ViewForm {
protected:
    void SetUp() override
    {
        if (QGuiApplication::screens().size() < 2)
            GTEST_SKIP() << "one screen: the two-screen run gives two";
        ts.services.metrics = std::make_shared<QtSystemMetrics>();
        ViewForm::SetUp();
    }

    const QScreen* screen(int index) const { return QGuiApplication::screens().at(index); }

    // Puts the window well inside the screen, where Qt counts it on that screen.
    void placeOn(const QScreen* on)
    {
        form->setGeometry(QRect(on->geometry().topLeft() + QPoint(60, 80), QSize(600, 400)));
        QApplication::processEvents();
        ASSERT_EQ(form->screen(), on);
    }
};

TEST_F(TwoScreens, FullScreenCoversTheScreenTheWindowIsOn)
{
    listPictures(2);
    for (int index : { 1, 0 }) {
        SCOPED_TRACE(index);
        const QScreen* on = screen(index);
        placeOn(on);
        const QSize before = form->frameGeometry().size();
        form->Pop_FullScreenClick(form.get());
        EXPECT_EQ(form->geometry(), on->geometry());
        EXPECT_EQ(form->screen(), on);
        form->Pop_FullScreenClick(form.get());
        EXPECT_EQ(form->frameGeometry().size(), before);
        EXPECT_EQ(form->screen(), on);
    }
}

TEST_F(TwoScreens, TheWindowIsSizedToTheWorkAreaOfTheScreenItIsOn)
{
    const struct {
        int screen;
        QSize picture;
        bool fits; // else at the screen's origin, as wide as its work area (all take the width path)
    } cases[] = {
        { 1, { 6000, 2000 }, false },
        { 1, { 1700, 900 }, true }, // fits the right screen only
        { 0, { 1700, 900 }, false },
        { 0, { 6000, 2000 }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
            << "screen " << c.screen << ", " << c.picture.width() << "x" << c.picture.height());
        const QScreen* on = screen(c.screen);
        placeOn(on);
        const QPoint placed = form->frameGeometry().topLeft();
        listPictures({ c.picture });
        form->Pop_FitToDesktopClick(form.get());
        QApplication::processEvents();
        const QRect frame = form->frameGeometry();
        if (c.fits) {
            EXPECT_EQ(frame.topLeft(), placed);
            EXPECT_EQ(form->width(), c.picture.width());
        } else {
            EXPECT_EQ(frame.topLeft(), on->geometry().topLeft());
            EXPECT_EQ(frame.width(), on->availableGeometry().width());
        }
        form->Pop_FitToWindowClick(form.get());
    }
}

} // namespace
