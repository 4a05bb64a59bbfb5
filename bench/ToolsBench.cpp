// The view tools on a cached 24-megapixel picture: one zoom step (in or out, around the middle)
// and one pan of a zoomed picture, each timed from the call to the picture repainted
// synchronously, against one frame at 60 Hz; and a forward step onto the cached picture, timed
// the same way in the same run, for scale. And a Delete on the cached folder, from the key's
// call to the next picture painted, against that cached step plus the trash call alone (a
// copy of the file moved to the trash and back); each Delete is undone (U) before the next.
//
// The viewer runs in a maximized window on a 1920 x 1080 screen (offscreen platform unless
// QT_QPA_PLATFORM says otherwise) in fit-to-window mode (--fit changes it), with two copies of
// the picture, both cached. Each round zooms in ten steps and out ten, pans the zoomed
// picture, ends the zoom and steps on; --rounds counts the rounds.

#include "bench/BenchSupport.h"

#include "platform/Trash.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

constexpr double kFrameMs = 1000.0 / 60;

template <class Act> double timed(TMainForm& form, Act act)
{
    const double t0 = bench::nowMs();
    act();
    form.Image1->repaint();
    return bench::nowMs() - t0;
}

} // namespace

int main(int argc, char** argv)
{
    const bench::Options options = bench::parseOptions(argc, argv, 8);
    QTemporaryDir scratch;
    bench::prepareProcess(scratch);
    // A trash of the benchmark's own.
    qputenv("XDG_DATA_HOME", QFile::encodeName(scratch.filePath(QStringLiteral("data"))));
    QApplication app(argc, argv);
    const bench::BenchImage image = bench::benchImage(options);
    const QStringList files = bench::copyPictures(image.path, scratch.filePath(QStringLiteral("tools")), 2);
    bench::Viewer viewer = bench::makeViewer(scratch, options.fit, 0, files.first());
    TMainForm& form = *viewer.form;
    if (form.FEntries.size() != 2) {
        std::fprintf(stderr, "the viewer did not open %s\n", qPrintable(files.first()));
        return 1;
    }
    form.showMaximized();
    if (!bench::serveUntil(
            [&] {
                return form.FEntries[0]->Bitmap && form.FEntries[1]->Bitmap
                    && !form.FLoading.load(std::memory_order_acquire);
            },
            20000)) {
        std::fprintf(stderr, "the read-ahead did not cache both pictures\n");
        return 1;
    }
    bench::serveFor(200);

    bench::Samples zoomIn;
    bench::Samples zoomOut;
    bench::Samples pan;
    bench::Samples step;
    double deepest = 0;
    for (int round = 0; round < options.rounds; ++round) {
        for (int i = 0; i < 10; ++i) {
            zoomIn.add(timed(form, [&] { form.ZoomStep(+1); }));
            bench::serveFor(20);
        }
        deepest = form.Image1->zoom();
        for (int i = 0; i < 3; ++i) {
            pan.add(timed(form, [&] { form.PanBy(QPoint(37, -23)); }));
            bench::serveFor(20);
        }
        for (int i = 0; i < 10; ++i) {
            zoomOut.add(timed(form, [&] { form.ZoomStep(-1); }));
            bench::serveFor(20);
        }
        form.EndZoom();
        form.Image1->finishDisplayCopy();
        bench::serveFor(50);
        bool handled = false;
        step.add(timed(form,
            [&] { form.ScrollBox1MouseWheelDown(form.ScrollBox1, Qt::NoModifier, QPoint(), handled); }));
        form.Image1->finishDisplayCopy();
        bench::serveFor(50);
    }

    // Delete on the cached folder, undone after each; the trash call alone on a copy.
    bench::Samples trashed;
    bench::Samples trashCall;
    const QString spare = scratch.filePath(QStringLiteral("spare.jpg"));
    for (int round = 0; round < options.rounds; ++round) {
        form.Image1->finishDisplayCopy();
        bench::serveFor(50);
        const QString next = form.FEntries[size_t((form.FCurrent + 1) % 2)]->FileName;
        trashed.add(timed(form, [&] { form.TrashCurrent(); }));
        if (form.FEntries.size() != 1 || form.FEntries[0]->FileName != next) {
            std::fprintf(stderr, "the Delete did not show the next picture\n");
            return 1;
        }
        form.RestoreTrashed();
        if (!bench::serveUntil(
                [&] {
                    return form.FEntries.size() == 2 && form.FEntries[0]->Bitmap && form.FEntries[1]->Bitmap
                        && !form.FLoading.load();
                },
                20000)) {
            std::fprintf(stderr, "the folder was not cached again\n");
            return 1;
        }
        QFile::remove(spare);
        QFile::copy(files.first(), spare);
        const double t0 = bench::nowMs();
        const std::optional<TrashedFile> inTrash = moveFileToTrash(spare);
        trashCall.add(bench::nowMs() - t0);
        if (!inTrash || !restoreFileFromTrash(*inTrash)) {
            std::fprintf(stderr, "the copy did not go to the trash and back\n");
            return 1;
        }
    }

    bench::printHeader("View tools on a cached picture, call to repainted");
    std::printf("  picture %d x %d, view %d x %d, deepest zoom %.2f, fit code %d\n",
        form.Image1->Picture().width(), form.Image1->Picture().height(), form.Image1->width(),
        form.Image1->height(), deepest, options.fit);
    bench::printFigure("zoom step in", zoomIn);
    bench::printFigure("zoom step out", zoomOut);
    bench::printFigure("pan of the zoomed picture", pan);
    bench::printFigure("step onto the cached picture", step);
    bench::printRatio("zoom step in / one frame at 60 Hz", zoomIn.median() / kFrameMs, 1.0, true);
    bench::printRatio("zoom step out / one frame at 60 Hz", zoomOut.median() / kFrameMs, 1.0, true);
    bench::printRatio("pan / one frame at 60 Hz", pan.median() / kFrameMs, 1.0, true);
    bench::printFigure("Delete on the cached folder, to the next painted", trashed);
    bench::printFigure("the trash call alone", trashCall);
    bench::printRatio("Delete / (cached step + trash call)",
        trashed.median() / (step.median() + trashCall.median()), 1.0, true);
    return 0;
}
