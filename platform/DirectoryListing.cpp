/*
 * Reads a folder into entries, keeps only the names the caller's filter accepts, fills in their
 * size, kind and time with stat calls, and sorts them in natural order. Large folders are split
 * into adjacent slices that several threads fill at once without a lock, which works because the
 * vector no longer grows and no two slices overlap. The directory stays open until those threads
 * are joined, since they look names up through its descriptor. A separate conversion turns epoch
 * seconds into a day count with a fraction.
 */
#include "platform/DirectoryListing.h"

#include "platform/FileNames.h"

#include <QFile>

#include <algorithm>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

namespace {

// Folds one UTF-16 unit at a time, so the halves of a surrogate pair are compared as they stand.
inline char16_t foldCase(char16_t c)
{
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    return QChar::toCaseFolded(c);
}

inline bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    // January and February count to the previous year, which puts the leap day at the end of the
    // shifted year.
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}

// 511 entries stay on the calling thread, 512 give two workers, 768 three, and 1024 or more four.
constexpr size_t kParallelStatAbove = 512;
constexpr size_t kStatThreads = 4;

// Fills size, kind and time of entries [first, last). A link reports its target; a dangling
// one the link itself; an entry that cannot be looked at at all keeps zeros.
void statRange(int dirFd, std::vector<DirectoryEntry>& entries, size_t first, size_t last)
{
    for (size_t i = first; i < last; ++i) {
        DirectoryEntry& e = entries[i];
        struct stat st { };
        if (::fstatat(dirFd, e.rawName.constData(), &st, 0) != 0
            && ::fstatat(dirFd, e.rawName.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            st = {};
        e.size = st.st_size;
        e.directory = S_ISDIR(st.st_mode);
        e.lastWriteTime = st.st_mtim.tv_sec;
    }
}

} // namespace

std::vector<DirectoryEntry> listDirectory(
    const QString& folder, const std::function<bool(const QString&)>& accept)
{
    std::vector<DirectoryEntry> entries;
    const QByteArray path = fileNameToBytes(folder.isEmpty() ? QStringLiteral(".") : folder);
    DIR* dir = ::opendir(path.constData());
    if (!dir)
        return entries;
    while (const dirent* d = ::readdir(dir)) {
        // Copies the name, because the next readdir may overwrite the record.
        QByteArray raw(d->d_name);
        QString name = fileNameFromBytes(raw);
        if (!accept(name))
            continue;
        DirectoryEntry e;
        e.name = std::move(name);
        e.rawName = std::move(raw);
        entries.push_back(std::move(e));
    }

    // The stat calls are most of the cost of a large folder: spread them over a few threads.
    const int fd = ::dirfd(dir);
    const size_t count = entries.size();
    const size_t workers
        = count < kParallelStatAbove ? 1 : std::min<size_t>(kStatThreads, count / (kParallelStatAbove / 2));
    std::vector<std::thread> helpers;
    // Each slice ends where the next begins: 513 entries on two workers give 0 to 256 here for the
    // caller and 256 to 513 for the helper.
    for (size_t w = 1; w < workers; ++w)
        helpers.emplace_back(
            [&, w] { statRange(fd, entries, w * count / workers, (w + 1) * count / workers); });
    statRange(fd, entries, 0, count / workers);
    // Joining must come before closedir and the sort, as the helpers still use the descriptor and
    // write into the entries.
    for (std::thread& t : helpers)
        t.join();
    ::closedir(dir);

    std::sort(entries.begin(), entries.end(), naturalLess);
    return entries;
}

int naturalCompare(QStringView a, QStringView b)
{
    const char16_t* pa = a.utf16();
    const char16_t* pb = b.utf16();
    const char16_t* const ea = pa + a.size();
    const char16_t* const eb = pb + b.size();
    while (pa < ea && pb < eb) {
        const char16_t ca = *pa;
        const char16_t cb = *pb;
        if (isDigit(ca) && isDigit(cb)) {
            // Compare the runs as numbers: skip leading zeros, then the longer run is larger,
            // then the first differing digit decides. No run is ever converted, so any length works.
            while (pa < ea && *pa == u'0')
                ++pa;
            while (pb < eb && *pb == u'0')
                ++pb;
            const char16_t* ra = pa;
            const char16_t* rb = pb;
            while (ra < ea && isDigit(*ra))
                ++ra;
            while (rb < eb && isDigit(*rb))
                ++rb;
            // With zeros skipped, "007" against "12" compares lengths 1 and 2, so 7 sorts first;
            // "0" and "00" both become empty runs and count as equal.
            if (ra - pa != rb - pb)
                return ra - pa < rb - pb ? -1 : 1;
            for (; pa < ra; ++pa, ++pb) {
                if (*pa != *pb)
                    return *pa < *pb ? -1 : 1;
            }
            pb = rb;
            continue;
        }
        if (ca != cb) {
            const char16_t fa = foldCase(ca);
            const char16_t fb = foldCase(cb);
            if (fa != fb)
                return fa < fb ? -1 : 1;
        }
        ++pa;
        ++pb;
    }
    // All compared parts were equal, so the name with something left sorts later: "img" before
    // "img1".
    if (pa < ea)
        return 1;
    if (pb < eb)
        return -1;
    return 0;
}

bool naturalLess(const DirectoryEntry& a, const DirectoryEntry& b)
{
    const int c = naturalCompare(a.name, b.name);
    if (c != 0)
        return c < 0;
    // Gives "a01" and "a1" a fixed order, whatever order the directory returned them in.
    return a.rawName < b.rawName;
}

double fileDateTime(qint64 secondsSinceEpoch)
{
    const time_t t = time_t(secondsSinceEpoch);
    struct tm local { };
    if (!::localtime_r(&t, &local))
        return 0;
    const qint64 year = qint64(local.tm_year) + 1900;
    int seconds = local.tm_sec;
    if (year >= 1980 && year <= 2107)
        seconds &= ~1;
    // The base date lies 25569 days before 1970-01-01, so 06:00 local time on that day yields
    // 25569.25.
    const qint64 days = daysFromCivil(year, unsigned(local.tm_mon + 1), unsigned(local.tm_mday))
        - daysFromCivil(1899, 12, 30);
    const double time = double(local.tm_hour * 3600 + local.tm_min * 60 + seconds) / 86400.0;
    return days >= 0 ? double(days) + time : double(days) - time;
}
