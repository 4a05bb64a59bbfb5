// The JPEG reader's decodes start from nothing of the file before: every way that keeps
// something per thread gives a file the picture a fresh thread gives it.

#include "codecs/JpegDecode.h"

#include "JpegFixtures.h"
#include "codecs/DibTransfer.h"
#include "codecs/JpegBandedDecode.h"
#include "codecs/TurboJpeg.h"

#include <QString>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

constexpr quint64 plenty = quint64(8) << 30;

QImage decodeWhole(const Bytes& jpeg)
{
    return decodeJpegData(jpeg.data(), jpeg.size(), QStringLiteral("test.jpg"), plenty);
}

// The banded decode in two bands, whatever the picture's size.
QImage decodeInBands(const Bytes& jpeg)
{
    JpegHeader header;
    if (threadJpegDecoder().inspect(jpeg.data(), jpeg.size(), plenty, 3, header) != JpegStatus::Ok)
        return QImage();
    QImage picture = zeroFilledImage(int(header.width), int(header.height), QImage::Format_RGB888);
    std::string message;
    const JpegStatus status = decodeJpegBands(jpeg.data(), jpeg.size(), header, 2, picture, message);
    return status == JpegStatus::Ok || status == JpegStatus::Partial ? picture : QImage();
}

// Runs decode on a thread of its own, which starts with fresh per-thread state.
QImage onFreshThread(const std::function<QImage()>& decode)
{
    QImage picture;
    std::thread([&] { picture = decode(); }).join();
    return picture;
}

// A Motion-JPEG frame carries no Huffman tables: the decoder must take the standard ones, not
// those an earlier file on the thread left behind (a progressive file's optimised tables; the
// frame then decoded to block noise without an error).
TEST(JpegDecode, AFrameWithoutHuffmanTablesDecodesAsOnAFreshThreadAfterAnotherFile)
{
    const Bytes frame = readBytes(QStringLiteral(VANTIRO_CORPUS_DIR "/jpeg/jpeg-decoder/reftest/mjpeg.jpg"));
    ASSERT_FALSE(frame.empty());
    const Bytes optimised = makeJpeg(320, 240, false, true);
    struct Case {
        const char* way;
        std::function<QImage(const Bytes&)> decode;
        int orientation; // written into both files
    };
    const Case cases[] = {
        { "plain", decodeWhole, 1 },
        { "upright", decodeWhole, 6 },
        { "banded", decodeInBands, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        const Bytes first = c.orientation == 1 ? optimised : withOrientation(optimised, c.orientation);
        const Bytes second = c.orientation == 1 ? frame : withOrientation(frame, c.orientation);
        const QImage alone = onFreshThread([&] { return c.decode(second); });
        ASSERT_FALSE(alone.isNull());
        const QImage after = onFreshThread([&] {
            EXPECT_FALSE(c.decode(first).isNull());
            return c.decode(second);
        });
        EXPECT_TRUE(after == alone) << "the frame decoded differently after another file";
    }
}

} // namespace
