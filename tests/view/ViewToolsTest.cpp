// The view tools through the input table, on the offscreen platform: zoom and pan, the zoom
// kept across steps, turns and the copy. The cases run at the screen's ratio of the run: 1 in
// the plain run, and again at 1.25, 1.5 and 2 (QT_SCALE_FACTOR, see extra.cmake). Pointer and
// keys speak logical pixels as the window system does; every expectation is reckoned from the
// drawn rectangle in device pixels, so the same cases hold at every ratio.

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
#include <cmath>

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

    // A mouse event at a point of the screen (logical pixels), and at a point of the control.
    void mouseAt(QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent event(type, form->Image1->mapFromGlobal(QPointF(global)), QPointF(global), button, held,
            Qt::NoModifier);
        deliver(form->Image1, &event);
    }
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        mouseAt(type, form->Image1->mapToGlobal(at), button, held);
    }

    qreal ratio() const { return form->Image1->devicePixelRatioF(); }

    // The middle of a logical pixel of the control, in device pixels from its corner: where a
    // pointer on that pixel points.
    QPointF deviceOf(QPoint logical) const { return (QPointF(logical) + QPointF(0.5, 0.5)) * ratio(); }
    // The logical pixel of the control a device point lies in.
    QPoint logicalAt(QPointF device) const
    {
        return QPoint(int(std::floor(device.x() / ratio())), int(std::floor(device.y() / ratio())));
    }

    // The point of the picture (in its pixels) drawn at a device point of the control, by the
    // drawn rectangle.
    QPointF pictureAt(QPointF device) const
    {
        const QRect drawn = form->Image1->drawnDeviceRect();
        const QSize picture = form->Image1->Picture().size();
        return QPointF((device.x() - drawn.x()) * picture.width() / drawn.width(),
            (device.y() - drawn.y()) * picture.height() / drawn.height());
    }
    // Where a point of the picture is drawn, in device pixels from the control's corner.
    QPointF deviceAt(QPointF point) const
    {
        const QRect drawn = form->Image1->drawnDeviceRect();
        const QSize picture = form->Image1->Picture().size();
        return QPointF(drawn.x() + point.x() * drawn.width() / picture.width(),
            drawn.y() + point.y() * drawn.height() / picture.height());
    }

    // The control as painted, in device pixels.
    QImage painted() const { return form->Image1->grab().toImage(); }

    // The picture pixel painted at a device point of the control.
    QPoint shownPixel(QPointF device) const
    {
        const QRgb c = painted().pixel(int(std::floor(device.x())), int(std::floor(device.y())));
        return QPoint(qRed(c) + 256 * (qBlue(c) >> 4), qGreen(c) + 256 * (qBlue(c) & 15));
    }

    // Device pixels per picture pixel, as drawn.
    double drawnScale() const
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
    const double fit = drawnScale();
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
            EXPECT_NEAR(drawnScale(), fit, 1e-9);
        } else {
            EXPECT_NEAR(form->Image1->zoom(), c.scale, 1e-9);
            EXPECT_NEAR(drawnScale(), c.scale, 2.0 / 400);
        }
    }
    // Zooming steps nothing.
    EXPECT_EQ(form->FCurrent, 0);
}

// The pointer on the picture's pixel (133, 75) of a fitted 400 x 300 picture, as near its
// middle as logical pixels go.
TEST_F(ViewToolsTest, ThePixelUnderThePointerStaysThere)
{
    showPositions({ 400, 300 });
    const QPoint pointer = logicalAt(deviceAt({ 133.5, 75.5 }));
    const QPointF at = deviceOf(pointer);
    const QPointF point = pictureAt(at);
    ASSERT_EQ(shownPixel(at), QPoint(133, 75));
    // The drawn rectangle's corner and size are whole device pixels: the point may come out a
    // device pixel away, at the scale it was first drawn at.
    const double within = 1.0 / drawnScale();
    const auto expectUnder = [&](QPoint pointerNow, const char* what) {
        SCOPED_TRACE(testing::Message() << what << " at " << ratio());
        const QPointF now = pictureAt(deviceOf(pointerNow));
        EXPECT_NEAR(now.x(), point.x(), within);
        EXPECT_NEAR(now.y(), point.y(), within);
        EXPECT_EQ(shownPixel(deviceOf(pointerNow)), QPoint(133, 75));
    };
    mouse(QEvent::MouseMove, pointer, Qt::NoButton, Qt::NoButton);
    for (int i = 0; i < 4; ++i)
        key(Qt::Key_Plus, i > 0);
    ASSERT_GT(form->Image1->zoom(), 0);
    expectUnder(pointer, "zoomed in");
    key(Qt::Key_Minus);
    expectUnder(pointer, "zoomed out a step");

    // A slow drag, a logical pixel a move, carries the point along with the pointer: the
    // moves add up in device pixels to where the pointer went.
    const QPoint by(-57, -31);
    const QPoint to = pointer + by;
    mouse(QEvent::MouseButtonPress, pointer, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= -by.x(); ++i)
        mouse(QEvent::MouseMove, pointer + by * i / -by.x(), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    expectUnder(to, "dragged");
    // After the release moves do not drag.
    mouse(QEvent::MouseMove, pointer, Qt::NoButton, Qt::NoButton);
    expectUnder(to, "moved after the release");
    EXPECT_FALSE(form->FFullScreen);
}

TEST_F(ViewToolsTest, AwayFromThePictureTheMiddleStays)
{
    showPositions({ 400, 300 });
    const QSize device = form->Image1->deviceSize();
    const QPointF middle(device.width() / 2.0, device.height() / 2.0);
    const QPointF before = pictureAt(middle);
    const double within = 1.0 / drawnScale();
    // The pointer on the black margin beside the picture.
    const QPoint margin(2, logicalAt(middle).y());
    ASSERT_LT(deviceOf(margin).x() + ratio(), form->Image1->drawnDeviceRect().left());
    mouse(QEvent::MouseMove, margin, Qt::NoButton, Qt::NoButton);
    key(Qt::Key_Plus);
    ASSERT_GT(form->Image1->zoom(), 0);
    const QPointF after = pictureAt(middle);
    EXPECT_NEAR(after.x(), before.x(), within);
    EXPECT_NEAR(after.y(), before.y(), within);
}

TEST_F(ViewToolsTest, AtItsOwnSizeADragScrolls)
{
    form->Pop_NoFitClick(form.get());
    // About 2000 x 1500 logical pixels at every ratio.
    listPictures({ (QSizeF(2000, 1500) * ratio()).toSize() });
    QApplication::processEvents();
    QScrollBar* h = form->ScrollBox1->horizontalScrollBar();
    QScrollBar* v = form->ScrollBox1->verticalScrollBar();
    h->setValue(500);
    v->setValue(400);
    // A slow drag on the screen, a logical pixel a move, while the picture moves under it.
    const QPoint from = form->Image1->mapToGlobal(QPoint(800, 600));
    const QPoint by(-100, -50);
    const QPoint corner = form->Image1->mapToGlobal(QPoint(0, 0));
    mouseAt(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= -by.x(); ++i)
        mouseAt(QEvent::MouseMove, from + by * i / -by.x(), Qt::NoButton, Qt::LeftButton);
    mouseAt(QEvent::MouseButtonRelease, from + by, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(h->value(), 600);
    EXPECT_EQ(v->value(), 450);
    // The picture moved as far as the pointer did.
    EXPECT_EQ(form->Image1->mapToGlobal(QPoint(0, 0)), corner + by);
}

TEST_F(ViewToolsTest, TheZoomIsKeptAcrossStepsUntilAFitCommand)
{
    showPositions({ 400, 300 }, 3);
    for (int i = 0; i < 3; ++i)
        key(Qt::Key_Plus, i > 0);
    form->Image1->panBy(QPoint(-150, 90));
    const double zoom = form->Image1->zoom();
    const QRect drawn = form->Image1->drawnDeviceRect();
    const QPoint middle(form->Image1->deviceSize().width() / 2, form->Image1->deviceSize().height() / 2);
    const QRgb before = painted().pixel(middle);
    key(Qt::Key_Right);
    ASSERT_EQ(form->FCurrent, 1);
    EXPECT_EQ(form->Image1->zoom(), zoom);
    // The same picture point under the middle.
    EXPECT_EQ(form->Image1->drawnDeviceRect(), drawn);
    EXPECT_EQ(painted().pixel(middle), before);
    key(Qt::Key_Left);
    EXPECT_EQ(form->Image1->drawnDeviceRect(), drawn);
    EXPECT_EQ(painted().pixel(middle), before);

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

TEST_F(ViewToolsTest, TurnsShowTheCornersTurnedAndEachEntryKeepsItsTurn)
{
    listPictures({ { 120, 80 }, { 120, 80 } });
    *form->FEntries[0]->Bitmap = quarters(120, 80);
    const QImage decoded = *form->FEntries[0]->Bitmap;
    form->ShowCurrent();
    const QColor red(Qt::red), green(Qt::green), blue(Qt::blue), yellow(Qt::yellow);
    const QColor flat(200, 100, 50); // the second entry's picture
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
        // A step away and back keeps each entry's turn, and each shows its own picture turned,
        // also where both have the same turn.
        { Qt::Key_Right, flat, flat, flat, QStringLiteral("120 x 80") },
        { Qt::Key_L, flat, flat, flat, QStringLiteral("80 x 120") },
        { Qt::Key_Left, green, yellow, red, QStringLiteral("80 x 120") },
        { Qt::Key_Right, flat, flat, flat, QStringLiteral("80 x 120") },
        { Qt::Key_R, flat, flat, flat, QStringLiteral("120 x 80") },
        { Qt::Key_Left, green, yellow, red, QStringLiteral("80 x 120") },
    };
    for (const auto& c : cases) {
        key(c.key);
        const QImage shot = painted();
        const QRect drawn = form->Image1->drawnDeviceRect();
        SCOPED_TRACE(testing::Message() << "entry " << form->FCurrent << ", " << c.size.toStdString());
        EXPECT_EQ(shot.pixelColor(drawn.topLeft() + QPoint(2, 2)), c.topLeft);
        EXPECT_EQ(shot.pixelColor(drawn.topRight() + QPoint(-2, 2)), c.topRight);
        EXPECT_EQ(shot.pixelColor(drawn.bottomLeft() + QPoint(2, -2)), c.bottomLeft);
        EXPECT_TRUE(form->StatusBar1->panelText(4).contains(c.size))
            << form->StatusBar1->panelText(4).toStdString();
        EXPECT_TRUE(form->StatusBar1->Hint().contains(c.size));
    }
    // The bitmap is as decoded.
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
