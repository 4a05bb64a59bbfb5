// The view tools through the input table, on the offscreen platform: zoom and pan, the zoom
// kept across steps.

#include "view/ViewTools.h"
#include "ViewFixture.h"
#include "view/Input.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QUrl>

namespace {

// A picture whose every pixel tells where it is.
QImage positions(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x & 255, y & 255, (x >> 8) * 16 + (y >> 8)));
    return image;
}

class ViewToolsTest : public ViewForm {
protected:
    void showPositions(QSize size, int count = 1)
    {
        listPictures(std::vector<QSize>(size_t(count), size));
        for (auto& entry : form->FEntries)
            *entry->Bitmap = positions(size.width(), size.height());
        form->ShowCurrent();
        QApplication::processEvents();
    }

    void key(int code, bool autoRepeat = false)
    {
        QKeyEvent down(QEvent::KeyPress, code, Qt::NoModifier, QString(), autoRepeat);
        deliver(form->ScrollBox1, &down);
        QKeyEvent up(QEvent::KeyRelease, code, Qt::NoModifier, QString(), autoRepeat);
        deliver(form->ScrollBox1, &up);
    }

    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent event(
            type, QPointF(at), form->Image1->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
        deliver(form->Image1, &event);
    }

    QRgb shown(QPoint at) { return form->Image1->grab().toImage().pixel(at) & 0xffffff; }

    // The picture pixel shown at a point of the control.
    QPoint shownPixel(QPoint at)
    {
        const QRgb c = shown(at);
        return QPoint(qRed(c) + 256 * (qBlue(c) >> 4), qGreen(c) + 256 * (qBlue(c) & 15));
    }

    // Where the middle of a picture pixel is shown now.
    QPoint middleOf(QPoint pixel) const
    {
        const QRect drawn = form->Image1->drawnRect();
        const QSize picture = form->Image1->Picture().size();
        return QPoint(drawn.x() + int((pixel.x() + 0.5) * drawn.width() / picture.width()),
            drawn.y() + int((pixel.y() + 0.5) * drawn.height() / picture.height()));
    }

    double fitScale() const
    {
        const QRect drawn = form->Image1->drawnDeviceRect();
        return double(drawn.width()) / form->Image1->Picture().width();
    }
};

TEST(ZoomSteps, Table)
{
    const struct {
        double zoom;
        int direction;
        double next;
    } cases[] = {
        { 1, +1, 1.25 },
        { 1, -1, 0.8 },
        { 0.9, +1, 1 }, // stops at the own size on the way
        { 1.1, -1, 1 },
        { 0.999999999, +1, 1.25 }, // a fit that is one in all but rounding
        { 15, +1, 16 },
        { 16, +1, 16 },
        { 0.07, -1, 1.0 / 16 },
        { 1.0 / 16, -1, 1.0 / 16 },
        { 2, +1, 2.5 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(nextZoom(c.zoom, c.direction), c.next, 1e-6) << c.zoom << " " << c.direction;
}

TEST_F(ViewToolsTest, ZoomKeysActOnEveryPressIncludingRepeats)
{
    showPositions({ 400, 300 });
    const double fit = fitScale();
    ASSERT_GT(fit, 1.5);
    const struct {
        int key;
        int presses; // the first a press, the others auto-repeated
        double scale; // 0: not zoomed
    } cases[] = {
        { Qt::Key_Plus, 1, fit * 1.25 },
        { Qt::Key_Equal, 1, fit * 1.25 },
        { Qt::Key_Plus, 3, fit * 1.25 * 1.25 * 1.25 },
        { Qt::Key_Minus, 2, fit / 1.25 / 1.25 },
        { Qt::Key_Minus, 25, 1.0 / 16 },
        { Qt::Key_0, 1, 0 },
    };
    for (const auto& c : cases) {
        form->EndZoom();
        if (c.key == Qt::Key_0)
            key(Qt::Key_Plus);
        for (int i = 0; i < c.presses; ++i)
            key(c.key, i > 0);
        SCOPED_TRACE(testing::Message() << "key " << c.key << " x" << c.presses);
        if (c.scale == 0) {
            EXPECT_EQ(form->Image1->zoom(), 0);
            EXPECT_NEAR(fitScale(), fit, 1e-9);
        } else {
            EXPECT_NEAR(form->Image1->zoom(), c.scale, 1e-9);
            EXPECT_NEAR(fitScale(), c.scale, 2.0 / 400);
        }
    }
    // Zooming steps nothing.
    EXPECT_EQ(form->FCurrent, 0);
}

TEST_F(ViewToolsTest, ThePixelUnderThePointerStaysThere)
{
    showPositions({ 400, 300 });
    const QPoint at = middleOf({ 133, 75 });
    const QRgb before = shown(at);
    ASSERT_EQ(shownPixel(at), QPoint(133, 75));
    mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    for (int i = 0; i < 4; ++i)
        key(Qt::Key_Plus, i > 0);
    ASSERT_GT(form->Image1->zoom(), 0);
    EXPECT_EQ(shown(at), before);
    key(Qt::Key_Minus);
    EXPECT_EQ(shown(at), before);

    // A drag carries the pixel along with the pointer.
    const QPoint to = at + QPoint(-57, -31);
    mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, at + QPoint(-20, -10), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(shown(to), before);
    // After the release moves do not drag.
    mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(shown(to), before);
    EXPECT_FALSE(form->FFullScreen);
}

TEST_F(ViewToolsTest, AwayFromThePictureTheMiddleStays)
{
    showPositions({ 400, 300 });
    const QPoint middle = form->Image1->rect().center();
    const QPoint before = shownPixel(middle);
    // The pointer on the black margin beside the picture.
    mouse(QEvent::MouseMove, QPoint(2, middle.y()), Qt::NoButton, Qt::NoButton);
    ASSERT_LT(2, form->Image1->drawnRect().left());
    key(Qt::Key_Plus);
    // The middle falls on a border of two pixels: either is the same place.
    const QPoint after = shownPixel(middle);
    EXPECT_LE(qAbs(after.x() - before.x()), 1);
    EXPECT_LE(qAbs(after.y() - before.y()), 1);
}

TEST_F(ViewToolsTest, AtItsOwnSizeADragScrolls)
{
    form->Pop_NoFitClick(form.get());
    showPositions({ 2000, 1500 });
    QScrollBar* h = form->ScrollBox1->horizontalScrollBar();
    QScrollBar* v = form->ScrollBox1->verticalScrollBar();
    h->setValue(500);
    v->setValue(400);
    mouse(QEvent::MouseButtonPress, QPoint(800, 700), Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, QPoint(700, 650), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, QPoint(700, 650), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(h->value(), 600);
    EXPECT_EQ(v->value(), 450);
}

TEST_F(ViewToolsTest, TheZoomIsKeptAcrossStepsUntilAFitCommand)
{
    showPositions({ 400, 300 }, 3);
    for (int i = 0; i < 3; ++i)
        key(Qt::Key_Plus, i > 0);
    form->Image1->panBy(QPoint(-150, 90));
    const double zoom = form->Image1->zoom();
    const QPoint middle = form->Image1->rect().center();
    const QRgb before = shown(middle);
    key(Qt::Key_Right);
    ASSERT_EQ(form->FCurrent, 1);
    EXPECT_EQ(form->Image1->zoom(), zoom);
    EXPECT_EQ(shown(middle), before); // the same picture point under the middle
    key(Qt::Key_Left);
    EXPECT_EQ(shown(middle), before);

    form->Pop_FitToWindowOnlyBigClick(form.get());
    EXPECT_EQ(form->Image1->zoom(), 0);
    key(Qt::Key_Plus);
    form->Pop_FitToWindowClick(form.get());
    EXPECT_EQ(form->Image1->zoom(), 0);
}

// A picture of four coloured quarters, and the corners of the drawn picture.
QImage quarters(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y,
                x < width / 2 ? (y < height / 2 ? Qt::red : Qt::blue)
                              : (y < height / 2 ? Qt::green : Qt::yellow));
    return image;
}

TEST_F(ViewToolsTest, TurnsShowTheCornersTurnedAndTheEntryKeepsItsTurn)
{
    listPictures({ { 120, 80 }, { 120, 80 } });
    *form->FEntries[0]->Bitmap = quarters(120, 80);
    const QImage decoded = *form->FEntries[0]->Bitmap;
    form->ShowCurrent();
    const QColor red(Qt::red), green(Qt::green), blue(Qt::blue), yellow(Qt::yellow);
    const struct {
        int key;
        QColor topLeft, topRight, bottomLeft; // after the key
        QString size;
    } cases[] = {
        { Qt::Key_R, blue, red, yellow, QStringLiteral("80 x 120") },
        { Qt::Key_R, yellow, blue, green, QStringLiteral("120 x 80") },
        { Qt::Key_L, blue, red, yellow, QStringLiteral("80 x 120") },
        { Qt::Key_L, red, green, blue, QStringLiteral("120 x 80") },
        { Qt::Key_L, green, yellow, red, QStringLiteral("80 x 120") },
    };
    for (const auto& c : cases) {
        key(c.key);
        const QImage shot = form->Image1->grab().toImage();
        const QRect drawn = form->Image1->drawnRect();
        SCOPED_TRACE(c.size.toStdString());
        EXPECT_EQ(shot.pixelColor(drawn.topLeft() + QPoint(2, 2)), c.topLeft);
        EXPECT_EQ(shot.pixelColor(drawn.topRight() + QPoint(-2, 2)), c.topRight);
        EXPECT_EQ(shot.pixelColor(drawn.bottomLeft() + QPoint(2, -2)), c.bottomLeft);
        EXPECT_TRUE(form->StatusBar1->panelText(4).contains(c.size))
            << form->StatusBar1->panelText(4).toStdString();
        EXPECT_TRUE(form->StatusBar1->Hint().contains(c.size));
    }
    // A step away and back keeps the turn; the other entry has none; the bitmap is as decoded.
    key(Qt::Key_Right);
    EXPECT_EQ(form->Image1->Picture().size(), QSize(120, 80));
    key(Qt::Key_Left);
    EXPECT_EQ(form->Image1->Picture().size(), QSize(80, 120));
    EXPECT_EQ(*form->FEntries[0]->Bitmap, decoded);
    EXPECT_EQ(form->FEntries[0]->Bitmap->size(), QSize(120, 80));
}

TEST_F(ViewToolsTest, CCopiesThePictureAsShownAndItsFile)
{
    listPictures({ { 120, 80 } });
    *form->FEntries[0]->Bitmap = quarters(120, 80);
    form->ShowCurrent();
    key(Qt::Key_R);
    key(Qt::Key_C);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(data->hasImage());
    const QImage copied = qvariant_cast<QImage>(data->imageData());
    EXPECT_EQ(copied.size(), QSize(80, 120));
    EXPECT_EQ(copied.pixelColor(0, 0), QColor(Qt::blue));
    ASSERT_EQ(data->urls().size(), 1);
    EXPECT_EQ(data->urls()[0], QUrl::fromLocalFile(QStringLiteral("/pictures/0.jpg")));
}

} // namespace
