// A folder holding FIFOs named like pictures: the listing shows them by name, and opening
// one, stepping onto one and reading one ahead all end at once, with the error box naming the
// file on the user-interface thread and, on read-ahead, the entry left for a step to decode. (Opening a FIFO
// for reading would otherwise wait for a writer for ever, in the loader or, for a BMP, in the user-interface
// thread itself.)

#include "CacheFixture.h"

#include <sys/stat.h>

namespace {

class SpecialFilesTest : public CacheTest, public ::testing::WithParamInterface<bool> {
public:
    void SetUp() override
    {
        CacheTest::SetUp();
        if (GetParam())
            ts.services.pluginDirs = QStringList { QStringLiteral(VANTIRO_PLUGIN_DIR) };
        writeBmp(path(QStringLiteral("0.bmp")), 1, 3);
        for (const char* name : { "1.jpg", "2.bmp" })
            ASSERT_EQ(::mkfifo(QFile::encodeName(path(QString::fromLatin1(name))).constData(), 0600), 0);
        writeBmp(path(QStringLiteral("3.bmp")), 4, 3);
    }

    bool errorNames(const QString& name) const
    {
        for (const QString& m : errors.messages)
            if (m.contains(path(name)))
                return true;
        return false;
    }
};

TEST_P(SpecialFilesTest, ReadAheadLeavesThemUncachedAndGoesOn)
{
    const Watchdog watchdog(120);
    open(QStringLiteral("0.bmp"));
    ASSERT_EQ(count(), 4);
    quietTimeOver();
    for (int i : { 1, 2, 3 }) {
        SCOPED_TRACE(i);
        idlePass();
        ASSERT_EQ(form->FLoadingIndex, i);
        form->WaitForLoader();
        EXPECT_EQ(form->FEntries[size_t(i)]->Bitmap != nullptr, i == 3);
        EXPECT_EQ(form->FEntries[size_t(i)]->DecodeFailed, i != 3);
    }
    EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join(QLatin1Char('\n')).toStdString();
}

TEST_P(SpecialFilesTest, OpeningOrSteppingOntoOneShowsTheErrorNamingIt)
{
    const Watchdog watchdog(120);
    open(QStringLiteral("0.bmp"));
    ASSERT_EQ(count(), 4);
    forward();
    EXPECT_TRUE(errorNames(QStringLiteral("1.jpg"))) << errors.messages.join(QLatin1Char('\n')).toStdString();
    for (const char* name : { "1.jpg", "2.bmp" }) {
        SCOPED_TRACE(name);
        errors.messages.clear();
        open(QString::fromLatin1(name));
        EXPECT_TRUE(errorNames(QString::fromLatin1(name)))
            << errors.messages.join(QLatin1Char('\n')).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutThePlugin, SpecialFilesTest, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "plugin" : "noPlugin"; });

} // namespace
