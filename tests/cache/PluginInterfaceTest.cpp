// The plug-in interface: movable memory, loading the library, our plug-in's entry points,
// and PluginDecode's outcomes.

#include "cache/Decoding.h"

#include "../codecs/JpegFixtures.h"
#include "TestSupport.h"

#include "codecs/GlobalMemory.h"
#include "codecs/JpegDecode.h"
#include "codecs/PluginLibrary.h"

#include <QDir>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Works upwards through four layers: memory blocks, PluginLibrary's folder search, the functions
// of the plug-in found in pluginDir, and PluginDecode, which joins loading and decoding in one
// open call. Handles that GetPicture gives out go straight into GlobalBlock owners, so a failed
// expectation does not leak them. Expected colour pixels come from decodeJpegPicture on the same
// file, not from stored data. The last test passes one decode to both forms of applyDib, the
// copying form first, because the other takes the bits away.
const QString pluginDir = QStringLiteral(VANTIRO_PLUGIN_DIR);

TEST(PluginMemory, BlocksRememberTheirSizeAndLocks)
{
    HLOCAL block = GlobalAlloc(GHND, 1000);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalSize(block), 1000u);
    auto* data = static_cast<unsigned char*>(GlobalLock(block));
    ASSERT_NE(data, nullptr);
    // The locked pointer is cast to header and pixel types, so its address has to be aligned for
    // them.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data) % 16, 0u);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(data[i], 0) << "GMEM_ZEROINIT";
    // This second lock raises the count to two, which is why the first unlock below still reports
    // a lock and the second reports none.
    EXPECT_EQ(GlobalLock(block), data) << "a block does not move while it lives";
    EXPECT_NE(GlobalUnlock(block), 0) << "still locked once";
    EXPECT_EQ(GlobalUnlock(block), 0);
    EXPECT_EQ(GlobalUnlock(block), 0) << "unlocking an unlocked block changes nothing";
    EXPECT_EQ(GlobalFree(block), nullptr);

    // Only 8 more bytes fit below SIZE_MAX, so adding a larger header would wrap round to a tiny
    // allocation that succeeds. The next size does not wrap but is more than can be supplied.
    EXPECT_EQ(GlobalAlloc(GHND, SIZE_MAX - 8), nullptr);
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, SIZE_MAX / 2), nullptr);
    EXPECT_EQ(GlobalSize(nullptr), 0u);
    EXPECT_EQ(GlobalLock(nullptr), nullptr);
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
    // Something that is no block is not freed.
    SpiMemoryHeader fake { 0x12345678u, 0, 10 };
    // Null from GlobalFree means success, and the handle itself means failure. The fake lives on
    // the stack, so passing it to the allocator would corrupt the heap.
    EXPECT_EQ(GlobalFree(&fake), &fake);
    EXPECT_EQ(GlobalSize(&fake), 0u);
}

TEST(PluginLibraryLoad, SearchesOnlyTheGivenAbsoluteFoldersInOrder)
{
    QTemporaryDir scratch;
    // A file of the right name that is no library: skipped, the search goes on.
    const QString broken = scratch.filePath(QStringLiteral("broken"));
    ASSERT_TRUE(QDir().mkpath(broken));
    ASSERT_TRUE(writeBytes(broken + QStringLiteral("/IFJPEGX.SPI"), QByteArray("not a library")));

    PluginLibrary library;
    // The empty, relative, absent and broken folders must each be passed over without ending the
    // search; the path checked next shows that the fifth one supplied the library.
    EXPECT_TRUE(library.load({ QString(), QStringLiteral("plugins"), scratch.filePath(QStringLiteral("none")),
        broken, pluginDir }));
    EXPECT_EQ(library.path(), pluginDir + QStringLiteral("/IFJPEGX.SPI"));
    EXPECT_TRUE(library.IsSupported && library.GetPictureInfo && library.GetPicture && library.GetPreview
        && library.GetArchiveInfo && library.GetFile);

    PluginLibrary none;
    EXPECT_FALSE(none.load({}));
    EXPECT_FALSE(none.isLoaded());

    // The current directory is never searched, not even when named.
    const QString previous = QDir::currentPath();
    // Standing in the folder that does hold the library gives the test its force: "." or an empty
    // name, if accepted, would find it.
    ASSERT_TRUE(QDir::setCurrent(pluginDir));
    PluginLibrary current;
    const bool loaded = current.load({ QStringLiteral("."), QStringLiteral("") });
    // The current directory belongs to the whole process, so it is put back before anything else
    // can depend on it.
    QDir::setCurrent(previous);
    EXPECT_FALSE(loaded);
}

// A library that loads but lacks GetPicture counts as absent, and it stops the search.
TEST(PluginLibraryLoad, ALibraryWithoutGetPictureIsNotLoaded)
{
    PluginLibrary library;
    // The second folder holds a complete library, so false here shows that the search ended at the
    // first.
    EXPECT_FALSE(library.load({ QStringLiteral(VANTIRO_INCOMPLETE_PLUGIN_DIR), pluginDir }));
    EXPECT_FALSE(library.isLoaded());
    // No entry point may be left set after a failed load, or a caller testing the pointer would
    // call into a rejected library.
    EXPECT_EQ(library.IsSupported, nullptr);

    PluginDecode decode;
    // The picture does not exist either, yet the answer is NotLoaded: the missing library decides
    // the outcome, not the file.
    EXPECT_EQ(
        decode.open({ QStringLiteral(VANTIRO_INCOMPLETE_PLUGIN_DIR) }, QStringLiteral("/nonexistent.jpg")),
        PluginOutcome::NotLoaded);
}

// Each test gets its own fixture, with a freshly loaded library and an empty folder. If the load
// fails, the ASSERT in SetUp keeps the test body from running.
class OurPlugin : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(library.load({ pluginDir })); }

    // EXPECT is used because ASSERT needs a function returning void; the path comes back even if
    // the write failed.
    QString file(const QString& name, const Bytes& bytes)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(writeBytes(path, bytes));
        return path;
    }

    struct Picture {
        int32_t result = -100;
        GlobalBlock info;
        GlobalBlock bits;
        // Call this only after SPI_OK, since a failed decode leaves no info block to dereference.
        // The block stays locked, and the reference is good while the Picture owns it.
        const BITMAPINFOHEADER& header() const
        {
            return *static_cast<const BITMAPINFOHEADER*>(GlobalLock(info.get()));
        }
    };

    // Both handles are taken over whatever the result, so tests can check that a failure gave out
    // no block. The final 7 is the caller's data, which the cancelling callback below looks for.
    Picture get(const QString& path, int32_t offset = 0, SPI_PROGRESS progress = nullptr)
    {
        Picture p;
        HLOCAL info = nullptr;
        HLOCAL bits = nullptr;
        p.result = library.GetPicture(
            QFile::encodeName(path).constData(), offset, SPI_INPUT_FILE, &info, &bits, progress, 7);
        p.info.reset(info);
        p.bits.reset(bits);
        return p;
    }

    PluginLibrary library;
    QTemporaryDir dir;
};

TEST_F(OurPlugin, IsSupportedReadsTheSoiMarkerFromTheHandleOrTheFile)
{
    const QString jpeg = file(QStringLiteral("a.jpg"), makeJpeg(8, 8));
    const QString bmp = file(QStringLiteral("b.jpg"), Bytes { 'B', 'M', 0, 0 });
    const QString empty = file(QStringLiteral("c.jpg"), Bytes());
    for (const QString& path : { jpeg, bmp, empty, dir.filePath(QStringLiteral("missing.jpg")) }) {
        SCOPED_TRACE(path.toStdString());
        const bool expected = path == jpeg;
        const QByteArray name = QFile::encodeName(path);
        // The missing file gives -1 here, so it is tried by name only.
        const int fd = ::open(name.constData(), O_RDONLY);
        if (fd >= 0) {
            // From offset 1 a plain read would miss the first marker byte, so the right answer
            // shows that the plug-in looks at the start of the file wherever the handle stands.
            ASSERT_EQ(::lseek(fd, 1, SEEK_SET), 1);
            EXPECT_EQ(library.IsSupported(name.constData(), fd) != 0, expected);
            EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 1) << "the handle's offset moved";
            ::close(fd);
        }
        EXPECT_EQ(library.IsSupported(name.constData(), -1) != 0, expected);
    }
}

// Colour: 24 bits, bottom-up, B,G,R; the same pixels as the JPEG class.
TEST_F(OurPlugin, ColourPicturesAre24BitBottomUpDibs)
{
    const Bytes jpeg = makeJpeg(37, 21);
    const QString path = file(QStringLiteral("colour.jpg"), jpeg);
    const Picture p = get(path);
    ASSERT_EQ(p.result, SPI_OK);
    const BITMAPINFOHEADER& h = p.header();
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 37);
    EXPECT_EQ(h.biHeight, 21);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, 24);
    EXPECT_EQ(h.biCompression, BI_RGB);
    // Rows are padded to four bytes: 37 * 3 = 111, plus 3 is 114, rounded down to 112, so each row
    // ends in one unused byte.
    const std::size_t stride = (37 * 3 + 3) & ~std::size_t(3);
    ASSERT_GE(GlobalSize(p.bits.get()), stride * 21);
    const QImage reference = decodeJpegPicture(path, kPlentyOfMemory);
    const auto* bits = static_cast<const unsigned char*>(GlobalLock(p.bits.get()));
    for (int y = 0; y < 21; ++y) {
        // A positive biHeight means the bottom row comes first, so picture row 0 is stored as row
        // 20.
        const unsigned char* row = bits + std::size_t(20 - y) * stride;
        for (int x = 0; x < 37; ++x) {
            const QRgb c = reference.pixel(x, y);
            ASSERT_EQ(qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]), c) << x << "," << y;
        }
    }
}

TEST_F(OurPlugin, GreyPicturesAre8BitWithAGreyTable)
{
    const Picture p = get(file(QStringLiteral("grey.jpg"), makeJpeg(9, 4, true)));
    ASSERT_EQ(p.result, SPI_OK);
    const BITMAPINFOHEADER& h = p.header();
    EXPECT_EQ(h.biBitCount, 8);
    EXPECT_EQ(h.biClrUsed, 256u);
    ASSERT_GE(GlobalSize(p.info.get()), 40u + 256 * 4);
    // The colour table follows the 40-byte header directly, 256 entries of four bytes, making 1064
    // bytes in all.
    const auto* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const unsigned char*>(&h) + 40);
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE(table[i].rgbRed == i && table[i].rgbGreen == i && table[i].rgbBlue == i) << i;
    // Nine one-byte pixels pad to a row of 12.
    EXPECT_GE(GlobalSize(p.bits.get()), 12u * 4);
}

TEST_F(OurPlugin, InputKindsAndRefusals)
{
    const Bytes jpeg = makeJpeg(16, 16);
    // The filler in front is no JPEG, so decoding succeeds only if the offset of 100 is honoured.
    Bytes prefixed(100 + jpeg.size(), 'x');
    std::copy(jpeg.begin(), jpeg.end(), prefixed.begin() + 100);
    EXPECT_EQ(get(file(QStringLiteral("offset.jpg"), prefixed), 100).result, SPI_OK)
        << "a picture at an offset";

    HLOCAL info = nullptr;
    HLOCAL bits = nullptr;
    // For memory input the second argument carries the length of the data, not an offset.
    EXPECT_EQ(library.GetPicture(reinterpret_cast<const char*>(jpeg.data()), int32_t(jpeg.size()),
                  SPI_INPUT_MEMORY, &info, &bits, nullptr, 0),
        SPI_OK);
    GlobalBlock ownedInfo(info);
    GlobalBlock ownedBits(bits);
    EXPECT_TRUE(info && bits) << "from memory";

    Bytes truncated = makeJpeg(256, 256, false, false, 95);
    // The headers survive and about half of the picture data is lost; that counts as a warning,
    // and the picture is still delivered.
    truncated.resize(truncated.size() / 2);
    EXPECT_EQ(get(file(QStringLiteral("cut.jpg"), truncated)).result, SPI_OK) << "the warning rule";

    // A wrong signature, a start marker followed at once by the end marker with no frame between,
    // and an empty file.
    for (const Bytes& bad : { Bytes { 'B', 'M', 1, 2, 3 }, Bytes { 0xFF, 0xD8, 0xFF, 0xD9 }, Bytes() }) {
        const Picture p = get(file(QStringLiteral("bad.jpg"), bad));
        EXPECT_NE(p.result, SPI_OK);
        EXPECT_FALSE(p.info) << "no block on failure";
        EXPECT_FALSE(p.bits);
    }
    Bytes huge = makeJpeg(16, 16);
    // At 24 bits this size needs about 12.9 thousand million bytes, so the refusal must be for
    // memory, not for the data that is missing.
    patchFrameSize(huge, 65500, 65500);
    EXPECT_EQ(get(file(QStringLiteral("huge.jpg"), huge)).result, SPI_NO_MEMORY);
    EXPECT_EQ(get(dir.filePath(QStringLiteral("missing.jpg"))).result, SPI_FILE_READ_ERROR);

    // The callback asks to stop only when it receives the 7 passed by get, so this checks both
    // that the data arrives and that a non-zero answer cancels.
    const Picture cancelled = get(file(QStringLiteral("c.jpg"), jpeg), 0,
        [](int32_t, int32_t, int32_t data) { return int32_t(data == 7); });
    EXPECT_EQ(cancelled.result, SPI_CANCELLED);
    EXPECT_FALSE(cancelled.info);
}

TEST_F(OurPlugin, OtherEntryPoints)
{
    const QString path = file(QStringLiteral("info.jpg"), makeJpeg(33, 17, true));
    PictureInfo info {};
    ASSERT_EQ(library.GetPictureInfo(QFile::encodeName(path).constData(), 0, SPI_INPUT_FILE, &info), SPI_OK);
    EXPECT_EQ(info.width, 33);
    EXPECT_EQ(info.height, 17);
    EXPECT_EQ(info.colorDepth, 8);
    HLOCAL a = nullptr;
    HLOCAL b = nullptr;
    // The functions the plug-in does not offer still have to exist and answer, because a caller
    // may call them through the loaded pointers.
    EXPECT_EQ(library.GetPreview(QFile::encodeName(path).constData(), 0, SPI_INPUT_FILE, &a, &b, nullptr, 0),
        SPI_NOT_IMPLEMENTED);
    EXPECT_EQ(library.GetArchiveInfo(QFile::encodeName(path).constData(), 0, SPI_INPUT_FILE, &a),
        SPI_NOT_IMPLEMENTED);
    char dest[16];
    EXPECT_EQ(
        library.GetFile(QFile::encodeName(path).constData(), 0, dest, 0, nullptr, 0), SPI_NOT_IMPLEMENTED);
}

TEST(PluginDecodeOutcomes, LoadedRefusedOrPicture)
{
    QTemporaryDir dir;
    const QString jpeg = dir.filePath(QStringLiteral("a.jpg"));
    const QString other = dir.filePath(QStringLiteral("b.jpg"));
    ASSERT_TRUE(writeBytes(jpeg, makeJpeg(12, 10)));
    ASSERT_TRUE(writeBytes(other, QByteArray("GIF89a")));

    PluginDecode absent;
    // The picture is good but the folder holds no library; the next case is the reverse, a working
    // library given a file that is no JPEG.
    EXPECT_EQ(absent.open({ dir.path() }, jpeg), PluginOutcome::NotLoaded);
    PluginDecode refused;
    EXPECT_EQ(refused.open({ pluginDir }, other), PluginOutcome::Refused);
    EXPECT_EQ(refused.info(), nullptr);

    PluginDecode decode;
    ASSERT_EQ(decode.open({ pluginDir }, jpeg), PluginOutcome::Picture);
    ASSERT_NE(decode.info(), nullptr);
    EXPECT_EQ(decode.info()->bmiHeader.biWidth, 12);
    // A 24-bit picture has no colour table, so the info is the bare header. Its rows are 12 * 3 =
    // 36 bytes, already a multiple of four, giving 360 bytes of bits.
    EXPECT_EQ(decode.infoSize(), sizeof(BITMAPINFOHEADER));
    EXPECT_EQ(decode.bitsSize(), std::size_t((12 * 3 + 3) & ~3) * 10);
    ImageEntry copied;
    copied.FileName = jpeg;
    ASSERT_TRUE(applyDib(
        copied, decode.info(), decode.infoSize(), decode.bits(), decode.bitsSize(), kPlentyOfMemory));
    EXPECT_EQ(copied.Bitmap->size(), QSize(12, 10));
    EXPECT_EQ(copied.Height, 10);
    EXPECT_EQ(copied.Width, 12);

    // The fast form takes the bits block over: the same picture, and the decode lets go.
    ImageEntry adopted;
    adopted.FileName = jpeg;
    // The bits now belong to the image, so the decode must drop its pointer or they would be freed
    // twice. The info block stays with the decode.
    ASSERT_TRUE(applyDib(adopted, decode, kPlentyOfMemory));
    EXPECT_EQ(*adopted.Bitmap, *copied.Bitmap);
    EXPECT_EQ(decode.bits(), nullptr);
    EXPECT_EQ(decode.bitsSize(), 0u);
    EXPECT_NE(decode.info(), nullptr);
    // A refused transfer must leave the entry as it was, which the height checked next confirms.
    EXPECT_FALSE(applyDib(adopted, decode, kPlentyOfMemory)) << "no bits left to transfer";
    EXPECT_EQ(adopted.Height, 10);
}

} // namespace
