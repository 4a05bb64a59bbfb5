#include "view/ViewTools.h"

#include "app/MainUnit.h"
#include "view/ViewState.h"

#include "codecs/Orientation.h"
#include "platform/FileNames.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QScrollBar>
#include <QUrl>
#include <algorithm>

double nextZoom(double zoom, int direction)
{
    if (zoom <= 0)
        return 1;
    const double next = direction > 0 ? zoom * kZoomStep : zoom / kZoomStep;
    // A hair's difference from 1 is 1: a fit that comes out at 0.99999 steps to 1.25, not to 1.
    constexpr double kSame = 1e-6;
    if (direction > 0 && zoom < 1 - kSame && next > 1)
        return 1;
    if (direction < 0 && zoom > 1 + kSame && next < 1)
        return 1;
    return std::clamp(next, kMinZoom, kMaxZoom);
}

QImage turnedPicture(const QImage& picture, int turns)
{
    return orientedPicture(picture, orientationOfTurns(turns));
}

void TMainForm::TurnBy(int quarters)
{
    if (FCurrent < 0 || size_t(FCurrent) >= FEntries.size() || loaderHolds(FCurrent) || !isCached(FCurrent))
        return;
    ImageEntry& entry = *FEntries[size_t(FCurrent)];
    if (!entry.Bitmap || entry.Bitmap->isNull())
        return;
    entry.Turns = ((entry.Turns + quarters) % 4 + 4) % 4;
    ShowCurrent();
}

void TMainForm::CopyToClipboard()
{
    // A stand-in (the first picture's preview) is not the picture: nothing is copied.
    if (FCurrent < 0 || size_t(FCurrent) >= FEntries.size() || Image1->Picture().isNull()
        || Image1->isStandIn())
        return;
    // The picture as shown (turned, if it is), and the file as a file manager copies it.
    auto* data = new QMimeData;
    data->setImageData(Image1->Picture());
    const QByteArray bytes = fileNameToBytes(FEntries[size_t(FCurrent)]->FileName);
    data->setUrls({ QUrl::fromLocalFile(QFile::decodeName(bytes)) });
    QGuiApplication::clipboard()->setMimeData(data);
}

void TMainForm::ZoomStep(int direction)
{
    if (FEntries.empty() || Image1->Picture().isNull() || Image1->isStandIn())
        return;
    const qreal ratio = Image1->devicePixelRatioF();
    const QRect drawn = Image1->drawnRect();
    QPointF anchor(Image1->width() / 2.0, Image1->height() / 2.0);
    if (m_view->pointerKnown) {
        const QPoint pointer = Image1->mapFromGlobal(m_view->pointer);
        if (drawn.contains(pointer) && Image1->rect().contains(pointer))
            anchor = QPointF(pointer) + QPointF(0.5, 0.5);
    }
    // From the fit mode's own display its scale, as drawn, is where the steps start.
    const double zoom = nextZoom(Image1->zoom() > 0 ? Image1->zoom() : Image1->shownScale(), direction);
    Image1->zoomAt(zoom, anchor * ratio);
    ShowPlace();
}

void TMainForm::EndZoom()
{
    Image1->endZoom();
    ShowPlace();
}

void TMainForm::PanBy(QPoint move)
{
    if (Image1->zoom() > 0) {
        // Not rounded: at a ratio of 1.5 each logical pixel would move the picture by 2.
        Image1->panBy(QPointF(move) * Image1->devicePixelRatioF());
        return;
    }
    // At its own size a picture larger than the view scrolls.
    QScrollBar* h = ScrollBox1->horizontalScrollBar();
    QScrollBar* v = ScrollBox1->verticalScrollBar();
    h->setValue(h->value() - move.x());
    v->setValue(v->value() - move.y());
}
