// The public corpus (tests/data/corpus, described by its README.md and FINDINGS.md) through
// the program's own decode ways, each file in a child process with an address-space limit
// and a hang guard: BMP files by the BMP way and, minus their file header, as a plug-in DIB;
// JPEG files by the JPEG class and by the plug-in way.

#include "CorpusRunner.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <thread>

namespace {

const QString corpusDir = QStringLiteral(VANTIRO_CORPUS_DIR);

struct ManifestRow {
    QString path; // relative to the corpus folder
    QString set;
    QString kind; // good, questionable, bad ...
    QString measured;
};

std::vector<ManifestRow> readManifest()
{
    std::vector<ManifestRow> rows;
    QFile file(corpusDir + QStringLiteral("/MANIFEST.tsv"));
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList cells = lines[i].split(QLatin1Char('\t'));
        if (cells.size() >= 6)
            rows.push_back(ManifestRow { cells[0], cells[1], cells[2], cells[5] });
    }
    return rows;
}

// bmpsuite's description names the reference rendering(s) of each file: "g/x.bmp" -> PNGs.
std::map<QString, QStringList> bmpReferences()
{
    std::map<QString, QStringList> references;
    QFile file(corpusDir + QStringLiteral("/bmpsuite/html/bmpsuite.html"));
    if (!file.open(QIODevice::ReadOnly))
        return references;
    const QString html = QString::fromUtf8(file.readAll());
    static const QRegularExpression row(QStringLiteral("<td[^>]*>([gqbx]/[^<]+\\.bmp)</td>(.*?)</tr>"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression image(QStringLiteral("<img src=\"([^\"/]+\\.png)\">"));
    for (auto match = row.globalMatch(html); match.hasNext();) {
        const auto m = match.next();
        QStringList pngs;
        for (auto img = image.globalMatch(m.captured(2)); img.hasNext();)
            pngs << corpusDir + QStringLiteral("/bmpsuite/html/") + img.next().captured(1);
        references[m.captured(1)] = pngs;
    }
    return references;
}

bool isCmykJpeg(const QString& path)
{
    return path.endsWith(QLatin1String("jpg-cmyk-1.jpg")) || path.endsWith(QLatin1String("jpg-cmyk-2.jpg"))
        || path.endsWith(QLatin1String("ycck.jpg")) || path.endsWith(QLatin1String("pil_sample_cmyk.jpg"));
}

// TurboJPEG decodes these without any warning: the manifest's "clean" JPEGs.
bool isCleanJpeg(const ManifestRow& row)
{
    return row.measured.contains(QLatin1String("TurboJPEG 2.1.5 RGB: OK "));
}

bool isGoodBmp(const ManifestRow& row)
{
    return row.path.startsWith(QLatin1String("bmpsuite/g/"));
}

// 16-bit files widen 5- and 6-bit channels; the reference rounds differently.
int toleranceFor(const QString& path)
{
    return QFileInfo(path).fileName().startsWith(QLatin1String("rgb16")) ? 7 : 0;
}

quint32 infoHeaderSize(const QByteArray& bmp)
{
    if (bmp.size() < 18)
        return 0;
    const auto* p = reinterpret_cast<const uchar*>(bmp.constData()) + 14;
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

// The DIB a plug-in would hand over for a BMP file: the file header dropped, the info block
// running up to where the bits start; written in decode_probe's "dib" layout.
bool writeDibOf(const QByteArray& bmp, const QString& target)
{
    if (bmp.size() < 14 + 4)
        return false;
    const auto* p = reinterpret_cast<const uchar*>(bmp.constData());
    const quint32 offBits
        = quint32(p[10]) | quint32(p[11]) << 8 | quint32(p[12]) << 16 | quint32(p[13]) << 24;
    if (offBits < 14 + 12 || offBits > quint32(bmp.size()))
        return false;
    const quint32 infoSize = offBits - 14;
    QByteArray dib(4, '\0');
    for (int i = 0; i < 4; ++i)
        dib[i] = char((infoSize >> (8 * i)) & 0xFF);
    dib += bmp.mid(14);
    QFile out(target);
    return out.open(QIODevice::WriteOnly) && out.write(dib) == dib.size();
}

struct Job {
    ManifestRow row;
    QString way;
    bool dibHeaderSupported = false; // a DIB job whose header size the transfer supports
};

class CorpusTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        rows = new std::vector<ManifestRow>(readManifest());
        jobs = new std::vector<Job>;
        runs = new std::vector<ProbeRun>;
        dibDir = new QTemporaryDir;
        const auto references = bmpReferences();
        std::vector<QStringList> arguments;
        const QStringList limits { QStringLiteral("--available"), QString::number(probeAvailable),
            QStringLiteral("--address-space"), QString::number(probeAddressSpace) };
        for (const ManifestRow& row : *rows) {
            const QString file = corpusDir + QLatin1Char('/') + row.path;
            QStringList refs;
            const auto found = references.find(row.path.mid(QStringLiteral("bmpsuite/").size()));
            if (isGoodBmp(row) && found != references.end())
                for (const QString& png : found->second)
                    refs << QStringLiteral("--reference") << png;
            if (row.path.endsWith(QLatin1String(".bmp"))) {
                jobs->push_back(Job { row, QStringLiteral("bmp") });
                arguments.push_back(QStringList { QStringLiteral("bmp"), file } + limits + refs);
                QFile bmp(file);
                const QByteArray bytes = bmp.open(QIODevice::ReadOnly) ? bmp.readAll() : QByteArray();
                const QString dib = dibDir->filePath(QString::number(jobs->size()) + QStringLiteral(".dib"));
                if (writeDibOf(bytes, dib)) {
                    const quint32 header = infoHeaderSize(bytes);
                    jobs->push_back(
                        Job { row, QStringLiteral("dib"), header == 40 || header == 108 || header == 124 });
                    arguments.push_back(QStringList { QStringLiteral("dib"), dib } + limits + refs);
                }
            } else {
                for (const char* way : { "jpeg", "plugin" }) {
                    jobs->push_back(Job { row, QString::fromLatin1(way) });
                    arguments.push_back(QStringList { QString::fromLatin1(way), file } + limits);
                }
            }
        }
        const int parallel = int(std::clamp(std::thread::hardware_concurrency(), 2u, 8u));
        *runs = runProbes(arguments, parallel, sanitizedBuild() ? 120 : 30);
    }

    static void TearDownTestSuite()
    {
        delete rows;
        delete jobs;
        delete runs;
        delete dibDir;
    }

    static const ProbeRun* find(const QString& path, const QString& way)
    {
        for (std::size_t i = 0; i < jobs->size(); ++i)
            if ((*jobs)[i].row.path == path && (*jobs)[i].way == way)
                return &(*runs)[i];
        return nullptr;
    }

    static std::vector<ManifestRow>* rows;
    static std::vector<Job>* jobs;
    static std::vector<ProbeRun>* runs;
    static QTemporaryDir* dibDir;
};

std::vector<ManifestRow>* CorpusTest::rows = nullptr;
std::vector<Job>* CorpusTest::jobs = nullptr;
std::vector<ProbeRun>* CorpusTest::runs = nullptr;
QTemporaryDir* CorpusTest::dibDir = nullptr;

// Every file, every way: the child ends by itself, within the memory budget, with a picture
// (the same pixels on both decodes), a refusal or an error message naming the file.
TEST_F(CorpusTest, EveryFileDecodesOrFailsCleanlyWithinBudget)
{
    ASSERT_FALSE(rows->empty()) << "no manifest in " << corpusDir.toStdString();
    const long budgetKb = sanitizedBuild() ? 1024 * 1024 : 256 * 1024;
    for (std::size_t i = 0; i < runs->size(); ++i) {
        const ProbeRun& run = (*runs)[i];
        const Job& job = (*jobs)[i];
        SCOPED_TRACE(run.describe().toStdString());
        EXPECT_TRUE(run.exited && run.exitCode == 0);
        EXPECT_LE(run.maxRssKb, budgetKb);
        const QString verdict = run.verdict();
        EXPECT_TRUE(verdict == QLatin1String("OK") || verdict == QLatin1String("ERR")
            || verdict == QLatin1String("REFUSED"));
        if (verdict == QLatin1String("OK")) {
            EXPECT_TRUE(run.field(QStringLiteral("OK")).section(QLatin1Char(' '), 3, 3) == QLatin1String("1"))
                << "two decodes of the same file differ";
        }
        if (verdict == QLatin1String("ERR") && job.way != QLatin1String("dib")) {
            EXPECT_TRUE(run.output.contains(job.row.path)) << "the message does not name the file";
        }
        if (verdict == QLatin1String("REFUSED")) {
            EXPECT_TRUE(job.way == QLatin1String("plugin") || job.way == QLatin1String("dib"));
        }
    }
}

// bmpsuite's good files: decoded, pixel-exact against their reference (16-bit within 7), by
// the BMP way and, for the Windows header sizes, as a plug-in DIB.
TEST_F(CorpusTest, GoodBmpFilesMatchTheirReferences)
{
    int checked = 0;
    for (std::size_t i = 0; i < runs->size(); ++i) {
        const Job& job = (*jobs)[i];
        if (!isGoodBmp(job.row) || (job.way == QLatin1String("dib") && !job.dibHeaderSupported))
            continue;
        const ProbeRun& run = (*runs)[i];
        SCOPED_TRACE(run.describe().toStdString());
        ASSERT_EQ(run.verdict(), QStringLiteral("OK"));
        const int diff = run.field(QStringLiteral("DIFF")).toInt();
        EXPECT_GE(diff, 0) << "no reference of the decoded size";
        EXPECT_LE(diff, toleranceFor(job.row.path));
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

// The clean JPEGs and the four CMYK/YCCK ones decode by both ways, to the same pixels.
TEST_F(CorpusTest, CleanAndCmykJpegsDecodeAlikeByBothWays)
{
    int checked = 0;
    for (const ManifestRow& row : *rows) {
        if (!isCleanJpeg(row) && !isCmykJpeg(row.path))
            continue;
        const ProbeRun* jpeg = find(row.path, QStringLiteral("jpeg"));
        const ProbeRun* plugin = find(row.path, QStringLiteral("plugin"));
        ASSERT_TRUE(jpeg && plugin);
        SCOPED_TRACE(jpeg->describe().toStdString() + "\n" + plugin->describe().toStdString());
        EXPECT_EQ(jpeg->verdict(), QStringLiteral("OK"));
        EXPECT_EQ(plugin->verdict(), QStringLiteral("OK"));
        EXPECT_EQ(jpeg->field(QStringLiteral("OK")).section(QLatin1Char(' '), 4, 4),
            plugin->field(QStringLiteral("OK")).section(QLatin1Char(' '), 4, 4));
        ++checked;
    }
    EXPECT_EQ(checked, 48); // the manifest's 44 clean files and the 4 CMYK ones
}

// On every other JPEG the two ways come to the same judgement: the plug-in refuses exactly
// what the JPEG class reports as an error, and what both decode is the same picture.
TEST_F(CorpusTest, PluginWayAgreesWithTheJpegClassOnDamagedFiles)
{
    for (const ManifestRow& row : *rows) {
        if (row.path.endsWith(QLatin1String(".bmp")))
            continue;
        const ProbeRun* jpeg = find(row.path, QStringLiteral("jpeg"));
        const ProbeRun* plugin = find(row.path, QStringLiteral("plugin"));
        ASSERT_TRUE(jpeg && plugin);
        SCOPED_TRACE(jpeg->describe().toStdString() + "\n" + plugin->describe().toStdString());
        if (jpeg->verdict() == QLatin1String("OK")) {
            EXPECT_EQ(plugin->verdict(), QStringLiteral("OK"));
            EXPECT_EQ(jpeg->field(QStringLiteral("OK")).section(QLatin1Char(' '), 4, 4),
                plugin->field(QStringLiteral("OK")).section(QLatin1Char(' '), 4, 4));
        } else {
            EXPECT_EQ(plugin->verdict(), QStringLiteral("REFUSED"));
        }
    }
}

// The warning rule on the files FINDINGS.md names: truncated or junk-laden files show what
// decoded; content that is not JPEG, 12-bit and lossless files give a clear error.
TEST_F(CorpusTest, WarningRuleAndUnsupportedKinds)
{
    struct Case {
        const char* path;
        const char* verdict;
        const char* messagePart; // for errors
    };
    const Case cases[] = {
        { "jpeg/pillow/truncated_jpeg.jpg", "OK", nullptr },
        { "jpeg/pillow/junk_jpeg_header.jpg", "OK", nullptr },
        { "jpeg/jpeg-decoder/crashtest/extraneous-bytes-after-sos.jpg", "OK", nullptr },
        { "jpeg/jpeg-decoder/reftest/partial_progressive.jpg", "OK", nullptr },
        { "jpeg/jpeg-decoder/reftest/mozilla/jpg-size-6x6.jpg", "ERR",
            "JPEG ファイルとして正しくありません" },
        { "jpeg/jpeg-decoder/crashtest/empty.jpg", "ERR", "JPEG ファイルとして正しくありません" },
        { "jpeg/jpeg-decoder/crashtest/missing-frame-image-1410.jpg", "ERR",
            "JPEG ファイルとして正しくありません" },
        { "jpeg/libjpeg-turbo/testorig12.jpg", "ERR", "12 ビット" },
        { "jpeg/jpeg-decoder/reftest/lossless/1/jpeg_lossless_sel1.jpg", "ERR", "ロスレス" },
        { "jpeg/jpeg-decoder/crashtest/max_size.jpg", "ERR", nullptr },
        { "jpeg/imagetestsuite/6903d4538fd33c8fd0ded32cb30d618e.jpg", "ERR",
            "大きすぎて読み込めません（49157 × 27397）" },
    };
    for (const Case& c : cases) {
        const ProbeRun* run = find(QString::fromUtf8(c.path), QStringLiteral("jpeg"));
        ASSERT_TRUE(run) << c.path;
        SCOPED_TRACE(run->describe().toStdString());
        EXPECT_EQ(run->verdict(), QString::fromUtf8(c.verdict));
        if (c.messagePart != nullptr) {
            EXPECT_TRUE(run->output.contains(QString::fromUtf8(c.messagePart)));
        }
    }
}

} // namespace
