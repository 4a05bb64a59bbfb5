// The two navigation steps. User-interface thread only.
//
// They are not mirror images: the forward step releases behind the current entry, and only
// after a decode on the spot; the backward step releases the far end of the run ahead of it
// after every step, but only while no loader runs. Memory is short here when the free
// fraction is strictly below the threshold (the idle pass also counts equality).

#include "app/MainUnit.h"

#include "cache/Walks.h"

namespace {

constexpr int kReleaseBudget = 10;

// After a wait for the loader the step shows whatever entry is current then. Steps run inside
// the wait leave it decoded; an opening run inside the wait may have left a listing whose
// current entry has no bitmap (its chosen file was not found), which must not be shown.
bool currentIsShowable(const TMainForm& form)
{
    return !form.FEntries.empty() && form.isCached(form.FCurrent);
}

} // namespace

bool TMainForm::isCached(int i) const
{
    return FEntries[size_t(i)]->Bitmap != nullptr;
}

bool TMainForm::loaderHolds(int i) const
{
    return FLoading.load(std::memory_order_acquire) && FLoadingIndex == i;
}

void TMainForm::ScrollBox1MouseWheelDown(QObject*, Qt::KeyboardModifiers, QPoint, bool& Handled)
{
    const int n = int(FEntries.size());
    if (n == 0)
        return;
    // The step gives the idle pass a new situation (and, once done, a new quiet time).
    ApplicationEvents1->wake();
    FCurrent = FCurrent + 1 >= n ? 0 : FCurrent + 1;

    if (loaderHolds(FCurrent)) {
        WaitForLoader();
        if (!currentIsShowable(*this))
            return;
    } else if (!isCached(FCurrent)) {
        LoadCurrent();
        FCacheEnd = FCurrent;
        double freeFraction = ProbeMemory();
        for (int budget = kReleaseBudget; freeFraction < double(FMemoryThreshold) && budget > 0; --budget) {
            if (!FLoading.load(std::memory_order_acquire))
                ReleaseBehind();
            freeFraction = ProbeMemory();
        }
    }

    ShowCurrent();
    UpdateMemoryText();
    FLastNavTick = m_services.clock->timeGetTime();
    Handled = true;
}

void TMainForm::ScrollBox1MouseWheelUp(QObject*, Qt::KeyboardModifiers, QPoint, bool& Handled)
{
    const int n = int(FEntries.size());
    if (n == 0)
        return;
    ApplicationEvents1->wake();
    FCurrent = FCurrent - 1 < 0 ? n - 1 : FCurrent - 1;

    if (loaderHolds(FCurrent)) {
        WaitForLoader();
        if (!currentIsShowable(*this))
            return;
    } else if (!isCached(FCurrent)) {
        LoadCurrent();
        FCacheStart = FCurrent;
    }

    ShowCurrent();
    UpdateMemoryText();

    if (!FLoading.load(std::memory_order_acquire)) {
        double freeFraction = ProbeMemory();
        for (int budget = kReleaseBudget; freeFraction < double(FMemoryThreshold) && budget > 0; --budget) {
            const int size = int(FEntries.size());
            const int v = releaseAheadVictim(size, FCurrent, [this](int k) { return isCached(k); });
            if (v != FCurrent) {
                FEntries[size_t(v)]->Bitmap.reset();
                FCacheEnd = FCacheEnd - 1 < 0 ? size - 1 : FCacheEnd - 1;
            }
            freeFraction = ProbeMemory();
        }
    }

    FLastNavTick = m_services.clock->timeGetTime();
    Handled = true;
}
