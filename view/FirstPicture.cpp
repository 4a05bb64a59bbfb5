// The first opening's preview: a large picture named on the command line is painted from its
// scaled decode while its full decode still runs (cache/EarlyDecode.h). User-interface thread
// only, but for the notice that the early decode posts here.

#include "app/MainUnit.h"

#include "cache/EarlyDecode.h"
#include "codecs/PictureColours.h"
#include "platform/ErrorGuard.h"
#include "platform/Processors.h"
#include "view/WindowFrame.h"
#include "widgets/DrawingRule.h"

#include <exception>
#include <utility>

namespace {

// The device pixels a picture of pictureSize takes in the window as the display rule has just
// set the picture control, before the window is shown: the control gets its size from the
// scroll box only then, so a scaled picture is measured against the panel the scroll box fills
// (less the box's frame), which the window's layout has sized.
QSize firstDrawnSize(TMainForm& form, QSize pictureSize)
{
    if (!form.Image1->Stretch() || !form.Image1->Proportional())
        return pictureSize;
    layoutNow(&form);
    const int frame = 2 * form.ScrollBox1->frameWidth();
    const qreal ratio = form.devicePixelRatioF();
    const QSize client(
        qRound((form.Panel1->width() - frame) * ratio), qRound((form.Panel1->height() - frame) * ratio));
    return drawnRectFor(pictureSize, client, true, true).size();
}

} // namespace

bool TMainForm::ShowFirstPreview()
{
    // At its own size a picture has nothing to scale, and a preview would show it coarser.
    if (Pop_NoFit->isChecked() || FFullScreen || FCurrent < 0 || std::size_t(FCurrent) >= FEntries.size())
        return false;
    ImageEntry& entry = *FEntries[std::size_t(FCurrent)];
    std::optional<PicturePreview> preview = waitForEarlyPreview(entry.FileName);
    if (!preview)
        return false;
    // In the colours its picture will have.
    convertToDisplayColours(preview->picture, pictureFileColourSpace(entry.FileName),
        m_services.displayColours, usableProcessors());
    Image1->setStandIn(preview->picture, preview->pictureSize);
    ApplyDisplayRule();
    const QSize drawn = firstDrawnSize(*this, preview->pictureSize);
    if (drawn.width() > preview->picture.width() || drawn.height() > preview->picture.height()) {
        // Shown larger than the preview has pixels: the picture itself comes first.
        Image1->setPicture(QImage());
        return false;
    }
    ShowFacts(entry, preview->pictureSize.width(), preview->pictureSize.height());
    ShowPlace();
    m_firstPending = entry.FileName;
    // The notice comes on the decode's thread and wakes this one for the rest; the window's
    // destructor cancels it first.
    if (!m_firstPictureSignal) {
        m_firstPictureSignal = std::make_shared<WakeSignal>();
        m_firstPictureSignal->wakeEventLoop([this] { guarded([this] { FinishFirstPicture(); }); });
    }
    whenEarlyDecodeEnds([signal = m_firstPictureSignal] { signal->notify(); });
    return true;
}

void TMainForm::FinishFirstPicture()
{
    // Another opening came first: whatever it did not take goes.
    if (m_firstPending.isEmpty()) {
        dropEarlyDecode();
        return;
    }
    const QString path = std::exchange(m_firstPending, QString());
    const bool standsIn = FCurrent >= 0 && std::size_t(FCurrent) < FEntries.size()
        && FEntries[std::size_t(FCurrent)]->FileName == path && !isCached(FCurrent) && !loaderHolds(FCurrent);
    if (!standsIn) {
        dropEarlyDecode();
        return;
    }
    // The read-ahead found nothing to do while the current entry had no bitmap.
    ApplicationEvents1->wake();
    try {
        LoadCurrent();
    } catch (...) {
        // The preview goes with its picture's failure: the window shows what a failed first
        // opening shows.
        Image1->setPicture(QImage());
        throw;
    }
    ShowCurrent();
}
