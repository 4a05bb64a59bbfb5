#include "app/MainUnit.h"

#include "view/GaugeGeometry.h"
#include "view/ViewState.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr int kMemoryPanel = 0;
constexpr int kGaugePanel = 1;
constexpr int kMapPanel = 2;
constexpr int kHintRise = 80;

void fill(QPainter& canvas, const QRect& r, const QColor& colour)
{
    // The canvas's brush does the filling, as the owner-draw contract has it.
    canvas.setBrush(QBrush(colour, Qt::SolidPattern));
    canvas.fillRect(r, canvas.brush());
}

GaugeBar gaugeFor(const MEMORYSTATUSEX& status, const QRect& r)
{
    return gaugeBar(status.ullAvailPhys, status.ullTotalPhys, r.left(), r.left() + r.width());
}

CacheMap mapFor(const TMainForm& form, const QRect& r)
{
    return cacheMap(r.left(), r.top(), r.left() + r.width(), r.top() + r.height(), int(form.FEntries.size()),
        form.FCacheStart, form.FCacheEnd, form.FCurrent);
}

// Asks the picture control to prepare the display copies of the cached neighbours of the
// current entry (not one a loader is still writing), so the next step in either direction
// costs only the blit. Cheap when they are prepared already.
void prepareNeighbours(TMainForm& form)
{
    const int n = int(form.FEntries.size());
    if (n < 2 || form.FCurrent < 0 || form.FCurrent >= n)
        return;
    for (const int i : { (form.FCurrent + 1) % n, (form.FCurrent + n - 1) % n }) {
        // The loader fills its entry's bitmap on its own thread until it clears FLoading.
        if (form.loaderHolds(i))
            continue;
        if (const QImage* bitmap = form.FEntries[size_t(i)]->Bitmap.get())
            form.Image1->prepare(*bitmap);
    }
}

} // namespace

void TMainForm::UpdateMemoryText()
{
    // Every step and every idle pass comes here: the moment to have the pictures around the
    // current one ready for the screen, read-ahead ones included.
    prepareNeighbours(*this);

    TStatusPicture now;
    now.memoryText = memoryText(FMemStatus.ullAvailPhys, FMemStatus.ullTotalPhys);
    now.hasEntries = !FEntries.empty();
    if (now.hasEntries) {
        now.gaugePanel = StatusBar1->panelRect(kGaugePanel);
        now.gauge = gaugeFor(FMemStatus, now.gaugePanel);
        now.mapPanel = StatusBar1->panelRect(kMapPanel);
        now.map = mapFor(*this, now.mapPanel);
    }
    // The idle pass calls this about a thousand times a second: a repaint that would draw
    // exactly what the last one drew, with nothing painted over it since, is left out.
    ViewState& view = *m_view;
    const bool onScreen = view.drawnStatusValid && view.drawnStatusPaints == StatusBar1->paintCount();
    if (onScreen && now == view.drawnStatus)
        return;
    if (onScreen && now.hasEntries == view.drawnStatus.hasEntries
        && now.gaugePanel == view.drawnStatus.gaugePanel && now.mapPanel == view.drawnStatus.mapPanel) {
        // Only the insides of the panels that differ from the screen are drawn again (most
        // passes change the memory text alone); their borders and the rest of the bar stay.
        // The text goes straight into the panel: setPanelText would schedule a second paint
        // of what this repaint draws now.
        QRegion changed;
        if (now.memoryText != view.drawnStatus.memoryText) {
            StatusBar1->Panels[kMemoryPanel].Text = now.memoryText;
            changed += StatusBar1->panelRect(kMemoryPanel);
        }
        if (now.gauge != view.drawnStatus.gauge)
            changed += now.gaugePanel;
        if (now.map != view.drawnStatus.map)
            changed += now.mapPanel;
        StatusBar1->repaint(changed);
    } else {
        StatusBar1->setPanelText(kMemoryPanel, now.memoryText);
        StatusBar1->repaintNow();
    }
    view.drawnStatus = std::move(now);
    view.drawnStatusPaints = StatusBar1->paintCount();
    view.drawnStatusValid = true;
}

MemoryWatch::Matters TMainForm::memoryShownDiffers() const
{
    const bool gaugeShown = !FEntries.empty();
    const QRect gauge = gaugeShown ? StatusBar1->panelRect(kGaugePanel) : QRect();
    return [gaugeShown, gauge](const MEMORYSTATUSEX& shown, const MEMORYSTATUSEX& now) {
        return memoryText(shown.ullAvailPhys, shown.ullTotalPhys)
            != memoryText(now.ullAvailPhys, now.ullTotalPhys)
            || (gaugeShown && gaugeFor(shown, gauge) != gaugeFor(now, gauge));
    };
}

void TMainForm::StatusBar1DrawPanel(TStatusBar*, int Panel, const QRect& Rect, QPainter& Canvas)
{
    if (FEntries.empty())
        return;
    const int left = Rect.left();
    const int top = Rect.top();
    const int right = Rect.left() + Rect.width();
    const int bottom = Rect.top() + Rect.height();
    if (Panel == kGaugePanel) {
        const GaugeBar bar = gaugeFor(FMemStatus, Rect);
        fill(Canvas, rectLTRB(left, top, bar.right, bottom), clSkyBlue);
        Canvas.setBrush(Qt::NoBrush);
        const QFontMetrics metrics(Canvas.font());
        const QPoint at
            = gaugeTextPos(left, top, right, bottom, metrics.horizontalAdvance(bar.text), metrics.height());
        Canvas.drawText(at.x(), at.y() + metrics.ascent(), bar.text);
        return;
    }
    // The map follows the folder's listing.
    if (listingPending())
        return;
    const CacheMap map = mapFor(*this, Rect);
    fill(Canvas, map.background, clMoneyGreen);
    fill(Canvas, map.run, clTeal);
    if (!map.wrapRun.isNull())
        fill(Canvas, map.wrapRun, clTeal);
    fill(Canvas, map.marker, clRed);
}

void TMainForm::ApplicationEvents1ShowHint(QString&, bool&, THintInfo& HintInfo)
{
    HintInfo.HintPos.ry() -= kHintRise;
}
