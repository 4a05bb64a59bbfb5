/*
 * Checks how file names are ordered, how a folder is listed and how file times are converted. The
 * ordering tests use only strings, while the listing tests create real files in a temporary folder
 * that is removed with its QTemporaryDir object. They then compare the returned entries by index,
 * so they rely on the natural order as well as on the name filter. Times are compared with a
 * second calculation made here from calendar fields.
 */
#include "platform/DirectoryListing.h"

#include "codecs/PictureFormats.h"
#include "platform/PathRules.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Only the direction of a comparison is compared, so any negative result becomes -1 and any
// positive one 1; -7 gives 0 - 1 = -1.
int sign(int v)
{
    return (v > 0) - (v < 0);
}

// A failed ASSERT here leaves only this helper: the failure is recorded, but the calling test
// carries on.
void touch(const QString& path, qint64 size = 0)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_TRUE(f.resize(size));
}

// The seconds come from the argument and those in `local` are ignored, so a case can state the
// rounded value. Before day 0 the time of day moves away from zero: 1899-12-29 06:00:01 is -1 -
// 21601/86400, about -1.25001.
double expectedDateTime(const QDateTime& local, int seconds)
{
    const qint64 days = QDate(1899, 12, 30).daysTo(local.date());
    const double time = (local.time().hour() * 3600 + local.time().minute() * 60 + seconds) / 86400.0;
    return days >= 0 ? double(days) + time : double(days) - time;
}

} // namespace

TEST(NaturalOrder, ComparesLettersWithoutCaseAndDigitRunsAsNumbers)
{
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // Leading zeros do not count, so a01 equals a1. The 30-digit runs exceed any 64-bit integer,
    // so a comparison that parsed them into one would fail here.
    const std::vector<Case> cases = {
        { "img2.jpg", "img10.jpg", -1 },
        { "img10.jpg", "img9.jpg", 1 },
        { "IMG1.jpg", "img1.jpg", 0 },
        { "a01.jpg", "a1.jpg", 0 },
        { "a.jpg", "B.jpg", -1 },
        { "a", "a0", -1 },
        { "", "a", -1 },
        { "x 9", "x10", -1 },
        { "a2b", "a10a", -1 },
        { "p1q2", "p1q10", -1 },
        { "123456789012345678901234567890", "99", 1 },
        { "123456789012345678901234567890", "123456789012345678901234567891", -1 },
        { ".hidden.jpg", "a.jpg", -1 },
        { "Ärger.jpg", "ärger.jpg", 0 },
    };
    for (const Case& c : cases) {
        const QString a = QString::fromUtf8(c.a);
        const QString b = QString::fromUtf8(c.b);
        EXPECT_EQ(sign(naturalCompare(a, b)), c.expected) << c.a << " / " << c.b;
        // The swapped call must give the opposite sign, which sorting depends on.
        EXPECT_EQ(sign(naturalCompare(b, a)), -c.expected) << c.b << " / " << c.a;
    }
}

TEST(NaturalOrder, TiesAreBrokenByTheExactBytes)
{
    std::vector<DirectoryEntry> names;
    for (const char* n : { "img1.jpg", "a1.jpg", "IMG1.jpg", "a01.jpg", "Img1.jpg" }) {
        DirectoryEntry e;
        e.rawName = n;
        e.name = QString::fromUtf8(n);
        names.push_back(e);
    }
    // std::sort is not stable, so the result is predictable only if no two different names count
    // as equal.
    std::sort(names.begin(), names.end(), naturalLess);
    QStringList order;
    for (const DirectoryEntry& e : names)
        order << e.name;
    // Bytes decide within each tie: '0' sorts before '1', 'M' before 'm' and 'I' before 'i'.
    EXPECT_EQ(order.join(QLatin1Char(' ')), QStringLiteral("a01.jpg a1.jpg IMG1.jpg Img1.jpg img1.jpg"));
}

TEST(DirectoryListing, ListsAcceptedNamesWithTheirKindAndSize)
{
    QTemporaryDir dir;
    const QString d = dir.path();
    touch(d + "/img10.jpg", 10);
    touch(d + "/img2.jpg", 2);
    touch(d + "/.hidden.bmp", 7);
    touch(d + "/notes.txt", 1);
    ASSERT_TRUE(QDir(d).mkdir(QStringLiteral("folder.jpg")));
    ASSERT_TRUE(QFile::link(d + "/img2.jpg", d + "/link.jpg"));
    // The target is never created, yet the link is still expected in the list.
    ASSERT_TRUE(QFile::link(d + "/missing.jpg", d + "/dangling.jpg"));

    const std::vector<DirectoryEntry> all = listDirectory(d, isImagePath);
    QStringList names;
    for (const DirectoryEntry& e : all)
        names << e.name;
    EXPECT_EQ(names,
        QStringList({ ".hidden.bmp", "dangling.jpg", "folder.jpg", "img2.jpg", "img10.jpg", "link.jpg" }));
    // Stops the test before the fixed indexes below could run past the end.
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[0].size, 7);
    EXPECT_FALSE(all[0].directory);
    EXPECT_TRUE(all[2].directory);
    EXPECT_EQ(all[4].size, 10);
    EXPECT_EQ(all[5].size, 2) << "a link reports its target";

    EXPECT_TRUE(listDirectory(d + "/no-such-folder", isImagePath).empty());
}

TEST(DirectoryListing, NamesAreDecodedWithTheFileNameEncoding)
{
    QTemporaryDir dir;
    const QString name = QStringLiteral("写真 100%.jpg");
    touch(dir.path() + QLatin1Char('/') + name);
    const std::vector<DirectoryEntry> all = listDirectory(dir.path(), isImagePath);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].name, name);
    EXPECT_EQ(all[0].rawName, QFile::encodeName(name));
}

TEST(FileDateTime, IsLocalTimeInDaysSince1899AtTwoSecondsWithinThePackedYears)
{
    struct Case {
        QDateTime local;
        int expectedSeconds;
    };
    const std::vector<Case> cases = {
        { QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7)), 6 }, // odd second rounded down
        { QDateTime(QDate(2021, 3, 4), QTime(5, 6, 8)), 8 },
        { QDateTime(QDate(1980, 1, 1), QTime(0, 0, 1)), 0 }, // first packed year
        { QDateTime(QDate(2107, 12, 31), QTime(23, 59, 59)), 58 }, // last packed year
        { QDateTime(QDate(1979, 12, 31), QTime(23, 59, 59)), 59 }, // outside: exact
        { QDateTime(QDate(2108, 1, 1), QTime(0, 0, 3)), 3 },
        { QDateTime(QDate(1899, 12, 29), QTime(6, 0, 1)), 1 }, // before day 0: time subtracted
    };
    for (const Case& c : cases) {
        const double got = fileDateTime(c.local.toSecsSinceEpoch());
        EXPECT_DOUBLE_EQ(got, expectedDateTime(c.local, c.expectedSeconds))
            << c.local.toString(Qt::ISODate).toStdString();
    }
    // Noon on day 0 is 43200/86400, checked against a literal instead of the helper.
    EXPECT_DOUBLE_EQ(fileDateTime(QDateTime(QDate(1899, 12, 30), QTime(12, 0)).toSecsSinceEpoch()), 0.5);
}

TEST(DirectoryListing, ALargeFolderGetsEveryEntrysFiguresInOrder)
{
    // Enough names for the stat calls to be shared out among threads.
    QTemporaryDir dir;
    const int n = 1500;
    // Sizes cycle from 0 to 6, so neighbouring files differ and figures stored with the wrong
    // entry are noticed.
    for (int i = 0; i < n; ++i)
        touch(dir.path() + QStringLiteral("/p%1.jpg").arg(i), i % 7);
    touch(dir.path() + QStringLiteral("/skip.txt"));
    const std::vector<DirectoryEntry> all = listDirectory(dir.path(), isImagePath);
    ASSERT_EQ(all.size(), size_t(n));
    // Natural order puts p2 before p10, so index i must hold file number i.
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(all[size_t(i)].name, QStringLiteral("p%1.jpg").arg(i));
        ASSERT_EQ(all[size_t(i)].size, i % 7) << i;
        ASSERT_GT(all[size_t(i)].lastWriteTime, 0) << i;
    }
}
