// Trashing the current entry and putting trashed ones back. User-interface thread only.

#include "app/MainUnit.h"

#include "cache/Walks.h"
#include "platform/PathRules.h"
#include "platform/Trash.h"

#include <QTimer>

namespace {
constexpr size_t kTrashedKept = 100;
} // namespace

void TMainForm::TrashCurrent()
{
    // The ring is the folder's: a listing still being made ends first.
    WaitForListing();
    if (FEntries.empty())
        return;
    // The loader holds an entry by its index, which the removal would shift: it finishes
    // first (a cached folder has none running).
    WaitForLoader();
    const int n = int(FEntries.size());
    if (FCurrent < 0 || FCurrent >= n)
        return;
    const int k = FCurrent;
    // Throws, with nothing removed, when the file cannot be trashed. A file that is not there
    // any more leaves the ring all the same, with nothing to put back.
    std::optional<TrashedFile> trashed = moveFileToTrash(FEntries[size_t(k)]->FileName);

    std::unique_ptr<ImageEntry> entry = std::move(FEntries[size_t(k)]);
    FEntries.erase(FEntries.begin() + k);
    // Handing a large bitmap's memory back costs about as much as showing the next picture:
    // it goes once the next one is on screen.
    if (entry->Bitmap)
        QTimer::singleShot(0, this, [pixels = *entry->Bitmap] { Q_UNUSED(pixels); });
    entry->release();
    if (trashed) {
        FTrashed.push_back(TTrashedEntry { std::move(entry), k, std::move(*trashed) });
        if (FTrashed.size() > kTrashedKept)
            FTrashed.pop_front();
    }
    runAfterRemoval(FCacheStart, FCacheEnd, k, n - 1);
    ApplicationEvents1->wake();
    FLastNavTick = m_services.clock->timeGetTime();

    if (FEntries.empty()) {
        FCurrent = 0;
        if (Timer1->Enabled())
            Timer1->setEnabled(false);
        changeCommandState([](TCommandState& state) { state.slideShowReady = false; });
        Image1->setPicture(QImage());
        ShowNoFacts();
        UpdateMemoryText();
        return;
    }
    FCurrent = k < n - 1 ? k : 0;
    showAfterChange();
}

void TMainForm::RestoreTrashed()
{
    WaitForListing();
    if (FTrashed.empty())
        return;
    WaitForLoader();
    // Throws, with the file left in the trash and remembered, when it cannot go back. One the
    // trash no longer holds as it was left is forgotten, and the one before it is tried.
    while (!restoreFileFromTrash(FTrashed.back().trashed)) {
        FTrashed.pop_back();
        if (FTrashed.empty())
            return;
    }
    TTrashedEntry& last = FTrashed.back();
    // Another folder is listed now: the file is opened as a dropped one is, with its folder.
    if (!FEntries.empty() && folderPart(FEntries.front()->FileName) != folderPart(last.entry->FileName)) {
        const QString name = last.entry->FileName;
        FTrashed.pop_back();
        WMDropFiles({ name });
        return;
    }
    const int n = int(FEntries.size());
    const int k = qBound(0, last.index, n);
    FEntries.insert(FEntries.begin() + k, std::move(last.entry));
    FTrashed.pop_back();
    runAfterInsertion(FCacheStart, FCacheEnd, k, n);
    if (n == 0)
        changeCommandState([](TCommandState& state) { state.slideShowReady = true; });
    ApplicationEvents1->wake();
    FLastNavTick = m_services.clock->timeGetTime();
    FCurrent = k;
    showAfterChange();
}

void TMainForm::showAfterChange()
{
    // The entry now current may not be cached (the one after the trashed entry, or the one
    // put back): decoded on the spot, as a step does.
    if (!isCached(FCurrent))
        LoadCurrent();
    ShowCurrent();
    UpdateMemoryText();
}
