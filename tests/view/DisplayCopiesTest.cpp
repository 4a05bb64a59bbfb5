// The picture control as the window's fit modes drive it: the display copies it paints from,
// and the neighbours prepared ahead of a step.

#include "ViewFixture.h"

#include <QScrollBar>
#include <atomic>
#include <cstdlib>
#include <thread>

namespace {

using DisplayCopiesTest = ViewForm;

TEST_F(DisplayCopiesTest, ScaledPicturesPaintFromOneDisplayCopy)
{
    listPictures({ { 4000, 3000 } });
    TImage* image = form->Image1;
    const QRect drawn = image->drawnRect();
    ASSERT_LT(drawn.width(), 4000);
    // The first paint samples the picture straight into the 32-bit target while the smooth
    // copy is in the making: no quick copy is kept.
    const QImage shot = image->grab().toImage();
    EXPECT_EQ(shot.pixelColor(drawn.center()), QColor(200, 100, 50));
    EXPECT_TRUE(image->displayCopy().isNull() || image->displayCopyIsSmooth());

    image->finishDisplayCopy();
    EXPECT_TRUE(image->displayCopyIsSmooth());
    EXPECT_EQ(image->displayCopy().size(), drawn.size());
    const qint64 copy = image->displayCopy().cacheKey();
    // Picture inside, black around it; a second paint makes no new copy.
    const QImage after = image->grab().toImage();
    EXPECT_EQ(image->displayCopy().cacheKey(), copy);
    EXPECT_EQ(after.pixelColor(drawn.center()), QColor(200, 100, 50));
    if (drawn.left() > 0) {
        EXPECT_EQ(after.pixelColor(drawn.left() - 1, drawn.center().y()), QColor(Qt::black));
    }
    if (drawn.top() > 0) {
        EXPECT_EQ(after.pixelColor(drawn.center().x(), drawn.top() - 1), QColor(Qt::black));
    }
}

// A paint into plain 32-bit memory writes the pixels itself; it must give what the painter's
// own drawing gives (taken on a 24-bit target, which it leaves to the painter), at the right
// place, and touch nothing outside the part being painted.
TEST_F(DisplayCopiesTest, DirectPaintsMatchThePaintersOwnAndStayInside)
{
    enum Mode { Fit, FitIfLarger, NoFit };
    struct Case {
        const char* what;
        QSize picture;
        Mode mode;
        bool smooth; // after the smooth copy came
        QPoint scroll; // scroll bar positions
        double zoom = 0; // zoomed around the middle when not 0
        QPoint pan = {};
    };
    const Case cases[] = {
        { "scaled down, first paint", { 1201, 3001 }, Fit, false, {} },
        { "scaled down, smooth copy", { 1201, 3001 }, Fit, true, {} },
        { "scaled up", { 301, 203 }, Fit, false, {} },
        { "small, centred at its own size", { 301, 203 }, FitIfLarger, false, {} },
        { "own size, larger than the window, scrolled", { 2500, 1800 }, NoFit, false, { 377, 211 } },
        { "zoomed in, a part in view, first paint", { 301, 203 }, Fit, false, {}, 7.3, { 411, -97 } },
        { "zoomed in, a part in view, smooth copy", { 301, 203 }, Fit, true, {}, 7.3, { -1000, 23 } },
        { "zoomed out, whole in view", { 2500, 1800 }, NoFit, true, {}, 0.17 },
        { "zoomed, wider than the view only", { 2500, 300 }, Fit, false, {}, 0.9, { 100, 100 } },
    };
    const QRgb sentinel = qRgb(255, 0, 255);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.mode == Fit)
            form->Pop_FitToWindowClick(form.get());
        else if (c.mode == FitIfLarger)
            form->Pop_FitToWindowOnlyBigClick(form.get());
        else
            form->Pop_NoFitClick(form.get());
        listPictures({ c.picture });
        TImage* image = form->Image1;
        image->setPicture(gradient(c.picture.width(), c.picture.height()));
        QApplication::processEvents();
        form->ScrollBox1->horizontalScrollBar()->setValue(c.scroll.x());
        form->ScrollBox1->verticalScrollBar()->setValue(c.scroll.y());
        QApplication::processEvents();
        if (c.zoom > 0) {
            image->zoomAt(c.zoom, QPointF(image->width() / 2.0, image->height() / 2.0));
            image->panBy(c.pan);
            QApplication::processEvents();
        }
        if (c.smooth)
            image->finishDisplayCopy();

        // The part of the control in view, and a piece of it with an odd size, margins
        // included where there are any.
        const QRect inView = image->visibleRegion().boundingRect();
        ASSERT_FALSE(inView.isEmpty());
        const QRect piece
            = QRect(inView.topLeft() + QPoint(0, 7), QSize(inView.width() / 2 + 31, inView.height() / 2 + 17))
            & inView;
        const QPoint at(5, 9);
        QImage direct(inView.size() + QSize(40, 40), QImage::Format_RGB32);
        direct.fill(sentinel);
        image->render(&direct, at, QRegion(piece));
        QImage reference(direct.size(), QImage::Format_RGB888);
        reference.fill(sentinel);
        image->render(&reference, at, QRegion(piece));
        EXPECT_EQ(direct, reference.convertToFormat(QImage::Format_RGB32));
        // Only the piece was written.
        EXPECT_EQ(direct.pixel(at.x() - 1, at.y() + 3), sentinel);
        EXPECT_EQ(direct.pixel(at.x() + piece.width(), at.y() + 3), sentinel);
        EXPECT_EQ(direct.pixel(at.x() + 3, at.y() + piece.height()), sentinel);
        EXPECT_NE(direct.pixel(at.x() + piece.width() - 1, at.y() + piece.height() - 1), sentinel);
    }
}

TEST_F(DisplayCopiesTest, ActualSizeNeedsNoCopy)
{
    form->Pop_NoFitClick(form.get());
    listPictures({ { 300, 200 } });
    const QImage shot = form->Image1->grab().toImage();
    EXPECT_TRUE(form->Image1->displayCopy().isNull());
    EXPECT_EQ(shot.size(), QSize(300, 200));
    EXPECT_EQ(shot.pixelColor(299, 199), QColor(200, 100, 50));
}

TEST_F(DisplayCopiesTest, NeighboursArePreparedAndShownSmoothAtOnce)
{
    listPictures({ { 4000, 3000 }, { 3000, 4000 }, { 5000, 2000 } }, 0);
    form->UpdateMemoryText();
    form->Image1->finishDisplayCopy();
    const QImage& next = *form->FEntries[1]->Bitmap;
    const QImage& previous = *form->FEntries[2]->Bitmap;
    EXPECT_TRUE(form->Image1->isPrepared(next));
    EXPECT_TRUE(form->Image1->isPrepared(previous));

    bool handled = false;
    form->ScrollBox1MouseWheelDown(form.get(), Qt::NoModifier, QPoint(), handled);
    ASSERT_EQ(form->FCurrent, 1);
    form->Image1->grab();
    EXPECT_TRUE(form->Image1->displayCopyIsSmooth()); // no quick copy was needed
    EXPECT_EQ(form->Image1->displayCopy().size(), form->Image1->drawnRect().size());
}

TEST_F(DisplayCopiesTest, ALoadersEntryIsNotPrepared)
{
    listPictures({ { 4000, 3000 }, { 3000, 4000 }, { 5000, 2000 } }, 0);
    form->FLoading = true;
    form->FLoadingIndex = 1;
    form->UpdateMemoryText();
    form->Image1->finishDisplayCopy();
    EXPECT_FALSE(form->Image1->isPrepared(*form->FEntries[1]->Bitmap));
    EXPECT_TRUE(form->Image1->isPrepared(*form->FEntries[2]->Bitmap));
    form->FLoading = false;
}

// The scale worker never lets go of a picture itself: its share goes back with its copy (here
// a copy cancelled at once) and the user-interface thread drops it, so every picture is freed
// on that thread, after the lock that orders the worker's reads before the free. Freed by the
// worker, or by this thread in an order only Qt's reference count kept, the free was one that
// ThreadSanitizer took for a race with the scaling.
TEST(PictureControl, APictureTheWorkerScaledIsFreedOnTheUserInterfaceThread)
{
    constexpr int w = 4000;
    constexpr int h = 3000;
    struct Freed {
        void* pixels = nullptr;
        std::atomic<bool> done { false };
        std::thread::id on;
    } freed;
    freed.pixels = std::calloc(std::size_t(w) * 3, h);
    ASSERT_NE(freed.pixels, nullptr);
    QImage picture(
        static_cast<uchar*>(freed.pixels), w, h, qsizetype(w) * 3, QImage::Format_RGB888,
        [](void* info) {
            auto* f = static_cast<Freed*>(info);
            std::free(f->pixels);
            f->on = std::this_thread::get_id();
            f->done = true;
        },
        &freed);

    TImage image;
    image.resize(100, 75);
    image.setPicture(picture);
    image.grab(); // the paint asks the worker for the smooth copy
    picture = QImage();
    image.setPicture(QImage()); // the copy goes stale: the worker stops and hands back its share
    image.finishDisplayCopy();
    EXPECT_TRUE(freed.done.load());
    EXPECT_EQ(freed.on, std::this_thread::get_id());
}

} // namespace
