/*
 * Builds device-independent bitmaps in memory, as a header block and a bits block, and checks the
 * picture or the refusal that transferDib and transferDibBlock give for them. The expected pixels
 * are computed apart from the stored bytes: packRows turns a case's raw values into padded rows,
 * while a second function of the same picture coordinates says which colour must come out. dibFor
 * joins header, masks, colour table and rows into a Dib, whose two transfer methods feed the same
 * bytes either as plain memory or as a movable block. The remaining tests cover RLE streams,
 * contradictory headers, the memory budget and the zero-filled image helper. Nothing is shared
 * between tests but constants and these builders.
 */
#include "codecs/DibTransfer.h"
#include "codecs/SusiePlugin.h"

#include <QByteArray>
#include <QList>
#include <climits>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A budget of 4 GiB, so that pictures here are not turned away for size unless a test passes a
// smaller one. The 65535 x 65535 case would exceed even this, yet it expects Refused:
// contradictions are reported ahead of the budget.
constexpr std::uint64_t plenty = std::uint64_t(1) << 32;

// Stores the low byte first, as DIB headers do, over bytes that must already exist in the array.
void putU16(QByteArray& b, int at, quint16 v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

// Signed fields are passed as their two's complement: a height of -2 arrives as 0xFFFFFFFE and is
// stored as FE FF FF FF.
void putU32(QByteArray& b, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// A null bits array stands for a missing block, while an empty but non-null one stands for a block
// of zero bytes; the refusal cases use both.
struct Dib {
    QByteArray info;
    QByteArray bits;
    DibStatus transfer(QImage& out, std::uint64_t available = plenty, DibGeometry* geometry = nullptr) const
    {
        // constData() of a null QByteArray is not a null pointer, so a missing block has to be
        // turned into nullptr explicitly.
        return transferDib(info.constData(), std::size_t(info.size()),
            bits.isNull() ? nullptr : bits.constData(), std::size_t(bits.size()), available, out, geometry);
    }
    // The bits in a movable block, as a plug-in hands them over; data receives its address.
    GlobalBlock block(const void** data = nullptr) const
    {
        // On this path data is left as the caller set it.
        if (bits.isNull())
            return GlobalBlock();
        GlobalBlock b(GlobalAlloc(GMEM_MOVEABLE, std::size_t(bits.size())));
        void* p = GlobalLock(b.get());
        std::memcpy(p, bits.constData(), std::size_t(bits.size()));
        // The address outlives the lock only to be compared, not read. That comparison relies on a
        // later lock of the same block giving the same address.
        GlobalUnlock(b.get());
        if (data != nullptr)
            *data = p;
        return b;
    }
    DibStatus transferBlock(QImage& out, std::uint64_t available = plenty, const void** data = nullptr) const
    {
        // Each call copies the bits into a new block, so one Dib can be transferred repeatedly and
        // its own arrays stay as they were.
        return transferDibBlock(info.constData(), std::size_t(info.size()), block(data), available, out);
    }
};

// Makes a zero-filled header of headerSize bytes, which must be at least 36 because the colour
// count is written at offset 32. The image size field at offset 20 stays zero, also for RLE, so
// the length of the data can only come from the bits block. A negative height marks rows stored
// top-down.
QByteArray infoHeader(quint32 headerSize, qint32 width, qint32 height, int bitCount, quint32 compression,
    quint32 colorsUsed = 0)
{
    QByteArray h(int(headerSize), '\0');
    putU32(h, 0, headerSize);
    putU32(h, 4, quint32(width));
    putU32(h, 8, quint32(height));
    putU16(h, 12, 1);
    putU16(h, 14, quint16(bitCount));
    putU32(h, 16, compression);
    putU32(h, 32, colorsUsed);
    return h;
}

// Entries are stored blue, green, red, then a zero byte: qRgb(10, 20, 30) becomes 1E 14 0A 00.
QByteArray colourTable(const QList<QRgb>& palette)
{
    QByteArray t;
    for (QRgb c : palette) {
        t.append(char(qBlue(c)));
        t.append(char(qGreen(c)));
        t.append(char(qRed(c)));
        t.append('\0');
    }
    return t;
}

// Packs raw pixel values (indices or packed colours) into rows of the DIB's stride, in
// storage order: bottom row first unless topDown.
QByteArray packRows(
    int width, int height, int bpp, bool topDown, const std::function<quint32(int, int)>& value)
{
    // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) /
    // 32 = 4 words, so 16 bytes of which the last is padding.
    const int stride = ((width * bpp + 31) / 32) * 4;
    QByteArray bits(stride * height, '\0');
    for (int r = 0; r < height; ++r) {
        // r counts rows in storage and y counts them from the top of the picture. value sees only
        // y, so both row orders describe the same picture.
        const int y = topDown ? r : height - 1 - r;
        auto* row = reinterpret_cast<uchar*>(bits.data()) + r * stride;
        for (int x = 0; x < width; ++x) {
            const quint32 v = value(x, y);
            switch (bpp) {
            case 1:
            case 4:
            case 8: {
                const int perByte = 8 / bpp;
                // The leftmost pixel takes the highest bits. At 4 bits, x = 0 shifts by 4 and x =
                // 1 by 0; at 1 bit, x = 10 falls in byte 1 with a shift of 5.
                const int shift = 8 - bpp * (x % perByte + 1);
                // OR works because the buffer starts zeroed; v must fit in bpp bits or it would
                // spill into its neighbours.
                row[x / perByte] |= uchar(v << shift);
                break;
            }
            case 16:
                row[2 * x] = uchar(v);
                row[2 * x + 1] = uchar(v >> 8);
                break;
            case 24:
                // Low byte first, so a value laid out as 0xRRGGBB is stored as blue, green, red.
                row[3 * x] = uchar(v);
                row[3 * x + 1] = uchar(v >> 8);
                row[3 * x + 2] = uchar(v >> 16);
                break;
            case 32:
                for (int i = 0; i < 4; ++i)
                    row[4 * x + i] = uchar(v >> (8 * i));
                break;
            }
        }
    }
    return bits;
}

// Scales a field to 0..255, rounded to nearest: 16 of 5 bits gives (16 * 255 + 15) / 31 = 132,
// where a plain shift would give 128. The full field value gives exactly 255.
int widen(int v, int bits)
{
    const int max = (1 << bits) - 1;
    return (v * 255 + max / 2) / max;
}

// value gives the raw number to store and expected the colour to read back; both take picture
// coordinates with row 0 at the top.
struct PixelCase {
    const char* name;
    int width;
    int height;
    int bpp;
    quint32 compression;
    quint32 headerSize;
    QList<QRgb> palette;
    // Zero means the full table for the bit count, so the palette cases that use it carry 2, 16 or
    // 256 entries.
    quint32 colorsUsed;
    QList<quint32> masks; // after a 40-byte header, or inside a longer one
    std::function<quint32(int, int)> value;
    std::function<QRgb(int, int)> expected;
    QImage::Format format;
};

QList<QRgb> ramp(int n, const std::function<QRgb(int)>& f)
{
    QList<QRgb> p;
    for (int i = 0; i < n; ++i)
        p << f(i);
    return p;
}

// Apart from the 32-bit cases, the widths leave each row short of a multiple of four bytes, so a
// reader that ignored the padding would shift the rows that follow.
std::vector<PixelCase> pixelCases()
{
    const QList<QRgb> two { qRgb(10, 20, 30), qRgb(200, 100, 50) };
    const QList<QRgb> sixteen = ramp(16, [](int i) { return qRgb(i * 16, 255 - i * 16, i); });
    const QList<QRgb> full = ramp(256, [](int i) { return qRgb(i, i / 2, 255 - i); });
    const QList<QRgb> four = ramp(4, [](int i) { return qRgb(60 * i, 7, 9); });
    // Each modulus keeps its channel inside its field: below 32 for 5 bits, below 64 for 6.
    auto r5 = [](int x, int y) { return (x * 7 + y) % 32; };
    auto g5 = [](int x, int y) { return (x * 3 + y * 5) % 32; };
    auto g6 = [](int x, int y) { return (x * 9 + y * 5) % 64; };
    auto b5 = [](int x, int y) { return (x + y * 11) % 32; };
    auto rgb = [](int x, int y) { return qRgb((x * 40) & 255, (y * 90) & 255, (x * y * 13) & 255); };
    // The functions outlive this call inside the returned cases, so they capture palettes and
    // helpers by value.
    return {
        { "1 bit, across a byte", 11, 3, 1, BI_RGB, 40, two, 0, {},
            [](int x, int y) { return quint32((x + y) & 1); },
            [two](int x, int y) { return two[(x + y) & 1]; }, QImage::Format_RGB32 },
        { "4 bits", 5, 3, 4, BI_RGB, 40, sixteen, 0, {},
            [](int x, int y) { return quint32((x + 3 * y) & 15); },
            [sixteen](int x, int y) { return sixteen[(x + 3 * y) & 15]; }, QImage::Format_RGB32 },
        { "8 bits", 7, 3, 8, BI_RGB, 40, full, 0, {},
            [](int x, int y) { return quint32((x * 37 + y * 11) & 255); },
            [full](int x, int y) { return full[(x * 37 + y * 11) & 255]; }, QImage::Format_RGB32 },
        { "8 bits, indices past a short table are black", 6, 2, 8, BI_RGB, 40, four, 4, {},
            [](int x, int y) { return quint32(x + y); },
            [four](int x, int y) { return x + y < 4 ? four[x + y] : qRgb(0, 0, 0); }, QImage::Format_RGB32 },
        { "16 bits 5-5-5", 5, 3, 16, BI_RGB, 40, {}, 0, {},
            [=](int x, int y) { return quint32(r5(x, y) << 10 | g5(x, y) << 5 | b5(x, y)); },
            [=](int x, int y) { return qRgb(widen(r5(x, y), 5), widen(g5(x, y), 5), widen(b5(x, y), 5)); },
            QImage::Format_RGB32 },
        { "16 bits 5-6-5 bit fields", 5, 3, 16, BI_BITFIELDS, 40, {}, 0, { 0xF800, 0x07E0, 0x001F },
            [=](int x, int y) { return quint32(r5(x, y) << 11 | g6(x, y) << 5 | b5(x, y)); },
            [=](int x, int y) { return qRgb(widen(r5(x, y), 5), widen(g6(x, y), 6), widen(b5(x, y), 5)); },
            QImage::Format_RGB32 },
        { "24 bits", 5, 3, 24, BI_RGB, 40, {}, 0, {},
            [=](int x, int y) { return quint32(rgb(x, y) & 0xFFFFFF); }, rgb, QImage::Format_BGR888 },
        { "32 bits, the unused byte ignored", 4, 3, 32, BI_RGB, 40, {}, 0, {},
            [=](int x, int y) { return quint32(0x7F000000u | (rgb(x, y) & 0xFFFFFF)); }, rgb,
            QImage::Format_RGB32 },
        { "32 bits, reordered fields in a v4 header", 4, 3, 32, BI_BITFIELDS, 108, {}, 0,
            { 0x0000FF00, 0x00FF0000, 0xFF000000 },
            [=](int x, int y) {
                const QRgb c = rgb(x, y);
                // Matches the masks of this case: red in bits 8 to 15, green in 16 to 23, blue in
                // 24 to 31, so the stored bytes are 0, red, green, blue.
                return quint32(qRed(c)) << 8 | quint32(qGreen(c)) << 16 | quint32(qBlue(c)) << 24;
            },
            rgb, QImage::Format_RGB32 },
    };
}

Dib dibFor(const PixelCase& c, bool topDown)
{
    Dib dib;
    dib.info = infoHeader(
        c.headerSize, c.width, topDown ? -c.height : c.height, c.bpp, c.compression, c.colorsUsed);
    if (!c.masks.isEmpty()) {
        // The masks start at offset 40 either way. A 40-byte header needs 12 more bytes to hold
        // them; the 108-byte one already has the room, so the loop below serves both.
        if (c.headerSize == 40)
            dib.info.append(QByteArray(12, '\0'));
        for (int i = 0; i < c.masks.size(); ++i)
            putU32(dib.info, 40 + 4 * i, c.masks[i]);
    }
    // The table must follow the header and any masks, so it is appended last.
    dib.info += colourTable(c.palette);
    dib.bits = packRows(c.width, c.height, c.bpp, topDown, c.value);
    return dib;
}

TEST(DibTransfer, EveryBitCountBothRowOrders)
{
    for (const PixelCase& c : pixelCases()) {
        for (bool topDown : { false, true }) {
            SCOPED_TRACE(std::string(c.name) + (topDown ? ", top-down" : ", bottom-up"));
            const Dib dib = dibFor(c, topDown);
            QImage out;
            DibGeometry geometry;
            ASSERT_EQ(dib.transfer(out, plenty, &geometry), DibStatus::Ok);
            EXPECT_EQ(out.format(), c.format);
            EXPECT_EQ(out.depth(), c.bpp == 24 ? 24 : 32);
            ASSERT_EQ(out.size(), QSize(c.width, c.height));
            // The geometry reports the height without its sign: a stored -3 comes back as 3 with
            // topDown set.
            EXPECT_EQ(geometry.height, c.height);
            EXPECT_EQ(geometry.topDown, topDown);
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x)
                    ASSERT_EQ(out.pixel(x, y), c.expected(x, y)) << "at " << x << "," << y;

            // From a block: the same picture; plain 24- and 32-bit rows become its buffer.
            QImage adopted;
            const void* data = nullptr;
            ASSERT_EQ(dib.transferBlock(adopted, plenty, &data), DibStatus::Ok);
            EXPECT_EQ(adopted, out);
            const bool plain = c.compression == BI_RGB && (c.bpp == 24 || c.bpp == 32);
            // Equality is expected for bottom-up input too, so those rows have to be put in
            // top-down order within the block itself. Other formats are converted, so their pixels
            // must lie elsewhere. constBits() is used because bits() could detach and change the
            // address.
            EXPECT_EQ(adopted.constBits() == data, plain);
        }
    }
}

struct RleCase {
    const char* name;
    quint32 compression;
    QByteArray stream;
    QList<QList<int>> expected; // palette indices, top row first
};

TEST(DibTransfer, RleStreams)
{
    // Entry 0 is qRgb(0, 100, 200), not black, so a skipped pixel filled with black instead of
    // entry 0 would fail.
    const QList<QRgb> palette = ramp(16, [](int i) { return qRgb(i * 10, 100 + i, 200 - i); });
    // In the RLE4 stream, 04 12 alternates indices 1 and 2 over four pixels, and 00 03 34 50 holds
    // literals 3, 4, 5 and a padding nibble. In the last stream, 00 05 promises five literals but
    // only one byte follows; that byte is not drawn either, so the row stays 6, 6, 0, 0.
    const std::vector<RleCase> cases = {
        // bottom row: a run of three, then end of line (the fourth pixel is skipped);
        // middle row: four literals; top row: a delta of two, one pixel, end of bitmap.
        { "RLE8 runs, literals, delta, skipped pixels", BI_RLE8,
            QByteArray::fromHex("0305"
                                "0000"
                                "000401020304"
                                "0000"
                                "00020200"
                                "0107"
                                "0001"),
            { { 0, 0, 7, 0 }, { 1, 2, 3, 4 }, { 5, 5, 5, 0 } } },
        { "RLE4 alternating runs and padded literals", BI_RLE4,
            QByteArray::fromHex("0412"
                                "0000"
                                "00033450"
                                "0000"
                                "0001"),
            { { 0, 0, 0, 0 }, { 3, 4, 5, 0 }, { 1, 2, 1, 2 } } },
        // A run longer than the row is cut at its edge; a delta past the top ends the picture.
        { "RLE8 clipped run and a delta out of the picture", BI_RLE8,
            QByteArray::fromHex("ff09"
                                "0000"
                                "0002"
                                "0009"
                                "0108"),
            { { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 9, 9, 9, 9 } } },
        // The stream stops in the middle of a literal run: what came before stays.
        { "RLE8 cut short", BI_RLE8,
            QByteArray::fromHex("0206"
                                "000501"),
            { { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 6, 6, 0, 0 } } },
    };
    for (const RleCase& c : cases) {
        SCOPED_TRACE(c.name);
        Dib dib;
        const int bpp = c.compression == BI_RLE8 ? 8 : 4;
        // The count of 16 is stated because zero would call for 256 entries in the 8-bit cases.
        dib.info = infoHeader(40, 4, 3, bpp, c.compression, 16) + colourTable(palette);
        dib.bits = c.stream;
        QImage out;
        ASSERT_EQ(dib.transfer(out), DibStatus::Ok);
        ASSERT_EQ(out.size(), QSize(4, 3));
        EXPECT_EQ(out.format(), QImage::Format_RGB32);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(out.pixel(x, y), palette[c.expected[y][x]]) << "at " << x << "," << y;
    }
}

// A header that its blocks contradict, or that describes what SetDIBits would not accept,
// is refused before anything is read past a block.
TEST(DibTransfer, ContradictionsAreRefused)
{
    // Four pixels of 24 bits fill 12 bytes without padding, so two rows need exactly these 24
    // bytes; one byte less, or a third row, no longer fits.
    const Dib good { infoHeader(40, 4, 2, 24, BI_RGB), QByteArray(12 * 2, '\x55') };
    QImage probe;
    // Shows that the starting point is accepted, so a refusal below is due to what the case
    // spoiled.
    ASSERT_EQ(good.transfer(probe), DibStatus::Ok);

    struct Case {
        const char* name;
        std::function<void(Dib&)> spoil;
    };
    // Where a case replaces the header, the other parts are mostly made large enough to leave one
    // contradiction: 257 colours come with 257 entries, and RLE8 on 4 bits with the 64 bytes of a
    // 16-entry table. INT_MIN is listed because its negation does not fit in 32 bits.
    const std::vector<Case> cases = {
        { "info block shorter than a header", [](Dib& d) { d.info.truncate(39); } },
        { "header size not a known kind", [](Dib& d) { putU32(d.info, 0, 41); } },
        { "OS/2 core header", [](Dib& d) { putU32(d.info, 0, 12); } },
        { "header longer than its block", [](Dib& d) { putU32(d.info, 0, 108); } },
        { "two planes", [](Dib& d) { putU16(d.info, 12, 2); } },
        { "2 bits a pixel", [](Dib& d) { putU16(d.info, 14, 2); } },
        { "absurd bit count", [](Dib& d) { putU16(d.info, 14, 30000); } },
        { "zero width", [](Dib& d) { putU32(d.info, 4, 0); } },
        { "negative width", [](Dib& d) { putU32(d.info, 4, quint32(-4)); } },
        { "zero height", [](Dib& d) { putU32(d.info, 8, 0); } },
        { "most negative height", [](Dib& d) { putU32(d.info, 8, quint32(INT_MIN)); } },
        { "bits one byte short", [](Dib& d) { d.bits.chop(1); } },
        { "no bits block", [](Dib& d) { d.bits = QByteArray(); } },
        { "rows taller than the bits", [](Dib& d) { putU32(d.info, 8, 3); } },
        { "embedded JPEG", [](Dib& d) { putU32(d.info, 16, 4); } },
        { "alpha bit fields", [](Dib& d) { putU32(d.info, 16, 6); } },
        { "bit fields on 24 bits", [](Dib& d) { putU32(d.info, 16, BI_BITFIELDS); } },
        { "bit fields without their masks",
            [](Dib& d) {
                d.info = infoHeader(40, 4, 2, 32, BI_BITFIELDS);
                // Two rows of 16 bytes, enough for the picture, so only the masks are lacking.
                d.bits = QByteArray(32, '\0');
            } },
        { "RLE8 on 4 bits",
            [](Dib& d) { d.info = infoHeader(40, 4, 2, 4, BI_RLE8) + QByteArray(64, '\0'); } },
        { "top-down RLE",
            [](Dib& d) { d.info = infoHeader(40, 4, -2, 8, BI_RLE8) + QByteArray(1024, '\0'); } },
        { "more colours than the bit count allows",
            [](Dib& d) { d.info = infoHeader(40, 4, 2, 8, BI_RGB, 257) + QByteArray(257 * 4, '\0'); } },
        { "colour table past its block",
            [](Dib& d) {
                // 256 entries need 1024 bytes after the header, but only 40 are there.
                d.info = infoHeader(40, 4, 2, 8, BI_RGB, 256) + QByteArray(10 * 4, '\0');
                d.bits = QByteArray(8, '\0');
            } },
        { "65535 x 65535 at 32 bits with no bits",
            [](Dib& d) {
                // The rows would take 262140 * 65535 = 17179344900 bytes, which overflows 32-bit
                // arithmetic.
                d.info = infoHeader(40, 65535, 65535, 32, BI_RGB);
                d.bits = QByteArray(0, '\0');
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dib dib = good;
        c.spoil(dib);
        // A picture of known size, so that a refusal which cleared or replaced the output would
        // show.
        QImage out(QSize(1, 1), QImage::Format_RGB32);
        EXPECT_EQ(dib.transfer(out), DibStatus::Refused);
        EXPECT_EQ(dib.transferBlock(out), DibStatus::Refused);
        EXPECT_EQ(out.size(), QSize(1, 1)) << "the output was touched";
    }
}

TEST(DibTransfer, PixelBudgetRefusesConsistentPicturesThatDoNotFit)
{
    // A row is 192 bytes without padding, so the block holds exactly the 12288 bytes needed and
    // only the budget can stop the transfer.
    const Dib dib { infoHeader(40, 64, -64, 24, BI_RGB), QByteArray(64 * 3 * 64, '\0') };
    QImage out;
    DibGeometry geometry;
    // A budget of three bytes a pixel is refused although the source has 24 bits; four bytes a
    // pixel, 16384 in all, is accepted below.
    EXPECT_EQ(dib.transfer(out, 64 * 64 * 3, &geometry), DibStatus::TooLarge);
    EXPECT_TRUE(out.isNull());
    // The geometry is filled in even when the picture is too large, so a caller can still report
    // its size.
    EXPECT_EQ(geometry.width, 64);
    EXPECT_EQ(geometry.height, 64);
    EXPECT_EQ(dib.transfer(out, 64 * 64 * 4, &geometry), DibStatus::Ok);
}

TEST(DibTransfer, ZeroFilledImageIsZeroAndOwnsItsBuffer)
{
    QImage image = zeroFilledImage(33, 7, QImage::Format_RGB888);
    ASSERT_FALSE(image.isNull());
    // 33 pixels of 3 bytes make 99, padded to 100; the loop below runs over the whole line, so the
    // padding must be zero as well.
    EXPECT_EQ(image.bytesPerLine() % 4, 0);
    for (int y = 0; y < image.height(); ++y)
        for (qsizetype i = 0; i < image.bytesPerLine(); ++i)
            ASSERT_EQ(image.constScanLine(y)[i], 0);
    // A copy shares the buffer until written; the write detaches and leaves the first alone.
    QImage copy = image;
    copy.setPixel(0, 0, qRgb(1, 2, 3));
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 0));
    // A zero dimension gives a null image.
    EXPECT_TRUE(zeroFilledImage(0, 5, QImage::Format_RGB32).isNull());
}

} // namespace
