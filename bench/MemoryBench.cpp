// Memory: the resident set after the program's read-ahead has cached K pictures, against the
// empty viewer's resident set plus the bytes of the K bitmaps (each picture held once); then
// the release: with memory reported short, the idle pass releases the pictures behind the
// current one, and the resident set must fall by about what they held.
//
// The folder holds K + 2 copies of the picture; the read-ahead is stopped once K are cached,
// then the viewer steps (cached steps) onto the last of them, so that K - 1 cached pictures
// lie behind it for the release.

#include "bench/BenchSupport.h"

#include <QApplication>

#include <cstdio>

namespace {

int cachedCount(const TMainForm& form)
{
    int n = 0;
    for (const auto& entry : form.FEntries)
        n += entry->Bitmap ? 1 : 0;
    return n;
}

std::uint64_t cachedBytes(const TMainForm& form)
{
    std::uint64_t bytes = 0;
    for (const auto& entry : form.FEntries) {
        if (entry->Bitmap)
            bytes += bench::pictureBytes(*entry->Bitmap);
    }
    return bytes;
}

double mb(std::uint64_t bytes)
{
    return double(bytes) / (1024.0 * 1024.0);
}

} // namespace

int main(int argc, char** argv)
{
    bench::Options options = bench::parseOptions(argc, argv, 6);
    // --rounds is K here: the number of pictures cached.
    const int k = options.rounds;
    QTemporaryDir scratch;
    bench::prepareProcess(scratch);
    QApplication app(argc, argv);
    const bench::BenchImage image = bench::benchImage(options);
    const QStringList files
        = bench::copyPictures(image.path, scratch.filePath(QStringLiteral("memory")), k + 2);

    constexpr int kNever = 1 << 30;
    bench::Viewer viewer = bench::makeViewer(scratch, options.fit, kNever);
    TMainForm& form = *viewer.form;
    form.showMaximized();
    bench::serveFor(500);
    const std::uint64_t empty = bench::residentBytes();

    form.OpenDialog1->FileName = files.first();
    form.LoadFolder();
    form.FTimeDelay = 0;
    // The read-ahead stops once the K-th picture is under way; the loader then finishes it.
    if (!bench::serveUntil([&] { return cachedCount(form) >= k; }, 120000)) {
        std::fprintf(stderr, "the read-ahead did not cache %d pictures\n", k);
        return 1;
    }
    form.FTimeDelay = kNever;
    bench::serveUntil([&] { return !form.FLoading.load(); }, 60000);
    form.Image1->finishDisplayCopy();
    bench::serveFor(300);
    const std::uint64_t full = bench::residentBytes();
    const std::uint64_t bitmaps = cachedBytes(form);
    const int held = cachedCount(form);

    // Onto the last cached picture: every other cached one now lies behind it.
    for (int i = 1; i < held; ++i) {
        bool handled = false;
        form.ScrollBox1MouseWheelDown(form.ScrollBox1, Qt::NoModifier, QPoint(), handled);
    }
    form.Image1->finishDisplayCopy();
    bench::serveFor(300);
    const std::uint64_t beforeRelease = bench::residentBytes();
    const std::uint64_t bytesBefore = cachedBytes(form);

    viewer.memory->shortage = true;
    form.FTimeDelay = 0;
    bench::serveUntil([&] { return cachedCount(form) == 1; }, 10000);
    viewer.memory->shortage = false;
    form.FTimeDelay = kNever;
    bench::serveFor(300);
    const std::uint64_t afterRelease = bench::residentBytes();
    const std::uint64_t released = bytesBefore - cachedBytes(form);

    bench::printHeader("Memory: resident set against the bitmaps held");
    std::printf("  %d pictures of %d x %d cached (%.1f MB each)\n", held, form.FEntries[0]->Width,
        form.FEntries[0]->Height, held ? mb(bitmaps) / held : 0.0);
    bench::printValue("resident, empty viewer", mb(empty), "MB");
    bench::printValue("sum of the cached bitmaps", mb(bitmaps), "MB");
    bench::printValue("resident, pictures cached", mb(full), "MB");
    bench::printRatio("resident / (empty + bitmaps)", double(full) / double(empty + bitmaps), 1.1, true);
    bench::printValue("resident before the release", mb(beforeRelease), "MB");
    bench::printValue("bitmaps released", mb(released), "MB");
    bench::printValue("resident after the release", mb(afterRelease), "MB");
    const double returned
        = released ? double(std::int64_t(beforeRelease) - std::int64_t(afterRelease)) / double(released) : 0;
    bench::printRatio("resident fall / bytes released", returned, 0.9, false);
    return 0;
}
