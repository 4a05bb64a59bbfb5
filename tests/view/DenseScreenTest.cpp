// The picture on a screen of any density. These cases run at the screen's ratio of the run:
// 1 in the plain run, and again at 2 and at 1.5 (QT_SCALE_FACTOR, see extra.cmake); each
// expectation is stated in the screen's pixels, so the same table holds at every ratio.

#include "ViewFixture.h"

#include "widgets/DrawingRule.h"
#include "widgets/PictureScaling.h"

#include <QBackingStore>
#include <QRandomGenerator>

namespace {

// Every pixel unlike its neighbours: any doubling or resampling of the picture shows.
QImage noise(int w, int h)
{
    QRandomGenerator random(26);
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < w * 3; ++x)
            row[x] = uchar(random.bounded(256));
    }
    return image;
}

using DenseScreen = ViewForm;

// The window's pixels as the screen shows them: its backing store, in device pixels.
QImage windowPixels(QWidget* window)
{
    QPaintDevice* device = window->backingStore() ? window->backingStore()->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return QImage();
    return static_cast<QImage*>(device)->convertToFormat(QImage::Format_RGB32);
}

} // namespace

TEST_F(DenseScreen, EveryModeDrawsThePictureInTheScreensPixels)
{
    enum Mode { Fit, FitIfLarger, NoFit };
    const struct {
        const char* what;
        Mode mode;
        QSize picture;
    } cases[] = {
        { "fit, reduced", Fit, { 1601, 1203 } },
        { "fit, enlarged", Fit, { 211, 157 } },
        { "large pictures fitted", FitIfLarger, { 2403, 1301 } },
        { "small picture at its own size", FitIfLarger, { 291, 203 } },
        { "actual size", NoFit, { 591, 400 } },
    };
    const qreal ratio = form->devicePixelRatioF();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << " at " << ratio);
        if (c.mode == Fit)
            form->Pop_FitToWindowClick(form.get());
        else if (c.mode == FitIfLarger)
            form->Pop_FitToWindowOnlyBigClick(form.get());
        else
            form->Pop_NoFitClick(form.get());
        listPictures({ c.picture });
        TImage* image = form->Image1;
        const QImage picture = noise(c.picture.width(), c.picture.height());
        image->setPicture(picture);
        QApplication::processEvents();
        image->finishDisplayCopy();

        const QRect drawn = image->drawnDeviceRect();
        const QSize client = image->deviceSize();
        const bool scaled
            = c.picture.width() > client.width() || c.picture.height() > client.height() || c.mode == Fit;
        if (scaled) {
            // As large as the control's device pixels allow, one dimension filling them.
            EXPECT_TRUE(drawn.width() == client.width() || drawn.height() == client.height());
            ASSERT_TRUE(image->displayCopyIsSmooth());
        } else {
            // One picture pixel on one screen pixel, and the control just large enough.
            EXPECT_EQ(drawn.size(), c.picture);
            EXPECT_EQ(image->size(), c.mode == NoFit ? logicalSizeFor(c.picture, ratio) : image->size());
        }
        const QImage expected
            = (scaled ? scaleSmooth(picture, drawn.size()) : picture).convertToFormat(QImage::Format_RGB32);

        // The window's own pixels (the direct paint) and a grab (the painter's way) alike.
        image->repaint();
        const QPoint corner = (QPointF(image->mapTo(form.get(), QPoint(0, 0))) * ratio).toPoint();
        const QImage screen = windowPixels(form.get()).copy(QRect(corner + drawn.topLeft(), drawn.size()));
        EXPECT_EQ(screen, expected) << "on the screen";
        const QImage grab = image->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(grab.copy(drawn), expected) << "grabbed";
    }
}

TEST_F(DenseScreen, LargeMeansLargerThanTheScreensPixelsOfThePanel)
{
    form->Pop_FitToWindowOnlyBigClick(form.get());
    const qreal ratio = form->devicePixelRatioF();
    listPictures({ { 64, 48 } });
    const int rows = int(form->Panel1->height() * ratio + 1e-9);
    const int columns = int(form->Panel1->width() * ratio + 1e-9);
    const struct {
        QSize picture;
        bool stretched;
    } cases[] = {
        { { columns, rows }, false },
        { { columns, rows + 1 }, true },
        { { columns + 1, rows }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.picture.width() << "x" << c.picture.height() << " at " << ratio);
        listPictures({ c.picture });
        EXPECT_EQ(form->Image1->Stretch(), c.stretched);
    }
}

TEST_F(DenseScreen, TheWindowIsSizedToThePicturesScreenPixelsAndTheTextsKeepItsOwnSize)
{
    const qreal ratio = form->devicePixelRatioF();
    form->Pop_FitToDesktopClick(form.get());
    listPictures({ { 1000, 800 } });
    QApplication::processEvents();
    const QSize extent = logicalSizeFor(QSize(1000, 800), ratio);
    EXPECT_EQ(form->clientWidth(), extent.width());
    EXPECT_EQ(form->clientHeight(), extent.height() + form->StatusBar1->height());
    EXPECT_EQ(form->Image1->drawnDeviceRect(), QRect(0, 0, 1000, 800));
    EXPECT_EQ(form->StatusBar1->panelText(4), QStringLiteral("1000 x 800"));
    EXPECT_TRUE(form->StatusBar1->Hint().endsWith(QStringLiteral("\n1000 x 800")));
}
