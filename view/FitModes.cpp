#include "app/MainUnit.h"

#include "platform/SystemMetrics.h"
#include "view/RestoredSize.h"
#include "view/WindowFrame.h"
#include "view/WindowSizing.h"
#include "widgets/DrawingRule.h"

namespace {

// Checks the two items of one mode and clears the six others.
void checkFitMode(TMainForm& form, int code)
{
    form.changeCommandState([code](TCommandState& state) { state.fitCode = code; });
}

// The menu bar's height in the window's layout at a given width (it may wrap), 0 while hidden.
int menuBarHeight(const QMenuBar* bar, int width)
{
    if (!bar || bar->isHidden())
        return 0;
    int h = bar->heightForWidth(qMax(width, bar->minimumWidth()));
    if (h < 0)
        h = bar->sizeHint().height();
    return qMax(h, bar->minimumSizeHint().height());
}

} // namespace

void TMainForm::Pop_FitToWindowClick(QObject*)
{
    checkFitMode(*this, kFitToWindow);
    Image1->endZoom();
    StretchToPanel();
}

void TMainForm::Pop_NoFitClick(QObject*)
{
    checkFitMode(*this, kNoFit);
    Image1->endZoom();
    ShowActualSize();
}

void TMainForm::Pop_FitToDesktopClick(QObject*)
{
    checkFitMode(*this, kFitToDesktop);
    Image1->endZoom();
    SizeWindowToImage();
}

void TMainForm::Pop_FitToWindowOnlyBigClick(QObject*)
{
    checkFitMode(*this, kFitToWindowOnlyBig);
    Image1->endZoom();
    FitIfLarger();
}

void TMainForm::StretchToPanel()
{
    Image1->setStretch(true);
    Image1->setProportional(true);
    Image1->setAlign(alClient);
}

void TMainForm::ShowActualSize()
{
    Image1->setStretch(false);
    Image1->setProportional(false);
    Image1->setAlign(alNone);
}

void TMainForm::FitIfLarger()
{
    if (FEntries.empty())
        return;
    layoutNow(this);
    // Counted in the screen's pixels, as the picture is drawn at its own size.
    const QSize picture = logicalSizeFor(Image1->pictureSize(), Image1->devicePixelRatioF());
    if (picture.height() > Panel1->height()) {
        StretchToPanel();
        return;
    }
    if (picture.width() > Panel1->width())
        StretchToPanel();
    else
        ShowActualSize();
}

void TMainForm::SizeWindowToImage()
{
    if (FEntries.empty() || FFullScreen)
        return;
    WindowSizingInput in;
    in.picture = Image1->pictureSize();
    in.workArea = services().metrics->workArea(this);
    in.extraWidth = FExtraWidth + photoPanelWidth();
    in.extraHeight = FExtraHeight;
    in.minClientWidth = FMinClientWidth;
    in.statusHeight = StatusBar1->height();
    in.ratio = devicePixelRatioF();
    const QMargins frame = countedWindowFrame();
    const int frameWidth = frame.left() + frame.right();
    const int frameHeight = frame.top() + frame.bottom();
    const WindowSizing sizing
        = sizeWindowToPicture(in, frameWidth, frameHeight + menuBarHeight(MainMenu1, width()));

    // Where the work area is the whole output, a window as large as it in either direction is
    // left to the compositor, which keeps a maximized window clear of its panels; the picture
    // is then scaled to the space it leaves.
    if (!workAreaKnown() && sizing.reachesWorkArea(in.workArea)) {
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
        StretchToPanel();
        return;
    }
    // The record panel stands beside the picture: the window is wider by it.
    if (sizing.fits) {
        const QSize client = sizing.client + QSize(photoPanelWidth(), 0);
        resizeNormal(
            this, QSize(client.width(), client.height() + menuBarHeight(MainMenu1, client.width())), frame);
        ShowActualSize();
        return;
    }
    // The origin of the window's screen, not the work area's; where the compositor places
    // windows, it stays where the compositor put it.
    if (windowPositionsKnown()) {
        moveFrameTo(this, services().metrics->screenGeometry(this).topLeft(), frame);
        m_storedPlace = false;
    }
    if (sizing.windowWidth >= 0) {
        const int width = sizing.windowWidth - frameWidth;
        resize(width, sizing.client.height() + menuBarHeight(MainMenu1, width));
    } else {
        resize(sizing.client.width() + photoPanelWidth(), sizing.windowHeight - frameHeight);
    }
    StretchToPanel();
}

QMargins TMainForm::countedWindowFrame() const
{
    // The frame the window system reports around the shown window; until then (the opening of
    // the command line's file, a shown window not framed yet), the one it announced at
    // start-up; back from full screen until the window manager has framed the window again,
    // the one it had.
    return countedFrame(this, QMargins(FFrameX, FCaptionHeight + FFrameY, FFrameX, FFrameY), FSavedFrame);
}

int TMainForm::clientWidth() const
{
    return width();
}

int TMainForm::clientHeight() const
{
    return height() - menuBarHeight(MainMenu1, width());
}

void TMainForm::setClientWidth(int width)
{
    resize(width, height());
}

void TMainForm::setClientHeight(int height)
{
    resize(width(), height + menuBarHeight(MainMenu1, width()));
}
