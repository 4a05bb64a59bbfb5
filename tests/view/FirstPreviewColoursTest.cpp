// The first picture's preview in the colours its picture will have: a large photo named on the
// command line is painted from its scaled decode until the full decode ends, and the two must
// not differ in colour, or the picture would change its colours before the user's eyes.

#include "ViewFixture.h"

#include "../codecs/ColourFixtures.h"

#include "cache/EarlyDecode.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

// 3072 x 2304: large enough for a preview (at half the size), its patches 768 pixels a side.
constexpr int kScale = 48;

class FirstPreviewColours : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_made = new QTemporaryDir;
        writeConvertedJpeg(s_made->filePath(QStringLiteral("original.png")), kAdobeRgbProfile,
            made("adobe.jpg"), { QStringLiteral("-scale"), QStringLiteral("%1%").arg(kScale * 100) });
    }
    static void TearDownTestSuite()
    {
        delete s_made;
        s_made = nullptr;
    }
    static QString made(const char* name) { return s_made->filePath(QString::fromLatin1(name)); }

    void SetUp() override
    {
        QFile settings(ts.services.settingsPath);
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("[Window]\nFit=0\n");
    }
    void TearDown() override
    {
        holdEarlyDecodes(false);
        dropEarlyDecode();
    }

    static inline QTemporaryDir* s_made = nullptr;
    TestServices ts;
};

TEST_F(FirstPreviewColours, ThePreviewHasThePicturesColours)
{
    const Bytes adobe = readBytes(made("adobe.jpg"));
    const struct {
        const char* what;
        Bytes file;
        bool converted; // to the display's colours, the original's patches
    } cases[] = {
        { "Adobe RGB", adobe, true },
        { "untagged", withoutIccProfile(adobe), false },
    };
    constexpr int side = kScale * kPatchSide;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = ts.dir.filePath(QStringLiteral("pictures/photo.jpg"));
        ASSERT_TRUE(QDir().mkpath(ts.dir.filePath(QStringLiteral("pictures"))));
        ASSERT_TRUE(writeBytes(path, c.file));
        holdEarlyDecodes(true);
        startEarlyDecode(path, *ts.memory, 8, QSize());
        ErrorRecorder errors;
        std::unique_ptr<TMainForm> form = CreateForm(ts.with({ path }));
        ASSERT_TRUE(form->Image1->isStandIn());
        const QImage preview = form->Image1->Picture();
        ASSERT_EQ(preview.width() * 2, kPatchColumns * side);

        holdEarlyDecodes(false);
        {
            const Watchdog watchdog(60);
            while (form->firstPicturePending()) {
                QCoreApplication::processEvents();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        ASSERT_FALSE(form->Image1->isStandIn());
        const QImage picture = form->Image1->Picture();
        for (int k = 0; k < kPatchCount; ++k) {
            const QRgb shown = patchColour(picture, k, side);
            EXPECT_LE(colourDistance(patchColour(preview, k, side / 2), shown), 2) << "patch " << k;
            if (c.converted) {
                EXPECT_LE(colourDistance(shown, kPatches[k]), 3) << "patch " << k;
            }
        }
        EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join(QLatin1Char('\n')).toStdString();
        form.reset();
        dropEarlyDecode();
    }
}

} // namespace
