// Step cost: a forward step onto a cached 24-megapixel picture against a forward step onto the
// same picture uncached (decoded on the spot), timed from the call of the step to the picture
// painted. The paints of the picture control are counted: the step's own synchronous
// status-bar repaint paints the window's dirty parts, the picture among them; when the step
// has not painted the picture by the time it returns, the picture control is repainted
// synchronously, so the figure always holds the whole display.
//
// The viewer runs in a maximized window on a 1920 x 1080 screen (offscreen platform unless
// QT_QPA_PLATFORM says otherwise) in fit-to-window mode (--fit changes it). The folder holds
// three copies of the picture. Before a cached step the program's own read-ahead caches the
// next picture (the idle pass with a quiet time of 0), and the viewer is left idle for a
// moment, as after a user's pause; before an uncached step the next picture is released.
// Cached and uncached steps alternate.

#include "bench/BenchSupport.h"

#include <QApplication>
#include <QEvent>

#include <cstdio>

namespace {

class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

int nextIndex(const TMainForm& form)
{
    return (form.FCurrent + 1) % int(form.FEntries.size());
}

bool nextCached(const TMainForm& form)
{
    return form.FEntries[size_t(nextIndex(form))]->Bitmap != nullptr
        && !form.FLoading.load(std::memory_order_acquire);
}

// The user's pause: whatever the last display started (its smooth copy) is done.
void settle(TMainForm& form)
{
    form.Image1->finishDisplayCopy();
    bench::serveFor(150);
}

// One forward step and the forced paint; returns its milliseconds, or -1 when the step did
// not paint the new picture.
double timedStep(TMainForm& form, PaintCounter& counter)
{
    const int paintsBefore = counter.paints;
    bool handled = false;
    const double t0 = bench::nowMs();
    form.ScrollBox1MouseWheelDown(form.ScrollBox1, Qt::NoModifier, QPoint(), handled);
    if (counter.paints == paintsBefore)
        form.Image1->repaint();
    const double t1 = bench::nowMs();
    const ImageEntry& shown = *form.FEntries[size_t(form.FCurrent)];
    if (counter.paints == paintsBefore || !shown.Bitmap || shown.Bitmap->isNull()
        || form.Image1->Picture().cacheKey() != shown.Bitmap->cacheKey())
        return -1;
    return t1 - t0;
}

} // namespace

int main(int argc, char** argv)
{
    const bench::Options options = bench::parseOptions(argc, argv, 12);
    QTemporaryDir scratch;
    bench::prepareProcess(scratch);
    QApplication app(argc, argv);
    const bench::BenchImage image = bench::benchImage(options);

    const QStringList files = bench::copyPictures(image.path, scratch.filePath(QStringLiteral("step")), 3);
    // A quiet time no pause reaches: the benchmark alone decides what is cached.
    constexpr int kNever = 1 << 30;
    bench::Viewer viewer = bench::makeViewer(scratch, options.fit, kNever, files.first());
    TMainForm& form = *viewer.form;
    if (form.FEntries.size() != 3 || !form.FEntries[0]->Bitmap) {
        std::fprintf(stderr, "the viewer did not open %s\n", qPrintable(files.first()));
        return 1;
    }
    form.showMaximized();
    bench::serveFor(300);
    PaintCounter counter;
    form.Image1->installEventFilter(&counter);
    settle(form);

    bench::Samples cached;
    bench::Samples uncached;
    for (int round = 0; round < options.rounds; ++round) {
        // Cached: the program's read-ahead decodes the next picture.
        form.FTimeDelay = 0;
        if (!bench::serveUntil([&] { return nextCached(form); }, 20000)) {
            std::fprintf(stderr, "the read-ahead did not cache the next picture\n");
            return 1;
        }
        form.FTimeDelay = kNever;
        settle(form);
        const double hit = timedStep(form, counter);

        // Uncached: the next picture is released, so the step decodes it.
        settle(form);
        form.FEntries[size_t(nextIndex(form))]->Bitmap.reset();
        const double miss = timedStep(form, counter);
        if (hit < 0 || miss < 0) {
            std::fprintf(stderr, "a step did not paint its picture\n");
            return 1;
        }
        cached.add(hit);
        uncached.add(miss);
    }

    bench::printHeader("Step onto a cached against an uncached picture, call to painted");
    const QImage& shown = form.Image1->Picture();
    std::printf("  picture %d x %d, drawn %d x %d, fit code %d\n", shown.width(), shown.height(),
        form.Image1->drawnRect().width(), form.Image1->drawnRect().height(), options.fit);
    bench::printFigure("step onto the cached picture", cached);
    bench::printFigure("step onto the uncached picture (decode)", uncached);
    bench::printRatio("cached / uncached", cached.median() / uncached.median(), 1.0 / 20, true);
    return 0;
}
