#include "view/StatusTexts.h"

#include <QDate>
#include <QTime>
#include <cmath>

qint64 kiloBytes(qint32 fileSize)
{
    return qint64(std::trunc(double(fileSize) / 1024 + 0.5));
}

QString longTimeFormat(const QLocale& locale)
{
    QString format = locale.timeFormat(QLocale::ShortFormat);
    if (format.contains(QLatin1Char('s')))
        return format;
    const qsizetype minutes = format.indexOf(QLatin1String("mm"));
    if (minutes > 0) {
        // Seconds follow the minutes with the separator that precedes the minutes.
        const QChar separator = format.at(minutes - 1);
        const QString seconds
            = separator.isLetter() ? QStringLiteral(":ss") : QString(separator) + QStringLiteral("ss");
        format.insert(minutes + 2, seconds);
        return format;
    }
    // No minutes token to anchor on: the long format without its time zone.
    format = locale.timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return format.trimmed();
}

namespace {

constexpr qint64 kMsecsPerDay = 86400000;

// The day and the time of day of a date-time value: the whole part counts days from
// 1899-12-30, the fraction's magnitude is the time of day (also for values before that day).
void splitDateTime(double value, QDate& date, QTime& time)
{
    double days = std::trunc(value);
    qint64 msecs = qint64(std::llround(std::fabs(value - days) * double(kMsecsPerDay)));
    if (msecs >= kMsecsPerDay) { // rounding reached the next midnight
        msecs -= kMsecsPerDay;
        days += value < 0 ? -1 : 1;
    }
    date = QDate(1899, 12, 30).addDays(qint64(days));
    time = QTime::fromMSecsSinceStartOfDay(int(msecs));
}

} // namespace

QString timeStampText(double fileTime, const QLocale& locale)
{
    QDate date;
    QTime time;
    splitDateTime(fileTime, date, time);
    if (fileTime < 1.0)
        return locale.toString(time, longTimeFormat(locale));
    if (fileTime == std::trunc(fileTime))
        return locale.toString(date, QLocale::ShortFormat);
    return locale.toString(date, QLocale::ShortFormat) + QLatin1Char(' ')
        + locale.toString(time, longTimeFormat(locale));
}

QString fileFactsText(double fileTime, qint32 fileSize, const QLocale& locale)
{
    return timeStampText(fileTime, locale) + QStringLiteral("  ") + QString::number(kiloBytes(fileSize))
        + QStringLiteral("kB");
}

QString dimensionsText(qint32 width, qint32 height)
{
    return QString::number(width) + QStringLiteral(" x ") + QString::number(height);
}

QString hintText(const QString& fileName, double fileTime, qint32 fileSize, qint32 width, qint32 height,
    const QLocale& locale)
{
    return fileName + QLatin1Char('\n') + timeStampText(fileTime, locale) + QLatin1Char('\n')
        + QString::number(kiloBytes(fileSize)) + QStringLiteral("kB\n") + dimensionsText(width, height);
}

QString placeText(qint32 index, qint32 count, double zoom, int turns)
{
    if (index < 0 || index >= count)
        return QString();
    QString text = QString::number(index + 1) + QStringLiteral(" / ") + QString::number(count);
    if (zoom > 0)
        text += QStringLiteral("  ") + QString::number(qRound64(zoom * 100)) + QStringLiteral(" %");
    const int quarters = (turns % 4 + 4) % 4;
    if (quarters != 0)
        text += QStringLiteral("  ") + QString::number(quarters * 90) + QChar(0x00B0);
    return text;
}
