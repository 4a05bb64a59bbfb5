// Step cost: a forward step onto a cached 24-megapixel picture against a forward step onto the
// same picture uncached (decoded on the spot), timed from the call of the step to the picture
// painted; and the same two steps onto the picture tagged with the Exif orientation 6 (stored
// sideways, shown upright: a quarter turn), against the untagged picture. The paints of the
// picture control are counted: the step's own synchronous status-bar repaint paints the
// window's dirty parts, the picture among them; when the step has not painted the picture by
// the time it returns, the picture control is repainted synchronously, so the figure always
// holds the whole display.
//
// The viewer runs in a maximized window on a 1920 x 1080 screen (offscreen platform unless
// QT_QPA_PLATFORM says otherwise) in fit-to-window mode (--fit changes it). The folder holds
// four copies of the picture, untagged and tagged in turn, so the steps alternate between the
// two. Before a cached step the program's own read-ahead caches the next picture (the idle
// pass with a quiet time of 0), and the viewer is left idle for a moment, as after a user's
// pause; before an uncached step the next picture is released. For each kind of picture,
// cached and uncached steps alternate; --rounds counts the steps of each of the four kinds.
// Then the same steps again with the record panel shown and hidden in turn (the panel reads
// each shown file's Exif, from the tagged copies too).

#include "bench/BenchSupport.h"
#include "widgets/PhotoPanel.h"

#include <QApplication>
#include <QEvent>
#include <QFile>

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

// The file with an APP1 Exif segment of the given orientation right after its SOI marker.
bool tagOrientation(const QString& path, int orientation)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray jpeg = file.readAll();
    file.close();
    // "Exif", two zeros, a little-endian TIFF header, one directory of one SHORT entry.
    const char payload[] = { 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1,
        0, 0, 0, char(orientation), 0, 0, 0, 0, 0, 0, 0 };
    const int length = int(sizeof payload) + 2;
    QByteArray tagged = jpeg.left(2);
    tagged += QByteArray("\xFF\xE1", 2);
    tagged += char(length >> 8);
    tagged += char(length & 0xFF);
    tagged += QByteArray(payload, int(sizeof payload));
    tagged += jpeg.mid(2);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(tagged) == tagged.size();
}

} // namespace

int main(int argc, char** argv)
{
    const bench::Options options = bench::parseOptions(argc, argv, 12);
    QTemporaryDir scratch;
    bench::prepareProcess(scratch);
    QApplication app(argc, argv);
    const bench::BenchImage image = bench::benchImage(options);

    const QStringList files = bench::copyPictures(image.path, scratch.filePath(QStringLiteral("step")), 4);
    for (int i = 1; i < files.size(); i += 2) {
        if (!tagOrientation(files[i], 6)) {
            std::fprintf(stderr, "cannot tag %s\n", qPrintable(files[i]));
            return 1;
        }
    }
    // A quiet time no pause reaches: the benchmark alone decides what is cached.
    constexpr int kNever = 1 << 30;
    bench::Viewer viewer = bench::makeViewer(scratch, options.fit, kNever, files.first());
    TMainForm& form = *viewer.form;
    if (form.FEntries.size() != 4 || !form.FEntries[0]->Bitmap) {
        std::fprintf(stderr, "the viewer did not open %s\n", qPrintable(files.first()));
        return 1;
    }
    form.showMaximized();
    bench::serveFor(300);
    PaintCounter counter;
    form.Image1->installEventFilter(&counter);
    settle(form);

    // [tagged][cached]
    bench::Samples samples[2][2];
    bool nextCachedStep[2] = { true, true };
    QSize drawn[2];
    QSize shownSize[2];
    // Readies the next picture (cached or released) and times the step onto it; -1 on failure.
    const auto step = [&](bool cachedStep) -> double {
        if (cachedStep) {
            // The program's read-ahead decodes the next picture.
            form.FTimeDelay = 0;
            // The driver sleeps out the quiet time it was last given: wake it to the new one.
            form.ApplicationEvents1->wake();
            if (!bench::serveUntil([&] { return nextCached(form); }, 20000)) {
                std::fprintf(stderr, "the read-ahead did not cache the next picture\n");
                return -1;
            }
            form.FTimeDelay = kNever;
            settle(form);
        } else {
            // The next picture is released, so the step decodes it.
            settle(form);
            form.FEntries[size_t(nextIndex(form))]->Bitmap.reset();
        }
        const double ms = timedStep(form, counter);
        if (ms < 0)
            std::fprintf(stderr, "a step did not paint its picture\n");
        return ms;
    };
    for (int round = 0; round < 4 * options.rounds; ++round) {
        const int tagged = nextIndex(form) % 2;
        const bool cachedStep = nextCachedStep[tagged];
        nextCachedStep[tagged] = !cachedStep;
        const double ms = step(cachedStep);
        if (ms < 0)
            return 1;
        samples[tagged][cachedStep ? 1 : 0].add(ms);
        drawn[tagged] = form.Image1->drawnRect().size();
        shownSize[tagged] = form.Image1->Picture().size();
    }

    // The same steps with the record panel shown and hidden in turn, [shown][cached]; the
    // record's read (off this thread) is over before the next step is readied.
    bench::Samples panel[2][2];
    for (int round = 0; round < 4 * options.rounds; ++round) {
        const bool shown = round % 2 != 0;
        const bool cachedStep = round % 4 < 2;
        if (form.FPhotoPanel != shown)
            form.TogglePhotoPanel();
        const double ms = step(cachedStep);
        if (ms < 0)
            return 1;
        if (shown && !bench::serveUntil([&] { return !form.PhotoPanel1->reading(); }, 20000)) {
            std::fprintf(stderr, "the record was never read\n");
            return 1;
        }
        panel[shown ? 1 : 0][cachedStep ? 1 : 0].add(ms);
    }

    bench::printHeader("Step onto a cached against an uncached picture, call to painted");
    for (int tagged = 0; tagged < 2; ++tagged)
        std::printf("  %s picture %d x %d, drawn %d x %d, fit code %d\n",
            tagged ? "tagged 6:" : "untagged:", shownSize[tagged].width(), shownSize[tagged].height(),
            drawn[tagged].width(), drawn[tagged].height(), options.fit);
    bench::printFigure("step onto the cached picture", samples[0][1]);
    bench::printFigure("step onto the uncached picture (decode)", samples[0][0]);
    bench::printFigure("step onto the cached picture, tagged 6", samples[1][1]);
    bench::printFigure("step onto the uncached picture, tagged 6", samples[1][0]);
    bench::printRatio("cached / uncached", samples[0][1].median() / samples[0][0].median(), 1.0 / 20, true);
    bench::printRatio(
        "cached: tagged 6 / untagged", samples[1][1].median() / samples[0][1].median(), 1.1, true);
    bench::printRatio(
        "uncached: tagged 6 / untagged", samples[1][0].median() / samples[0][0].median(), 1.15, true);
    bench::printFigure("step onto the cached picture, record panel hidden", panel[0][1]);
    bench::printFigure("step onto the cached picture, record panel shown", panel[1][1]);
    bench::printFigure("step onto the uncached picture, record panel hidden", panel[0][0]);
    bench::printFigure("step onto the uncached picture, record panel shown", panel[1][0]);
    bench::printRatio("cached: panel shown / hidden", panel[1][1].median() / panel[0][1].median(), 1.1, true);
    bench::printRatio(
        "uncached: panel shown / hidden", panel[1][0].median() / panel[0][0].median(), 1.1, true);
    return 0;
}
