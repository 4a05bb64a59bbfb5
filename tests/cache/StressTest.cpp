// The stress files of FINDINGS.md, rebuilt at run time: dimensions patched to huge values,
// the 979-byte progressive bomb, scan floods, a DIB declaring 65535 x 65535 with no bits. Each
// must fail promptly (the child's hang guard) with little memory (the child's peak resident
// set), by every way that reads it.

#include "cache/Decoding.h"

#include "../codecs/JpegFixtures.h"
#include "CorpusRunner.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString corpusDir = QStringLiteral(VANTIRO_CORPUS_DIR);

Bytes patchedBmp(const QString& corpusFile, qint32 width, qint32 height)
{
    Bytes bmp = readBytes(corpusDir + corpusFile);
    if (bmp.size() < 26)
        return Bytes();
    for (int i = 0; i < 4; ++i) {
        bmp[18 + i] = (unsigned char)(quint32(width) >> (8 * i));
        bmp[22 + i] = (unsigned char)(quint32(height) >> (8 * i));
    }
    return bmp;
}

Bytes patchedJpeg(Bytes jpeg, int width, int height)
{
    patchFrameSize(jpeg, width, height);
    return jpeg;
}

// decode_probe's "dib" layout: the info size, the info block, then the bits (none here).
Bytes hugeDibWithoutBits()
{
    Bytes dib(4 + 40, 0);
    auto put = [&](std::size_t at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            dib[at + i] = (unsigned char)(v >> (8 * i));
    };
    put(0, 40);
    put(4, 40);
    put(8, 65535);
    put(12, 65535);
    dib[16] = 1; // planes
    dib[18] = 32; // bits a pixel
    return dib;
}

struct StressCase {
    const char* file;
    Bytes bytes;
    QStringList ways;
    const char* message; // part of the error the ways that report errors give
};

class StressTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        cases = new std::vector<StressCase>;
        runs = new std::vector<ProbeRun>;
        const QStringList jpegWays { QStringLiteral("jpeg"), QStringLiteral("plugin") };
        const Bytes progressive
            = readBytes(corpusDir + QStringLiteral("/jpeg/jpeg-decoder/reftest/mozilla/jpg-progressive.jpg"));
        // An 8192 x 8192 progressive grey picture of one tone, so that its last scan is a few
        // bytes of end-of-band runs; that scan is then repeated.
        const Bytes big = compressJpeg(
            Bytes(std::size_t(8192) * 8192, 0x80), 8192, 8192, TJPF_GRAY, TJSAMP_GRAY, true, 75);
        const char* tooLarge = "大きすぎて読み込めません";
        const char* cut = "途中で切れています";
        *cases = {
            { "patched-65500.jpg", patchedJpeg(makeJpeg(64, 64), 65500, 65500), jpegWays, tooLarge },
            { "patched-16000.jpg", patchedJpeg(makeJpeg(64, 64), 16000, 16000), jpegWays, cut },
            { "bomb-30000.jpg", patchedJpeg(progressive, 30000, 30000), jpegWays, tooLarge },
            { "bomb-16000.jpg", patchedJpeg(progressive, 16000, 16000), jpegWays, cut },
            { "flood-600.jpg", withDuplicatedLastScan(big, 600), jpegWays, "スキャンが多すぎて" },
            { "flood-3000.jpg", withDuplicatedLastScan(big, 3000), jpegWays, "スキャンが多すぎて" },
            { "declares-49157x27397.jpg",
                readBytes(
                    corpusDir + QStringLiteral("/jpeg/imagetestsuite/6903d4538fd33c8fd0ded32cb30d618e.jpg")),
                jpegWays, tooLarge },
            { "patched-10000.bmp", patchedBmp(QStringLiteral("/bmpsuite/g/rgb24.bmp"), 10000, 10000),
                { QStringLiteral("bmp") }, cut },
            { "patched-16384.bmp", patchedBmp(QStringLiteral("/bmpsuite/g/pal8.bmp"), 16384, 16384),
                { QStringLiteral("bmp") }, cut },
            { "reallybig.bmp", readBytes(corpusDir + QStringLiteral("/bmpsuite/b/reallybig.bmp")),
                { QStringLiteral("bmp") }, tooLarge },
            { "65535x65535.dib", hugeDibWithoutBits(), { QStringLiteral("dib") }, nullptr },
        };
        std::vector<QStringList> arguments;
        for (const StressCase& c : *cases) {
            const QString path = dir->filePath(QString::fromLatin1(c.file));
            writeBytes(path, c.bytes);
            for (const QString& way : c.ways)
                arguments.push_back(
                    { way, path, QStringLiteral("--available"), QString::number(probeAvailable),
                        QStringLiteral("--address-space"), QString::number(probeAddressSpace) });
        }
        *runs = runProbes(arguments, 4, sanitizedBuild() ? 120 : 30);
    }

    static void TearDownTestSuite()
    {
        delete runs;
        delete cases;
        delete dir;
    }

    static QTemporaryDir* dir;
    static std::vector<StressCase>* cases;
    static std::vector<ProbeRun>* runs;
};

QTemporaryDir* StressTest::dir = nullptr;
std::vector<StressCase>* StressTest::cases = nullptr;
std::vector<ProbeRun>* StressTest::runs = nullptr;

TEST_F(StressTest, HostileFilesFailPromptlyWithLittleMemory)
{
    const long budgetKb = sanitizedBuild() ? 512 * 1024 : 100 * 1024;
    std::size_t next = 0;
    for (const StressCase& c : *cases) {
        ASSERT_FALSE(c.bytes.empty()) << c.file;
        for (const QString& way : c.ways) {
            const ProbeRun& run = (*runs)[next++];
            SCOPED_TRACE(run.describe().toStdString());
            EXPECT_TRUE(run.exited && run.exitCode == 0) << "crashed or hung";
            EXPECT_LE(run.maxRssKb, budgetKb);
            if (way == QLatin1String("plugin") || way == QLatin1String("dib")) {
                EXPECT_EQ(run.verdict(), QStringLiteral("REFUSED"));
            } else {
                EXPECT_EQ(run.verdict(), QStringLiteral("ERR"));
                EXPECT_TRUE(run.output.contains(QString::fromUtf8(c.message)));
                EXPECT_TRUE(run.output.contains(QString::fromLatin1(c.file))) << "the message names the file";
            }
        }
    }
}

} // namespace
