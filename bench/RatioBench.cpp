// Step cost on a high-density screen: a forward step onto a cached 24-megapixel picture on a
// screen of device pixel ratio 2 against the same step on a screen of ratio 1 with the same
// device pixels (1920 x 1080: 960 x 540 logical pixels at 2), timed from the call of the step to
// the picture painted, as bench_step times it.
//
// The offscreen platform gets the two screens side by side, and one maximized viewer moves from
// one to the other, alternating the order every round. Before each step the next picture is
// cached by the program's read-ahead and its display copy is prepared for the screen the window
// is on, then the viewer is left idle for a moment, as after a user's pause.

#include "bench/BenchSupport.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWindow>

#include <cstdio>

namespace {

constexpr const char* kScreens
    = R"([{"name":"plain","x":0,"y":0,"width":1920,"height":1080,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1},)"
      R"({"name":"dense","x":1920,"y":0,"width":960,"height":540,"logicalDpi":96,"logicalBaseDpi":96,"dpr":2}])";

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

// The window maximized on the screen, with its layout and first paints done.
bool placeOn(TMainForm& form, QScreen* screen)
{
    form.showNormal();
    form.windowHandle()->setScreen(screen);
    form.setGeometry(screen->availableGeometry());
    form.showMaximized();
    bench::serveFor(300);
    return form.screen() == screen && form.devicePixelRatioF() == screen->devicePixelRatio();
}

// The next picture cached by the read-ahead and prepared for the screen, then the pause.
bool readyNext(TMainForm& form, int never)
{
    form.FTimeDelay = 0;
    form.ApplicationEvents1->wake();
    if (!bench::serveUntil([&] { return nextCached(form); }, 20000))
        return false;
    form.FTimeDelay = never;
    form.Image1->prepare(*form.FEntries[size_t(nextIndex(form))]->Bitmap);
    form.Image1->finishDisplayCopy();
    bench::serveFor(150);
    return true;
}

// One forward step and the forced paint; its milliseconds, or -1 when it did not paint.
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
    if (counter.paints == paintsBefore || !shown.Bitmap
        || form.Image1->Picture().cacheKey() != shown.Bitmap->cacheKey())
        return -1;
    return t1 - t0;
}

} // namespace

int main(int argc, char** argv)
{
    const bench::Options options = bench::parseOptions(argc, argv, 12);
    QTemporaryDir scratch;
    bench::prepareProcess(scratch, kScreens);
    QApplication app(argc, argv);
    QScreen* screens[2] = {}; // [dense]
    for (QScreen* screen : QGuiApplication::screens())
        screens[screen->name() == QStringLiteral("dense") ? 1 : 0] = screen;
    if (QGuiApplication::screens().size() != 2 || !screens[0] || !screens[1]) {
        std::fprintf(stderr, "the platform has not the two screens of the benchmark\n");
        return 1;
    }
    const bench::BenchImage image = bench::benchImage(options);
    const QStringList files = bench::copyPictures(image.path, scratch.filePath(QStringLiteral("ratio")), 4);
    constexpr int kNever = 1 << 30;
    bench::Viewer viewer = bench::makeViewer(scratch, options.fit, kNever, files.first());
    TMainForm& form = *viewer.form;
    if (form.FEntries.size() != 4 || !form.FEntries[0]->Bitmap) {
        std::fprintf(stderr, "the viewer did not open %s\n", qPrintable(files.first()));
        return 1;
    }
    form.show();
    PaintCounter counter;
    form.Image1->installEventFilter(&counter);

    bench::Samples samples[2]; // [dense]
    QSize drawn[2];
    QSize window[2];
    for (int round = 0; round < options.rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            const int dense = (round + turn) % 2;
            if (!placeOn(form, screens[dense])) {
                std::fprintf(
                    stderr, "the window did not move to the screen %s\n", qPrintable(screens[dense]->name()));
                return 1;
            }
            if (!readyNext(form, kNever)) {
                std::fprintf(stderr, "the read-ahead did not cache the next picture\n");
                return 1;
            }
            const double ms = timedStep(form, counter);
            if (ms < 0) {
                std::fprintf(stderr, "a step did not paint its picture\n");
                return 1;
            }
            samples[dense].add(ms);
            drawn[dense] = form.Image1->drawnDeviceRect().size();
            window[dense] = form.size();
        }
    }

    bench::printHeader(
        "Step onto a cached picture at a device pixel ratio of 2 against 1, same device pixels");
    for (int dense = 0; dense < 2; ++dense)
        std::printf("  ratio %d: window %d x %d logical, picture drawn %d x %d device pixels, fit code %d\n",
            dense ? 2 : 1, window[dense].width(), window[dense].height(), drawn[dense].width(),
            drawn[dense].height(), options.fit);
    bench::printFigure("step onto the cached picture at ratio 1", samples[0]);
    bench::printFigure("step onto the cached picture at ratio 2", samples[1]);
    bench::printRatio("ratio 2 / ratio 1", samples[1].median() / samples[0].median(), 1.3, true);
    return 0;
}
