/*
 * Turns typed text into a folder plus wildcard patterns, orders a folder's entries, and builds the
 * list of places. For the places, systemPlaceSources gathers raw material from the environment,
 * the bookmarks file and the mounts, and desktopPlaces sifts it through bookmarkPath and userMount
 * without reading the system itself. The functions keep no state between calls.
 */
#include "widgets/OpenDialogRules.h"

#include "platform/FileNames.h"
#include "platform/PathRules.h"

#include <QStandardPaths>
#include <QStorageInfo>
#include <algorithm>
#include <cstdio>
#include <cstring>

TypedPath resolveTypedPath(const QString& folder, const QString& typed, const QString& home)
{
    QString text = typed;
    // mid(1) keeps the slash, so "~/a" with home "/home/u" becomes "/home/u/a"; "~b" is left as a
    // name inside folder.
    if (text == QLatin1String("~") || text.startsWith(QLatin1String("~/")))
        text = home + text.mid(1);
    const QString path = text.startsWith(QLatin1Char('/')) ? text : joinPath(folder, text);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString last = path.mid(slash + 1);
    if (last.contains(QLatin1Char('*')) || last.contains(QLatin1Char('?'))
        || last.contains(QLatin1Char('['))) {
        return { cleanAbsolutePath(slash == 0 ? QStringLiteral("/") : path.left(slash)),
            last.split(QLatin1Char(';'), Qt::SkipEmptyParts) };
    }
    return { cleanAbsolutePath(path), {} };
}

void sortListing(std::vector<DirectoryEntry>& entries, ListColumn column, bool descending)
{
    // Folders are separated before descending is looked at, so reversing the order never moves
    // them below the files.
    std::stable_sort(entries.begin(), entries.end(), [&](const DirectoryEntry& a, const DirectoryEntry& b) {
        if (a.directory != b.directory)
            return a.directory;
        const bool byName = column == ListColumn::Name || (column == ListColumn::Size && a.directory);
        if (!byName) {
            const qint64 ka = column == ListColumn::Size ? a.size : a.lastWriteTime;
            const qint64 kb = column == ListColumn::Size ? b.size : b.lastWriteTime;
            if (ka != kb)
                return descending ? ka > kb : ka < kb;
        }
        // The arguments are swapped rather than the result negated: negation would put two equal
        // names each before the other, which std::stable_sort does not allow.
        return descending ? naturalLess(b, a) : naturalLess(a, b);
    });
}

namespace {

// A bookmark line's local folder: "file:///a%20b label" gives "/a b" as its bytes; any other
// scheme, or a host other than this one, gives nothing.
QString bookmarkPath(const QByteArray& uri)
{
    QByteArray rest;
    if (uri.startsWith("file:///"))
        rest = uri.mid(7);
    else if (uri.startsWith("file://localhost/"))
        rest = uri.mid(16);
    else
        return {};
    return fileNameFromBytes(QByteArray::fromPercentEncoding(rest));
}

bool userMount(const QString& root)
{
    for (const char* prefix : { "/media/", "/run/media/", "/mnt/" }) {
        if (root.startsWith(QLatin1String(prefix)) && root.size() > qsizetype(std::strlen(prefix)))
            return true;
    }
    return false;
}

} // namespace

std::vector<Place> desktopPlaces(const PlaceSources& sources)
{
    std::vector<Place> places;
    // Paths are compared after cleaning, so "/a/" and "/a" are one place, and the kind and label
    // added first win. The order of the calls below therefore matters. The empty path of a
    // rejected bookmark ends at the first test.
    const auto add = [&](Place::Kind kind, const QString& label, const QString& given) {
        if (!given.startsWith(QLatin1Char('/')))
            return;
        const QString path = cleanAbsolutePath(given);
        for (const Place& place : places) {
            if (place.path == path)
                return;
        }
        places.push_back({ kind, label, path });
    };
    add(Place::Home, {}, sources.home);
    add(Place::Folder, {}, sources.pictures);
    for (const QByteArray& line : sources.bookmarks.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        const qsizetype blank = trimmed.indexOf(' ');
        const QString path = bookmarkPath(blank < 0 ? trimmed : trimmed.left(blank));
        add(Place::Folder, blank < 0 ? QString() : QString::fromUtf8(trimmed.mid(blank + 1).trimmed()), path);
    }
    add(Place::Computer, {}, QStringLiteral("/"));
    for (const PlaceSources::Mount& mount : sources.mounts) {
        if (userMount(mount.root))
            add(Place::Volume, mount.name, mount.root);
    }
    return places;
}

PlaceSources systemPlaceSources()
{
    PlaceSources sources;
    sources.home = fileNameFromBytes(qgetenv("HOME"));
    sources.pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    QByteArray config = qgetenv("XDG_CONFIG_HOME");
    if (config.isEmpty() || !config.startsWith('/'))
        config = qgetenv("HOME") + "/.config";
    // Opened by its bytes: a home folder whose name is not UTF-8 still has its bookmarks.
    if (std::FILE* file = std::fopen((config + "/gtk-3.0/bookmarks").constData(), "rb")) {
        char buffer[4096];
        size_t got = 0;
        // The size is tested before each read, so a huge file stops being read at 1 MiB.
        while (sources.bookmarks.size() < (1 << 20) && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            sources.bookmarks.append(buffer, qsizetype(got));
        std::fclose(file);
    }
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid() && volume.isReady())
            sources.mounts.push_back({ volume.rootPath(), volume.name() }); // the label, if any
    }
    return sources;
}
