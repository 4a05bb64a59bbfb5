#include "ViewFixture.h"

#include "widgets/PictureScaling.h"

#include <QScrollBar>

namespace {

// A picture whose every pixel tells where it is: red = x, green = y (both mod 256).
QImage gradient(int w, int h, QImage::Format format = QImage::Format_RGB888)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x & 255, y & 255, 77));
    return image.convertToFormat(format);
}

bool near(QRgb a, QRgb b, int tolerance)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
        && qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

TEST(PictureScaling, FastSamplesTheCentres)
{
    for (QImage::Format format : { QImage::Format_RGB888, QImage::Format_BGR888, QImage::Format_RGB32 }) {
        const QImage scaled = scaleFast(gradient(200, 100, format), QSize(50, 25));
        ASSERT_EQ(scaled.size(), QSize(50, 25)) << format;
        EXPECT_EQ(scaled.format(), QImage::Format_RGB32);
        // Target pixel 10 covers source columns 40..43; its centre is column 42.
        EXPECT_EQ(scaled.pixel(10, 5), qRgb(42, 22, 77)) << format;
        EXPECT_EQ(scaled.pixel(49, 24), qRgb(198, 98, 77)) << format;
    }
    const QImage grey = scaleFast(gradient(200, 100, QImage::Format_Grayscale8), QSize(50, 25));
    EXPECT_EQ(qRed(grey.pixel(10, 5)), qGreen(grey.pixel(10, 5)));
    QImage indexed(4, 4, QImage::Format_Indexed8);
    indexed.setColorTable({ qRgb(10, 20, 30), qRgb(200, 100, 0) });
    indexed.fill(1);
    EXPECT_EQ(scaleFast(indexed, QSize(2, 2)).pixel(1, 1), qRgb(200, 100, 0));
    // Other formats go through Qt's own sampling.
    for (QImage::Format format : { QImage::Format_ARGB32, QImage::Format_RGB16, QImage::Format_Mono }) {
        const QImage scaled = scaleFast(gradient(200, 100, format), QSize(50, 25));
        ASSERT_EQ(scaled.size(), QSize(50, 25)) << format;
        if (format != QImage::Format_Mono) {
            EXPECT_TRUE(near(scaled.pixel(10, 5), qRgb(42, 22, 77), 8)) << format;
        }
    }
}

TEST(PictureScaling, SmoothAveragesEverySourcePixel)
{
    // 2 x 2 blocks of 0 and 255 reduce to their mean.
    QImage source(4, 2, QImage::Format_RGB888);
    source.fill(Qt::black);
    source.setPixelColor(0, 0, Qt::white);
    source.setPixelColor(1, 1, Qt::white);
    source.setPixelColor(2, 0, QColor(100, 100, 100));
    source.setPixelColor(3, 0, QColor(100, 100, 100));
    source.setPixelColor(2, 1, QColor(100, 100, 100));
    source.setPixelColor(3, 1, QColor(100, 100, 100));
    const QImage scaled = scaleSmooth(source, QSize(2, 1));
    ASSERT_EQ(scaled.size(), QSize(2, 1));
    EXPECT_EQ(scaled.pixel(0, 0), qRgb(128, 128, 128)); // 510 / 4 rounds to 128
    EXPECT_EQ(scaled.pixel(1, 0), qRgb(100, 100, 100));

    // A large reduction keeps the mean colour; an enlargement goes through Qt's smooth scale.
    QImage flat(999, 601, QImage::Format_RGB888);
    flat.fill(QColor(12, 34, 56));
    EXPECT_EQ(scaleSmooth(flat, QSize(97, 58)).pixel(50, 30), qRgb(12, 34, 56));
    const QImage small = flat.copy(0, 0, 99, 61);
    EXPECT_EQ(scaleSmooth(small, QSize(200, 123)).pixel(100, 60), qRgb(12, 34, 56));
    // Cancelled: no result.
    EXPECT_TRUE(scaleSmooth(flat, QSize(97, 58), [] { return true; }).isNull());
    EXPECT_TRUE(scaleSmooth(QImage(), QSize(10, 10)).isNull());
    EXPECT_TRUE(scaleFast(flat, QSize(0, 10)).isNull());
}

using PictureControlTest = ViewForm;

TEST_F(PictureControlTest, ScaledPicturesPaintFromOneDisplayCopy)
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
TEST_F(PictureControlTest, DirectPaintsMatchThePaintersOwnAndStayInside)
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

TEST_F(PictureControlTest, ActualSizeNeedsNoCopy)
{
    form->Pop_NoFitClick(form.get());
    listPictures({ { 300, 200 } });
    const QImage shot = form->Image1->grab().toImage();
    EXPECT_TRUE(form->Image1->displayCopy().isNull());
    EXPECT_EQ(shot.size(), QSize(300, 200));
    EXPECT_EQ(shot.pixelColor(299, 199), QColor(200, 100, 50));
}

TEST_F(PictureControlTest, NeighboursArePreparedAndShownSmoothAtOnce)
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

TEST_F(PictureControlTest, ALoadersEntryIsNotPrepared)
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

} // namespace
