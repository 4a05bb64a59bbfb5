// The grid's thumbnails for a folder of copies of the 24-megapixel sample: made with nothing
// cached (cold: a DCT-scaled decode, written to the desktop's cache), and again with the cache
// filled (warm: read back), against Qt's own JPEG reader asked for the same reduced size
// (QImageReader::setScaledSize, which scales in libjpeg too) on as many threads, in the same
// run. --rounds is the number of pictures (default 100).

#include "bench/BenchSupport.h"

#include "cache/ThumbnailMaker.h"
#include "platform/Processors.h"

#include <QDir>
#include <QGuiApplication>
#include <QImageReader>
#include <QThreadPool>
#include <atomic>
#include <cstdio>

namespace {

double makeAll(const QByteArray& root, const QStringList& files, int threads)
{
    ThumbnailMaker maker(ThumbnailCache(root), threads, [] { return quint64(8) << 30; });
    int made = 0;
    // Counted on this thread, queued from the helpers.
    QObject receiver;
    QObject::connect(
        &maker, &ThumbnailMaker::made, &receiver, [&](const QString&, int, const QImage&, bool) { ++made; });
    std::vector<ThumbnailRequest> requests;
    for (const QString& file : files)
        requests.push_back({ file, 256 });
    const double start = bench::nowMs();
    maker.want(requests);
    bench::serveUntil([&] { return made == int(files.size()); }, 600000);
    return bench::nowMs() - start;
}

double qtScaled(const QStringList& files, int threads)
{
    QThreadPool pool;
    pool.setMaxThreadCount(threads);
    std::atomic<int> next { 0 };
    const double start = bench::nowMs();
    for (int t = 0; t < threads; ++t)
        pool.start([&] {
            for (int i; (i = next++) < int(files.size());) {
                QImageReader reader(files[i], "jpeg");
                const QSize size = reader.size().scaled(256, 256, Qt::KeepAspectRatio);
                reader.setScaledSize(size);
                reader.read();
            }
        });
    pool.waitForDone();
    return bench::nowMs() - start;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir scratch;
    const bench::Options options = bench::parseOptions(argc, argv, 100);
    bench::prepareProcess(scratch);
    QGuiApplication app(argc, argv);
    const bench::BenchImage image = bench::benchImage(options);
    const QString folder = scratch.filePath(QStringLiteral("photos"));
    QDir().mkpath(folder);
    const QStringList files = bench::copyPictures(image.path, folder, options.rounds);
    const int threads = std::max(1, usableProcessors() - 1);
    const QByteArray root = QFile::encodeName(scratch.filePath(QStringLiteral("cache/thumbnails")));

    bench::printHeader("thumbnails of the 24 MP sample, 256 px (large)");
    std::printf("pictures: %d, helper threads: %d\n", int(files.size()), threads);
    const double reference = qtScaled(files, threads);
    const double cold = makeAll(root, files, threads);
    const double warm = makeAll(root, files, threads);
    bench::printValue("Qt's reader, scaled, all", reference, "ms");
    bench::printValue("cold (decoded and written), all", cold, "ms");
    bench::printValue("warm (read from the cache), all", warm, "ms");
    bench::printValue("warm, one thumbnail", warm / files.size(), "ms");
    bench::printRatio("cold / Qt's scaled reader", cold / reference, 0.7, true);
    bench::printRatio("warm / cold", warm / cold, 0.5, true);
    return 0;
}
