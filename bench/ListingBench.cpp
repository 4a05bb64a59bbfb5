// Listing: opening one picture in a folder of 10,000 files against opening the same picture in
// a folder of 10, from the opening's call (LoadFolder: listing, sorting, the entries, the
// decode and the show) to the picture painted. The picture is small (640 x 480), so the
// listing is what differs. The large folder's names mix cases, digit runs of several lengths
// and a few names that are not pictures, as a camera folder does; every file but the picture
// is a hard link to one small file. The two openings alternate.

#include "bench/BenchSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <turbojpeg.h>

#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

// A 640 x 480 gradient as a JPEG file.
bool writePicture(const QString& path)
{
    const int w = 640;
    const int h = 480;
    std::vector<unsigned char> rgb(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &rgb[(size_t(y) * w + x) * 3];
            p[0] = (unsigned char)(x * 255 / w);
            p[1] = (unsigned char)(y * 255 / h);
            p[2] = (unsigned char)((x + y) & 255);
        }
    }
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const bool ok = tjCompress2(handle, rgb.data(), w, 0, h, TJPF_RGB, &jpeg, &size, TJSAMP_420, 90, 0) == 0;
    tjDestroy(handle);
    if (!ok)
        return false;
    QFile f(path);
    const bool written = f.open(QIODevice::WriteOnly)
        && f.write(reinterpret_cast<const char*>(jpeg), qint64(size)) == qint64(size);
    tjFree(jpeg);
    return written;
}

QString nameFor(int i)
{
    switch (i % 8) {
    case 0:
        return QStringLiteral("IMG_%1.JPG").arg(i, 5, 10, QLatin1Char('0'));
    case 1:
        return QStringLiteral("img%1.jpg").arg(i);
    case 2:
        return QStringLiteral("Holiday %1 - %2.jpg").arg(i % 97).arg(i);
    case 3:
        return QStringLiteral("scan-%1.bmp").arg(i);
    case 4:
        return QStringLiteral("DSC%1.jpg").arg(i, 6, 10, QLatin1Char('0'));
    case 5:
        return QStringLiteral("p%1_%2.jpg").arg(i / 100).arg(i % 100);
    case 6:
        return QStringLiteral("notes-%1.txt").arg(i);
    default:
        return QStringLiteral("Photo%1.Jpg").arg(i);
    }
}

// A folder of count files: the picture (named chosenName) and count - 1 links to one stand-in.
QString makeFolder(const QString& folder, int count, const QString& picture, const QString& chosenName)
{
    QDir().mkpath(folder);
    const QString chosen = folder + QLatin1Char('/') + chosenName;
    QFile::copy(picture, chosen);
    const QString standIn = folder + QStringLiteral("/.stand-in");
    QFile::copy(picture, standIn);
    const QByteArray target = QFile::encodeName(standIn);
    for (int i = 1; i < count; ++i) {
        const QByteArray link = QFile::encodeName(folder + QLatin1Char('/') + nameFor(i));
        if (::link(target.constData(), link.constData()) != 0) {
            std::perror("link");
            std::exit(2);
        }
    }
    ::unlink(target.constData());
    return chosen;
}

double timedOpen(TMainForm& form, const QString& path)
{
    const double t0 = bench::nowMs();
    form.OpenDialog1->FileName = path;
    form.LoadFolder();
    form.Image1->repaint();
    const double t1 = bench::nowMs();
    if (form.FEntries.empty() || form.FEntries[size_t(form.FCurrent)]->FileName != path
        || form.Image1->Picture().isNull()) {
        std::fprintf(stderr, "the viewer did not open %s\n", qPrintable(path));
        std::exit(1);
    }
    return t1 - t0;
}

} // namespace

int main(int argc, char** argv)
{
    const bench::Options options = bench::parseOptions(argc, argv, 15);
    QTemporaryDir scratch;
    bench::prepareProcess(scratch);
    QApplication app(argc, argv);

    const QString picture = scratch.filePath(QStringLiteral("picture.jpg"));
    if (!writePicture(picture))
        return 1;
    const QString chosenName = QStringLiteral("IMG_05000.jpg");
    const QString small = makeFolder(scratch.filePath(QStringLiteral("ten")), 10, picture, chosenName);
    const QString large
        = makeFolder(scratch.filePath(QStringLiteral("tenthousand")), 10000, picture, chosenName);

    constexpr int kNever = 1 << 30;
    bench::Viewer viewer = bench::makeViewer(scratch, options.fit, kNever);
    TMainForm& form = *viewer.form;
    form.showMaximized();
    bench::serveFor(300);
    timedOpen(form, small);
    timedOpen(form, large);
    const size_t largeEntries = form.FEntries.size();

    bench::Samples ten;
    bench::Samples tenThousand;
    for (int round = 0; round < options.rounds; ++round) {
        ten.add(timedOpen(form, small));
        bench::serveFor(20);
        tenThousand.add(timedOpen(form, large));
        bench::serveFor(20);
    }

    bench::printHeader("Opening one picture: folder of 10,000 files against a folder of 10");
    std::printf("  the large folder lists %zu pictures\n", largeEntries);
    bench::printFigure("open in a folder of 10", ten);
    bench::printFigure("open in a folder of 10,000", tenThousand);
    bench::printRatio("difference of the medians, ms", tenThousand.median() - ten.median(), 50, true);
    return 0;
}
