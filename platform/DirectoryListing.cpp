#include "platform/DirectoryListing.h"

#include <QFile>

#include <algorithm>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

char16_t foldCase(char16_t c)
{
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    return QChar::toCaseFolded(c);
}

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}

} // namespace

std::vector<DirectoryEntry> listDirectory(const QString& folder, const std::function<bool(const QString&)>& accept)
{
    std::vector<DirectoryEntry> entries;
    const QByteArray path = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    DIR* dir = ::opendir(path.constData());
    if (!dir)
        return entries;
    const int fd = ::dirfd(dir);
    while (const dirent* d = ::readdir(dir)) {
        QByteArray raw(d->d_name);
        QString name = QFile::decodeName(raw);
        if (!accept(name))
            continue;
        struct stat st {};
        if (::fstatat(fd, d->d_name, &st, 0) != 0 && ::fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            st = {};
        DirectoryEntry e;
        e.name = std::move(name);
        e.rawName = std::move(raw);
        e.size = st.st_size;
        e.directory = S_ISDIR(st.st_mode);
        e.lastWriteTime = st.st_mtim.tv_sec;
        entries.push_back(std::move(e));
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(), naturalLess);
    return entries;
}

int naturalCompare(QStringView a, QStringView b)
{
    const qsizetype na = a.size();
    const qsizetype nb = b.size();
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < na && j < nb) {
        const char16_t ca = a[i].unicode();
        const char16_t cb = b[j].unicode();
        if (isDigit(ca) && isDigit(cb)) {
            // Compare the runs as numbers: skip leading zeros, then the longer run is larger,
            // then the first differing digit decides. No run is ever converted, so any length works.
            while (i < na && a[i] == u'0')
                ++i;
            while (j < nb && b[j] == u'0')
                ++j;
            qsizetype ea = i;
            qsizetype eb = j;
            while (ea < na && isDigit(a[ea].unicode()))
                ++ea;
            while (eb < nb && isDigit(b[eb].unicode()))
                ++eb;
            if (ea - i != eb - j)
                return ea - i < eb - j ? -1 : 1;
            for (; i < ea; ++i, ++j) {
                if (a[i] != b[j])
                    return a[i] < b[j] ? -1 : 1;
            }
            j = eb;
            continue;
        }
        const char16_t fa = foldCase(ca);
        const char16_t fb = foldCase(cb);
        if (fa != fb)
            return fa < fb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < na)
        return 1;
    if (j < nb)
        return -1;
    return 0;
}

bool naturalLess(const DirectoryEntry& a, const DirectoryEntry& b)
{
    const int c = naturalCompare(a.name, b.name);
    if (c != 0)
        return c < 0;
    return a.rawName < b.rawName;
}

double fileDateTime(qint64 secondsSinceEpoch)
{
    const time_t t = time_t(secondsSinceEpoch);
    struct tm local {};
    if (!::localtime_r(&t, &local))
        return 0;
    const qint64 year = qint64(local.tm_year) + 1900;
    int seconds = local.tm_sec;
    if (year >= 1980 && year <= 2107)
        seconds &= ~1;
    const qint64 days = daysFromCivil(year, unsigned(local.tm_mon + 1), unsigned(local.tm_mday))
        - daysFromCivil(1899, 12, 30);
    const double time = double(local.tm_hour * 3600 + local.tm_min * 60 + seconds) / 86400.0;
    return days >= 0 ? double(days) + time : double(days) - time;
}
