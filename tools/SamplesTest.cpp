// Checks make-samples by what the run command and the viewer need from its folder: the first
// file by name, the kinds and sizes, pictures that decode, photo-like compression, and re-runs
// that keep only files that are already right.

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <vector>

// Readable failure messages.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << s.toStdString();
}

namespace {

// The result of one run of the tool; exitCode stays -1 unless the process ended by itself.
struct Made {
    int exitCode = -1;
    QString out;
    QString err;
};

Made runMakeSamples(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(MAKE_SAMPLES), args);
    // -1 waits without a time limit, since a full run renders a 24-megapixel picture among others.
    p.waitForFinished(-1);
    // A crash is reported as -1, which matches none of the codes the tests expect (0, 1 and 2).
    return { p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
        QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError()) };
}

// A file that cannot be opened reads as empty, so a missing file shows up as a failed comparison
// or decode.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The ASSERT macros return from the function they stand in, so this helper must return void, and a
// failure here ends the helper but not the test that called it.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// What a file turned out to be, read back independently of the tool.
struct Picture {
    bool jpeg = false;
    bool grey = false; // JPEG only
    int bits = 0; // BMP only
    int width = 0;
    int height = 0;
    bool decodes = false;
    qint64 bytes = 0;
};

using Handle = std::unique_ptr<void, int (*)(tjhandle)>;

// A flat mid-grey JPEG of the given size. It differs from the tool's pictures in content and in
// quality (75 instead of 90), so its bytes tell it apart from a file the tool made.
QByteArray jpegOf(int width, int height, bool grey)
{
    Handle tj(tjInitCompress(), tjDestroy);
    std::vector<unsigned char> pixels(size_t(width) * size_t(height) * (grey ? 1 : 3), 128);
    // A null buffer makes TurboJPEG allocate the output itself; the bytes are copied into the
    // QByteArray before tjFree releases it.
    unsigned char* data = nullptr;
    unsigned long size = 0;
    if (tjCompress2(tj.get(), pixels.data(), width, 0, height, grey ? TJPF_GRAY : TJPF_RGB, &data, &size,
            grey ? TJSAMP_GRAY : TJSAMP_420, 75, 0)
        != 0)
        return {};
    QByteArray out(reinterpret_cast<const char*>(data), qsizetype(size));
    tjFree(data);
    return out;
}

// Picks the decoder by the file's extension. On a failure it returns what it has so far with
// decodes still false, so callers need no separate error path.
Picture inspect(const QString& path)
{
    Picture p;
    const QByteArray bytes = readAll(path);
    p.bytes = bytes.size();
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    if (path.endsWith(QLatin1String(".jpg"))) {
        p.jpeg = true;
        Handle tj(tjInitDecompress(), tjDestroy);
        int subsamp = -1;
        int colorspace = -1;
        if (tjDecompressHeader3(tj.get(), data, static_cast<unsigned long>(bytes.size()), &p.width, &p.height,
                &subsamp, &colorspace)
            != 0)
            return p;
        p.grey = subsamp == TJSAMP_GRAY;
        std::vector<unsigned char> pixels(size_t(p.width) * size_t(p.height) * 3);
        // Any error or warning (such as a truncated stream) counts as not decoding.
        p.decodes = tjDecompress2(tj.get(), data, static_cast<unsigned long>(bytes.size()), pixels.data(),
                        p.width, 0, p.height, TJPF_RGB, 0)
            == 0;
        return p;
    }
    // 54 bytes are the 14-byte file header and the 40-byte info header; the bit count is stored at
    // offset 28, low byte first.
    if (bytes.size() >= 54 && bytes.startsWith("BM"))
        p.bits = data[28] | data[29] << 8;
    QImageReader reader(path, "bmp");
    const QImage image = reader.read();
    p.width = image.width();
    p.height = image.height();
    // An alpha channel counts as a failure, because the 32-bit sample has to be read as an opaque
    // picture.
    p.decodes = !image.isNull() && !image.hasAlphaChannel();
    return p;
}

std::map<QString, Picture> inspectFolder(const QString& dir)
{
    // The map sorts by name, so begin() is the first file by name.
    std::map<QString, Picture> all;
    for (const QString& name : QDir(dir).entryList(QDir::Files, QDir::Name))
        all[name] = inspect(QDir(dir).filePath(name));
    return all;
}

class MakeSamples : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir;
        const Made made = runMakeSamples({ folder->path() });
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    }
    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }
    static QString path(const QString& name) { return QDir(folder->path()).filePath(name); }
    static QTemporaryDir* folder;
};

QTemporaryDir* MakeSamples::folder = nullptr;

TEST_F(MakeSamples, WritesTheKindsAndSizesTheViewerIsTriedWith)
{
    const auto all = inspectFolder(folder->path());
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.begin()->first, QStringLiteral("01-landscape.jpg")) << "the run command opens this one";

    // Sets keep distinct values only, so two colour JPEGs of equal size count once towards the
    // four that are asked for.
    std::set<std::pair<int, int>> colourSizes;
    std::set<int> bmpBits;
    int greyJpegs = 0;
    qint64 largest = 0;
    for (const auto& [name, p] : all) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(name.endsWith(QLatin1String(".jpg")) || name.endsWith(QLatin1String(".bmp")));
        EXPECT_TRUE(p.decodes);
        EXPECT_GT(p.width, 0);
        EXPECT_GT(p.height, 0);
        if (p.jpeg) {
            largest = std::max(largest, qint64(p.width) * p.height);
            if (p.grey) {
                ++greyJpegs;
            } else {
                colourSizes.insert({ p.width, p.height });
                // Photographs at quality 90 take roughly 1 to 4 bits a pixel; flat synthetic
                // pictures take a small fraction of one and would flatter every decoder.
                const double bitsPerPixel = double(p.bytes) * 8 / (double(p.width) * p.height);
                EXPECT_GT(bitsPerPixel, 0.5);
                EXPECT_LT(bitsPerPixel, 8.0);
            }
        } else {
            bmpBits.insert(p.bits);
        }
    }
    EXPECT_EQ(largest, 6000 * 4000);
    EXPECT_GE(colourSizes.size(), 4u);
    EXPECT_GE(greyJpegs, 1);
    EXPECT_EQ(bmpBits, (std::set<int> { 8, 24, 32 }));
}

// Replaces one file by a valid picture and damages five others in different ways, runs the tool
// again and checks that only the damaged ones were made anew.
TEST_F(MakeSamples, ReRunKeepsOnlyFilesThatAreAlreadyRight)
{
    const auto before = inspectFolder(folder->path());
    // Gives the name of the first file, in name order, that satisfies the condition, or an empty
    // string, which the ASSERT_FALSE below catches before the name is used.
    auto find = [&](auto wanted) {
        for (const auto& [name, p] : before)
            if (wanted(p))
                return name;
        return QString();
    };
    const QString colour
        = find([](const Picture& p) { return p.jpeg && !p.grey && p.width * p.height < 1000000; });
    const QString first = QStringLiteral("01-landscape.jpg");
    // A Picture does not carry its name, so a different width is what keeps this from choosing the
    // first file again; each damage needs a file of its own.
    const QString colour2 = find([&, w = before.at(first).width](const Picture& p) {
        return p.jpeg && !p.grey && p.width * p.height >= 1000000 && p.width != w;
    });
    const QString grey = find([](const Picture& p) { return p.jpeg && p.grey; });
    // JPEGs have bits 0, so a test of the bit count alone finds BMP files only.
    const QString bmp24 = find([](const Picture& p) { return p.bits == 24; });
    const QString bmp8 = find([](const Picture& p) { return p.bits == 8; });
    for (const QString& name : { colour, colour2, grey, bmp24, bmp8 })
        ASSERT_FALSE(name.isEmpty());

    // A different picture of the right kind and size counts as made and is kept as it is.
    const Picture& c = before.at(colour);
    const QByteArray stand_in = jpegOf(c.width, c.height, false);
    writeAll(path(colour), stand_in);

    struct Damage {
        QString name;
        QByteArray bytes;
    };
    const QByteArray firstBytes = readAll(path(first));
    const QByteArray bmpBytes = readAll(path(bmp24));
    // Only the low byte of the bit count changes. File size, width and height still agree with the
    // header, so the bit count alone can give the file away.
    QByteArray bmpAs32 = bmpBytes;
    bmpAs32[28] = 32;
    const std::vector<Damage> damages = {
        { first, firstBytes.left(firstBytes.size() / 2) }, // cut short: no end marker
        { colour2, jpegOf(100, 80, false) }, // wrong size
        { grey, jpegOf(before.at(grey).width, before.at(grey).height, false) }, // colour, not grey
        { bmp24, bmpAs32 }, // wrong bit count
        { bmp8, QByteArray("not a picture") },
    };
    for (const Damage& d : damages)
        writeAll(path(d.name), d.bytes);

    const Made made = runMakeSamples({ folder->path() });
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();

    // Unchanged bytes prove that the file was kept, since a picture made by the tool would differ
    // from the flat one.
    EXPECT_EQ(readAll(path(colour)), stand_in);
    const auto after = inspectFolder(folder->path());
    ASSERT_EQ(after.size(), before.size());
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name.toStdString());
        const Picture& p = after.at(d.name);
        const Picture& q = before.at(d.name);
        EXPECT_TRUE(p.decodes);
        EXPECT_EQ(p.width, q.width);
        EXPECT_EQ(p.height, q.height);
        EXPECT_EQ(p.grey, q.grey);
        EXPECT_EQ(p.bits, q.bits);
    }
    // Noise and grain come from hashes of fixed seeds and pixel positions, so a new rendering
    // gives the same bytes however the rows are shared out among threads.
    EXPECT_EQ(readAll(path(first)), firstBytes) << "the same picture is made again";
    // Hidden files are listed too, so that a leftover with a hidden name would also be counted.
    EXPECT_EQ(QDir(folder->path()).entryList(QDir::Files | QDir::Hidden).size(), qsizetype(before.size()))
        << "no temporary files are left behind";
}

// Exit code 2 stands for wrong usage and 1 for a folder that cannot be made; each case must also
// write something to the error output.
TEST(MakeSamplesArguments, RefusesWhatItCannotDo)
{
    QTemporaryDir dir;
    // A regular file: no folder can be made below it, whatever rights the test runs with.
    const QString file = QDir(dir.path()).filePath(QStringLiteral("file"));
    writeAll(file, "x");
    struct Case {
        QStringList args;
        int exitCode;
    };
    const std::vector<Case> cases = {
        { {}, 2 },
        { { QStringLiteral("a"), QStringLiteral("b") }, 2 },
        { { file + QStringLiteral("/below-a-file") }, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const Made made = runMakeSamples(c.args);
        EXPECT_EQ(made.exitCode, c.exitCode);
        EXPECT_FALSE(made.err.isEmpty());
    }
}

} // namespace
