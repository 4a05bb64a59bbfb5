#include "view/DrawnFrame.h"

#include "app/MainUnit.h"
#include "platform/SystemMetrics.h"
#include "view/WindowFrame.h"

void takeDrawnFrame(TMainForm& form)
{
    if (!qtDrawsWindowDecorations() || !form.isVisible())
        return;
    const QMargins drawn = frameMargins(&form);
    // One side of the frame, the thicker one; the title bar is the top less the frame below.
    const int frameX = (drawn.left() + drawn.right() + 1) / 2;
    const int frameY = drawn.bottom();
    const int caption = drawn.top() - drawn.bottom();
    if (frameX == form.FFrameX && frameY == form.FFrameY && caption == form.FCaptionHeight)
        return;
    form.FFrameX = frameX;
    form.FFrameY = frameY;
    form.FCaptionHeight = caption;
    // As the construction makes them of the window system's figures.
    form.FExtraHeight = 2 * form.FFrameY + form.FMenuHeight + form.FCaptionHeight + form.StatusBar1->height();
    form.FExtraWidth = 2 * form.FFrameX;
    if (!form.FEntries.empty() && !form.FFullScreen && form.Pop_FitToDesktop->isChecked())
        form.SizeWindowToImage();
}
