// The thumbnail grid in the window: G shows it in place of the picture, on the ring's entries
// with the current one selected; G, Esc, Enter or a double click go back to the picture on the
// selected entry, by a step of the ring (cache/StepTo.cpp). The grid's keys are rows of the
// input table (view/Input.cpp). User-interface thread only.

#include "app/MainUnit.h"

#include "cache/Decoding.h"
#include "cache/ThumbnailMaker.h"
#include "platform/ErrorGuard.h"
#include "platform/FileNames.h"
#include "platform/Processors.h"
#include "widgets/ThumbnailGrid.h"

#include <QVBoxLayout>

namespace {

QString namePart(const QString& path)
{
    return shownFileName(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
}

} // namespace

bool TMainForm::gridShown() const
{
    return Grid1 && Grid1->isVisible();
}

void TMainForm::buildGrid()
{
    Grid1 = new TThumbnailGrid(Panel1);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->hide();
    static_cast<QVBoxLayout*>(Panel1->layout())->addWidget(Grid1);
    const auto entry = [this](int i) -> const ImageEntry* {
        return i >= 0 && std::size_t(i) < FEntries.size() ? FEntries[std::size_t(i)].get() : nullptr;
    };
    Grid1->nameOf = [entry](int i) { return entry(i) ? namePart(entry(i)->FileName) : QString(); };
    Grid1->pathOf = [entry](int i) { return entry(i) ? entry(i)->FileName : QString(); };
    Grid1->cachedOf = [this, entry](int i) { return entry(i) && !loaderHolds(i) && isCached(i); };
    // The helpers leave the window's own thread its processor.
    m_thumbnails = std::make_unique<ThumbnailMaker>(ThumbnailCache(), std::max(1, usableProcessors() - 1),
        [memory = m_services.memory] { return availableBytesOf(*memory); });
    connect(Grid1, &TThumbnailGrid::thumbnailsWanted, m_thumbnails.get(),
        [this](const QStringList& paths, int size) {
            std::vector<ThumbnailRequest> requests;
            requests.reserve(std::size_t(paths.size()));
            for (const QString& path : paths)
                requests.push_back({ path, size });
            m_thumbnails->want(std::move(requests));
        });
    connect(m_thumbnails.get(), &ThumbnailMaker::made, Grid1, &TThumbnailGrid::setThumbnail,
        Qt::QueuedConnection);
    connect(Grid1, &TThumbnailGrid::activated, this, [this](int) { guarded([this] { LeaveGrid(); }); });
}

void TMainForm::ShowGrid()
{
    if (gridShown())
        return;
    // The grid shows the folder: a listing still being made ends first.
    WaitForListing();
    if (!Grid1)
        buildGrid();
    ScrollBox1->hide();
    Grid1->show();
    Grid1->setEntries(int(FEntries.size()), FCurrent);
    Grid1->setFocus(Qt::OtherFocusReason);
}

void TMainForm::LeaveGrid()
{
    if (!gridShown())
        return;
    const int selected = Grid1->selected();
    // Nothing is made for a grid no one sees.
    m_thumbnails->want({});
    Grid1->hide();
    ScrollBox1->show();
    ScrollBox1->setFocus(Qt::OtherFocusReason);
    StepTo(selected);
}

void TMainForm::RefreshGrid()
{
    if (gridShown())
        Grid1->setEntries(int(FEntries.size()), FCurrent);
}

void TMainForm::GridMoveBy(GridMove move)
{
    if (gridShown())
        Grid1->move(move);
}

void TMainForm::GridCellSize(int steps)
{
    if (gridShown())
        Grid1->changeCellSize(steps);
}

void TMainForm::GridTrash()
{
    if (!gridShown() || FEntries.empty())
        return;
    StepTo(Grid1->selected());
    TrashCurrent();
    RefreshGrid();
}

void TMainForm::GridRestore()
{
    if (!gridShown())
        return;
    RestoreTrashed();
    RefreshGrid();
}
