#include "TestSupport.h"

#include "cache/Decoding.h"
#include "cache/EarlyDecode.h"
#include "codecs/JpegDecode.h"
#include "platform/Exceptions.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// The early decode of the command line's picture hands LoadCurrent exactly what its own
// decode would give, and only for the file it was started on.
class EarlyDecodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = ts.dir.path() + QStringLiteral("/pictures");
        ASSERT_TRUE(QDir().mkpath(folder));
        first = folder + QStringLiteral("/a.jpg");
        second = folder + QStringLiteral("/b.jpg");
        writeJpeg(first, 320, 200);
        writeJpeg(second, 64, 48);
    }
    void TearDown() override { dropEarlyDecode(); }

    TestServices ts;
    QString folder;
    QString first;
    QString second;
};

TEST_F(EarlyDecodeTest, TakenOnceForItsOwnFileOnly)
{
    const QImage direct = decodeJpegPicture(first);
    startEarlyDecode(first);
    const std::optional<QImage> taken = takeEarlyDecode(first);
    ASSERT_TRUE(taken.has_value());
    EXPECT_TRUE(*taken == direct);
    EXPECT_FALSE(takeEarlyDecode(first).has_value());

    // Asked for another file: nothing, and the early one is gone.
    startEarlyDecode(first);
    EXPECT_FALSE(takeEarlyDecode(second).has_value());
    EXPECT_FALSE(takeEarlyDecode(first).has_value());

    // Dropped unused.
    startEarlyDecode(first);
    dropEarlyDecode();
    EXPECT_FALSE(takeEarlyDecode(first).has_value());
}

TEST_F(EarlyDecodeTest, AFileReplacedMeanwhileIsNotTaken)
{
    startEarlyDecode(first);
    ASSERT_TRUE(QFile::remove(first));
    writeJpeg(first, 100, 100);
    EXPECT_FALSE(takeEarlyDecode(first).has_value());
}

TEST_F(EarlyDecodeTest, ItsErrorIsTheDecodesError)
{
    const QString broken = folder + QStringLiteral("/broken.jpg");
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a JPEG at all");
    f.close();
    QString direct;
    try {
        decodeJpegPicture(broken);
    } catch (const Exception& e) {
        direct = e.Message();
    }
    ASSERT_FALSE(direct.isEmpty());

    startEarlyDecode(broken);
    try {
        takeEarlyDecode(broken);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), direct);
    }
}

// The opening of the command line's file takes the early picture: the entry gets it, and
// nothing is left over.
TEST_F(EarlyDecodeTest, TheOpeningTakesIt)
{
    startEarlyDecode(first);
    ErrorRecorder errors;
    std::unique_ptr<TMainForm> form = CreateForm(ts.with({ first }));
    ASSERT_EQ(form->FEntries.size(), 2u);
    const ImageEntry& shown = *form->FEntries[size_t(form->FCurrent)];
    EXPECT_EQ(shown.FileName, first);
    ASSERT_TRUE(shown.Bitmap);
    EXPECT_TRUE(*shown.Bitmap == decodeJpegPicture(first));
    EXPECT_EQ(shown.Width, 320);
    EXPECT_EQ(shown.Height, 200);
    EXPECT_FALSE(takeEarlyDecode(first).has_value());
    EXPECT_TRUE(errors.messages.isEmpty());
}

} // namespace
