/*
 * Finds the widest text that four status bar panels are expected to hold, by giving the text
 * functions extreme values, and has the bar fit each panel to it.
 */
#include "view/StatusPanels.h"

#include "view/GaugeGeometry.h"
#include "view/StatusTexts.h"
#include "widgets/StatusBar.h"

#include <QDate>
#include <QFontMetrics>
#include <limits>

namespace {
constexpr int kMemoryPanel = 0;
constexpr int kGaugePanel = 1;
constexpr int kFactsPanel = 3;
constexpr int kPlacePanel = 6;
constexpr quint64 kMegaByte = 1024 * 1024;
} // namespace

QString longestMemoryText()
{
    return memoryText(999999 * kMegaByte, 999999 * kMegaByte);
}

QString longestGaugeText()
{
    return gaugeBar(1, 1, 0, 100).text;
}

QString longestFileFactsText(const QLocale& locale, const QFontMetrics& metrics)
{
    // The kB count of a signed 32-bit size: seven digits, and a sign for a size past 2 GB
    // whose low 32 bits read as negative.
    const qint32 sizes[] = { std::numeric_limits<qint32>::max(), std::numeric_limits<qint32>::min() };
    // Morning and afternoon, with two-digit hours, minutes and seconds either way.
    const double times[] = { (10 * 3600 + 58 * 60 + 58) / 86400.0, (22 * 3600 + 58 * 60 + 58) / 86400.0 };
    const QDate origin(1899, 12, 30);
    QString widest;
    // Below any real width, so the first text is always taken.
    int widestWidth = -1;
    for (int month = 1; month <= 12; ++month) {
        // Day 28 exists in every month and has two digits. The count starts at 1899-12-30, the day
        // zero that fileFactsText expects.
        const double day = double(origin.daysTo(QDate(2088, month, 28)));
        for (const double time : times) {
            // The two sizes come out as 2097152kB and -2097151kB.
            for (const qint32 size : sizes) {
                const QString text = fileFactsText(day + time, size, locale);
                // Measured in the bar's font, since the text with the most characters need not be
                // the widest.
                const int width = metrics.horizontalAdvance(text);
                if (width > widestWidth) {
                    widest = text;
                    widestWidth = width;
                }
            }
        }
    }
    return widest;
}

QString longestPlaceText()
{
    // The index counts from 0, so 99998 reads as 99999; zoom 16.0 reads as 1600 % and three
    // quarter turns as 270°.
    return placeText(99998, 99999, 16.0, 3);
}

void fitStatusPanels(TStatusBar& bar, const QLocale& locale)
{
    bar.fitPanelToText(kPlacePanel, longestPlaceText());
    bar.fitPanelToText(kMemoryPanel, longestMemoryText());
    bar.fitPanelToText(kGaugePanel, longestGaugeText());
    bar.fitPanelToText(kFactsPanel, longestFileFactsText(locale, bar.fontMetrics()));
}
