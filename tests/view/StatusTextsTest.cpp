/*
 * Checks the functions that turn byte counts, date-time values and picture dimensions into the
 * texts of the status panels and the hint. Date-time values are doubles: dayValue gives the whole
 * days and timeOfDay the fraction, and the tests add the two. Each call that needs a locale gets
 * one explicitly, so the expected strings do not depend on the machine's settings.
 */
#include "view/StatusTexts.h"

#include <QDate>
#include <gtest/gtest.h>

namespace {

const QLocale kJapanese(QLocale::Japanese, QLocale::Japan);

// 2026-12-20 as a date-time value: days since 1899-12-30.
double dayValue(int y, int m, int d)
{
    return double(QDate(1899, 12, 30).daysTo(QDate(y, m, d)));
}

// The fraction of a day, out of 86400 seconds: 14:03:05 is 50585 / 86400, about 0.5855.
double timeOfDay(int h, int min, int s)
{
    return (h * 3600 + min * 60 + s) / 86400.0;
}

TEST(StatusTexts, KiloBytesRoundHalfUp)
{
    // The pairs sit on both sides of a half: 1535 bytes is just under 1.5 kB and gives 1, 1536 is
    // exactly 1.5 and gives 2.
    const struct {
        qint32 bytes;
        qint64 kb;
    } cases[] = {
        { 0, 0 },
        { 511, 0 },
        { 512, 1 },
        { 1535, 1 },
        { 1536, 2 },
        { 348160, 340 },
        { 1048575, 1024 },
        { 1048576, 1024 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(kiloBytes(c.bytes), c.kb) << c.bytes;
}

TEST(StatusTexts, TimeStampByItsThreeRules)
{
    const double day = dayValue(2026, 12, 20);
    const struct {
        double value;
        const char* text;
    } cases[] = {
        { day + timeOfDay(14, 3, 5), "2026/12/20 14:03:05" },
        { day, "2026/12/20" }, // exactly midnight: the date alone
        { timeOfDay(9, 0, 7), "9:00:07" }, // no date part: the time alone
        { day + timeOfDay(0, 0, 1), "2026/12/20 0:00:01" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(timeStampText(c.value, kJapanese), QString::fromUtf8(c.text)) << c.value;
}

TEST(StatusTexts, LongTimeFormatAlwaysHasSecondsAndNoZone)
{
    // In a Qt time format "t" stands for the time zone, so its absence shows that the zone was
    // dropped.
    for (const QLocale& locale : { kJapanese, QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
             QLocale(QLocale::German, QLocale::Germany) }) {
        const QString format = longTimeFormat(locale);
        EXPECT_TRUE(format.contains(QLatin1String("ss"))) << qPrintable(locale.name()) << qPrintable(format);
        EXPECT_FALSE(format.contains(QLatin1Char('t'))) << qPrintable(locale.name()) << qPrintable(format);
    }
    EXPECT_EQ(longTimeFormat(kJapanese), QStringLiteral("H:mm:ss"));
}

TEST(StatusTexts, PanelAndHintTexts)
{
    const double value = dayValue(2026, 12, 20) + timeOfDay(14, 3, 5);
    EXPECT_EQ(fileFactsText(value, 348160, kJapanese), QStringLiteral("2026/12/20 14:03:05  340kB"));
    EXPECT_EQ(dimensionsText(6000, 4000), QStringLiteral("6000 x 4000"));
    EXPECT_EQ(hintText(QStringLiteral("/photos/a.jpg"), value, 348160, 6000, 4000, kJapanese),
        QStringLiteral("/photos/a.jpg\n2026/12/20 14:03:05\n340kB\n6000 x 4000"));
    // Midnight: the date, then the two blanks and the size.
    EXPECT_EQ(fileFactsText(dayValue(2026, 12, 20), 511, kJapanese), QStringLiteral("2026/12/20  0kB"));
}

} // namespace
