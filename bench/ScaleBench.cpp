// The smooth display copy of a 24-megapixel picture (6000 x 4000 reduced to 1920 x 1280) in the
// formats the box sums do not read directly, which scaleSmooth reduces a band of rows at a
// time (converted as they are needed, shared out to threads), against what it did before in
// the same run: the whole picture converted to 32 bits, then Qt's smooth scale. And
// premultiplied ARGB, which goes to Qt's smooth scale as it is, against the same. Alternating
// the two in every round; --rounds counts the rounds.

#include "bench/BenchSupport.h"

#include "widgets/PictureScaling.h"

#include <QGuiApplication>
#include <QImage>

#include <cstdio>

namespace {

QImage picture(QImage::Format format)
{
    QImage image(6000, 4000, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = qRgba(x & 255, y & 255, (x + y) & 255, 128 + (x & 127));
    }
    return image.convertToFormat(format);
}

QImage wholeThenQt(const QImage& source, QSize size)
{
    return source
        .convertToFormat(
            source.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32)
        .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

int main(int argc, char** argv)
{
    const bench::Options options = bench::parseOptions(argc, argv, 9);
    QGuiApplication app(argc, argv);
    const QSize size(1920, 1280);
    struct Row {
        const char* name;
        QImage::Format format;
    };
    const Row rows[] = {
        { "ARGB32", QImage::Format_ARGB32 },
        { "RGBA8888", QImage::Format_RGBA8888 },
        { "RGBA64", QImage::Format_RGBA64 },
        { "ARGB32 premultiplied", QImage::Format_ARGB32_Premultiplied },
    };
    bench::printHeader("smooth display copy, 6000 x 4000 to 1920 x 1280");
    bool measured = true;
    for (const Row& row : rows) {
        const QImage source = picture(row.format);
        bench::Samples ours;
        bench::Samples before;
        for (int round = 0; round < options.rounds; ++round) {
            double t0 = bench::nowMs();
            const QImage a = scaleSmooth(source, size);
            ours.add(bench::nowMs() - t0);
            t0 = bench::nowMs();
            const QImage b = wholeThenQt(source, size);
            before.add(bench::nowMs() - t0);
            measured = measured && !a.isNull() && !b.isNull();
        }
        const std::string name(row.name);
        bench::printFigure((name + ": scaleSmooth").c_str(), ours);
        bench::printFigure((name + ": whole picture converted, then Qt").c_str(), before);
        bench::printRatio((name + ": time against the whole conversion").c_str(),
            ours.median() / before.median(), 1.0, true);
    }
    return measured ? 0 : 1;
}
