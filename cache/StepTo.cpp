// The step onto any entry of the ring (the thumbnail grid's choice). User-interface thread only.
//
// The cached run stays one stretch of the ring around the shown entry, as the read-ahead and
// the releases walk it: a step inside it or onto either of its neighbours keeps it (growing it
// by that one), a step further away starts a new run there, and the pictures of the old run are
// released, as an opening does.

#include "app/MainUnit.h"

namespace {

// Whether k lies on the ring's stretch from start to end (inclusive, wrapping past the last).
bool onStretch(int start, int end, int k)
{
    return start <= end ? start <= k && k <= end : k >= start || k <= end;
}

} // namespace

void TMainForm::StepTo(int k)
{
    WaitForListing();
    if (k < 0 || k >= int(FEntries.size()))
        return;
    ApplicationEvents1->wake();
    WaitForLoader();
    const int n = int(FEntries.size());
    if (k >= n)
        return;
    if (k != FCurrent) {
        if (onStretch(FCacheStart, FCacheEnd, k)) {
            // Inside the run: nothing of it changes.
        } else if (k == (FCacheEnd + 1) % n) {
            FCacheEnd = k;
        } else if (k == (FCacheStart + n - 1) % n) {
            FCacheStart = k;
        } else {
            for (const std::unique_ptr<ImageEntry>& entry : FEntries)
                entry->release();
            FCacheStart = k;
            FCacheEnd = k;
        }
        FCurrent = k;
    }
    const ImageEntry& entry = *FEntries[std::size_t(FCurrent)];
    if (!entry.Bitmap || entry.DecodeFailed)
        LoadCurrent();
    ShowCurrent();
    UpdateMemoryText();
    FLastNavTick = m_services.clock->timeGetTime();
}
