#pragma once

// The Open dialog's rules as plain functions: what a typed text names, the order of the
// listing's columns, and the places of the desktop. Paths are the bytes' text of
// platform/FileNames.h throughout. Pure functions, any thread, except where said.

#include "platform/DirectoryListing.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

// What a text typed as a name or a location names.
struct TypedPath {
    QString path; // absolute and clean: the file or folder named, or the folder of a wildcard
    QStringList patterns; // the wildcard's patterns ("*.png;*.gif"), empty when none was typed
};

// "~" and "~/…" start at home; a relative text starts at folder; "." and ".." parts, doubled
// and trailing "/" are cleaned away ("/a/b/../c/" gives "/a/c"). A last part holding "*", "?"
// or "[" is a wildcard: its ";"-separated patterns, in the folder before it.
TypedPath resolveTypedPath(const QString& folder, const QString& typed, const QString& home);

// The listing's columns, in the order shown.
enum class ListColumn { Name, Size, Modified };

// Sub-folders first, then files, in either order; within each, by the column (the name's
// natural order breaking ties, and deciding alone for the sizes of folders), reversed when
// descending.
void sortListing(std::vector<DirectoryEntry>& entries, ListColumn column, bool descending);

// One place of the desktop the dialog offers beside the listing.
struct Place {
    enum Kind { Home, Folder, Computer, Volume };
    Kind kind;
    QString label; // empty: the folder's name is shown
    QString path;
};

// What the places are made of; systemPlaceSources() reads them from this desktop.
struct PlaceSources {
    QString home;
    QString pictures; // the XDG picture folder
    QByteArray bookmarks; // the GTK bookmarks file's bytes: "file:///path label" a line
    struct Mount {
        QString root;
        QString name; // the file system's label, empty when it has none
    };
    std::vector<Mount> mounts; // every mounted file system
};

// Home, the picture folder (unless it is home), the bookmarks of local folders in their
// order, the root folder, then the mounts a user mounts (under /media, /run/media or /mnt).
// A path comes once, at its first place.
std::vector<Place> desktopPlaces(const PlaceSources& sources);

// This desktop's: $HOME, the XDG picture folder, the bookmarks file of GTK 3 in the
// configuration folder, the mounted file systems. Any thread; reads files.
PlaceSources systemPlaceSources();
