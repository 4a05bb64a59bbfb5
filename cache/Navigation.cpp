// The two navigation steps. User-interface thread only.
//
// They are not mirror images: the forward step releases behind the current entry, and only
// after a decode on the spot; the backward step releases the far end of the run ahead of it
// after every step, but only while no loader runs. Memory is short here when the free
// fraction is strictly below the threshold (the idle pass also counts equality).
//
// A decode on the spot that is refused only for the memory it needs first makes room in the
// same order: before the refusal stands, the step releases one picture after another as its
// own release loop would, and tries again, until the picture fits or nothing is left.

#include "app/MainUnit.h"

#include "cache/Walks.h"
#include "platform/Exceptions.h"

namespace {

constexpr int kReleaseBudget = 10;

enum class Direction { Forward, Backward };

// After a wait for the loader the step shows whatever entry is current then. Steps run inside
// the wait leave it decoded; an opening run inside the wait may have left a listing whose
// current entry has no bitmap (its chosen file was not found), which must not be shown.
bool currentIsShowable(const TMainForm& form)
{
    return !form.FEntries.empty() && form.isCached(form.FCurrent);
}

// Whether the loader failed to decode the current entry: the step then decodes it itself,
// which shows the error.
bool currentFailedInLoader(const TMainForm& form)
{
    return !form.FEntries.empty() && form.FEntries[size_t(form.FCurrent)]->DecodeFailed;
}

// What a step finds on the entry it moved to. A loader that holds it is waited for first.
enum class Arrival {
    Cached, // show it
    Decode, // decode it here first: not cached, or the loader failed on it
    NothingToShow, // an opening inside the wait left no showable entry
};

Arrival arrive(TMainForm& form)
{
    if (!form.loaderHolds(form.FCurrent))
        return form.isCached(form.FCurrent) ? Arrival::Cached : Arrival::Decode;
    form.WaitForLoader();
    if (currentFailedInLoader(form))
        return Arrival::Decode;
    return currentIsShowable(form) ? Arrival::Cached : Arrival::NothingToShow;
}

// Runs release while memory is short (the free fraction strictly below the threshold), at
// most kReleaseBudget times, probing memory after each.
template <class Release> void releaseWhileShort(TMainForm& form, Release release)
{
    double freeFraction = form.ProbeMemory();
    for (int budget = kReleaseBudget; freeFraction < double(form.FMemoryThreshold) && budget > 0; --budget) {
        release();
        freeFraction = form.ProbeMemory();
    }
}

// The backward step's release: the far end of the cached run ahead of the current entry, with
// FCacheEnd counted down by one (not set from the victim). Returns the victim, or FCurrent
// when there is nothing ahead to release.
int releaseAhead(TMainForm& form)
{
    const int n = int(form.FEntries.size());
    const int v = releaseAheadVictim(n, form.FCurrent, [&form](int k) { return form.inCachedRun(k); });
    if (v != form.FCurrent) {
        form.FEntries[size_t(v)]->release();
        form.FCacheEnd = form.FCacheEnd - 1 < 0 ? n - 1 : form.FCacheEnd - 1;
    }
    return v;
}

// One release to make room for the current entry's decode, in the order the step releases
// after it: behind the current entry from the far end (the forward step's ReleaseBehind), or
// ahead of it from the far end (the backward step's). The entry on screen, shown, is kept: the
// picture control holds its picture, so releasing it would give nothing back. Nothing is
// released while a loader runs, as in the steps' own loops. False when nothing was released.
bool releaseForRoom(TMainForm& form, Direction direction, int shown)
{
    if (form.FLoading.load(std::memory_order_acquire))
        return false;
    const int n = int(form.FEntries.size());
    const auto inRun = [&form](int k) { return form.inCachedRun(k); };
    const int v = direction == Direction::Forward ? releaseBehindVictim(n, form.FCurrent, inRun)
                                                  : releaseAheadVictim(n, form.FCurrent, inRun);
    if (v == form.FCurrent || v == shown)
        return false;
    if (direction == Direction::Forward)
        form.ReleaseBehind();
    else
        releaseAhead(form);
    return true;
}

// LoadCurrent for a step, making room first when the picture does not fit the memory free.
void loadForStep(TMainForm& form, Direction direction, int shown)
{
    for (;;) {
        try {
            form.LoadCurrent();
            return;
        } catch (const EPictureTooLarge& refusal) {
            // The failed decode left the current entry its empty bitmap, so the walks start
            // from a cached current entry, as after a decode.
            if (!refusal.ForMemory() || !releaseForRoom(form, direction, shown))
                throw;
        }
    }
}

} // namespace

bool TMainForm::isCached(int i) const
{
    return FEntries[size_t(i)]->Bitmap != nullptr;
}

bool TMainForm::inCachedRun(int i) const
{
    const ImageEntry& entry = *FEntries[size_t(i)];
    return entry.Bitmap != nullptr || entry.DecodeFailed;
}

bool TMainForm::loaderHolds(int i) const
{
    return FLoading.load(std::memory_order_acquire) && FLoadingIndex == i;
}

void TMainForm::ScrollBox1MouseWheelDown(QObject*, Qt::KeyboardModifiers, QPoint, bool& Handled)
{
    // A step before the folder's listing has ended waits for it.
    WaitForListing();
    const int n = int(FEntries.size());
    if (n == 0)
        return;
    // The step gives the idle pass a new situation (and, once done, a new quiet time).
    ApplicationEvents1->wake();
    const int shown = FCurrent;
    FCurrent = FCurrent + 1 >= n ? 0 : FCurrent + 1;

    const Arrival arrival = arrive(*this);
    if (arrival == Arrival::NothingToShow)
        return;
    if (arrival == Arrival::Decode) {
        loadForStep(*this, Direction::Forward, shown);
        FCacheEnd = FCurrent;
        releaseWhileShort(*this, [this] {
            if (!FLoading.load(std::memory_order_acquire))
                ReleaseBehind();
        });
    }

    ShowCurrent();
    UpdateMemoryText();
    FLastNavTick = m_services.clock->timeGetTime();
    Handled = true;
}

void TMainForm::ScrollBox1MouseWheelUp(QObject*, Qt::KeyboardModifiers, QPoint, bool& Handled)
{
    WaitForListing();
    const int n = int(FEntries.size());
    if (n == 0)
        return;
    ApplicationEvents1->wake();
    const int shown = FCurrent;
    FCurrent = FCurrent - 1 < 0 ? n - 1 : FCurrent - 1;

    const Arrival arrival = arrive(*this);
    if (arrival == Arrival::NothingToShow)
        return;
    if (arrival == Arrival::Decode) {
        loadForStep(*this, Direction::Backward, shown);
        FCacheStart = FCurrent;
    }

    ShowCurrent();
    UpdateMemoryText();

    if (!FLoading.load(std::memory_order_acquire))
        releaseWhileShort(*this, [this] { releaseAhead(*this); });

    FLastNavTick = m_services.clock->timeGetTime();
    Handled = true;
}
