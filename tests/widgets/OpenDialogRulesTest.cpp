/*
 * Checks the rules behind the Open dialog without making a dialog: how typed text becomes a path
 * or a filter, how a listing is sorted, and which places are offered. Folders, home, bookmarks and
 * mounts are all passed in as made-up values, so the expected results do not come from the
 * machine's own desktop settings. Paths are compared as bytes where names may not be UTF-8,
 * because their text form alone would not show that the original bytes survived.
 */
#include "widgets/OpenDialogRules.h"

#include "platform/FileNames.h"

#include <gtest/gtest.h>

namespace {

TEST(OpenDialogRules, TypedTextsNameCleanAbsolutePathsOrAWildcardInAFolder)
{
    // Empty patterns mean that the text named a plain path; otherwise path is the folder in which
    // the patterns apply.
    struct Row {
        const char* typed;
        const char* path;
        QStringList patterns = {};
    };
    const QString folder = QStringLiteral("/photos/2024");
    const QString home = QStringLiteral("/home/kei");
    // Going up stops at the root: "../../../.." has four steps from a folder two levels deep and
    // still gives "/". In "*.png;*.GIF;" the last semicolon adds no empty pattern, and the case of
    // each pattern is kept.
    const Row rows[] = {
        { "a.jpg", "/photos/2024/a.jpg" }, { "sub/", "/photos/2024/sub" }, { "..", "/photos" },
        { "../..", "/" }, { "../../../..", "/" }, { "./x//y/../z.jpg", "/photos/2024/x/z.jpg" },
        { "/tmp/", "/tmp" }, { "/", "/" }, { "//", "/" }, { "~", "/home/kei" }, { "~/", "/home/kei" },
        { "~/Pictures/../a.jpg", "/home/kei/a.jpg" },
        { "~kei", "/photos/2024/~kei" }, // only the user's own home is spelled "~"
        { "a~/b", "/photos/2024/a~/b" }, { "*.png", "/photos/2024", { QStringLiteral("*.png") } },
        { "*.png;*.GIF;", "/photos/2024", { QStringLiteral("*.png"), QStringLiteral("*.GIF") } },
        { "img??.jpg", "/photos/2024", { QStringLiteral("img??.jpg") } },
        { "[ab]*", "/photos/2024", { QStringLiteral("[ab]*") } },
        { "../*.jpg", "/photos", { QStringLiteral("*.jpg") } }, { "/*", "/", { QStringLiteral("*") } },
        { "~/*.jpg", "/home/kei", { QStringLiteral("*.jpg") } },
        { "*/a.jpg", "/photos/2024/*/a.jpg" }, // only the last part is a wildcard
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        const TypedPath got = resolveTypedPath(folder, QString::fromUtf8(r.typed), home);
        EXPECT_EQ(got.path.toStdString(), r.path);
        EXPECT_EQ(got.patterns, r.patterns);
    }
    // Bytes that are not UTF-8 pass through as they were typed or listed.
    const QString album = fileNameFromBytes(QByteArray("/\x8e\xca"));
    // The step "x/.." cancels out, leaving the two bytes of the folder followed by "/y.jpg". A
    // path rebuilt through UTF-8 would lose them.
    EXPECT_EQ(fileNameToBytes(resolveTypedPath(album, QStringLiteral("x/../y.jpg"), home).path),
        QByteArray("/\x8e\xca/y.jpg"));
}

TEST(OpenDialogRules, TheListingSortsByAColumnWithSubFoldersFirstInEitherOrder)
{
    const auto entry = [](const char* name, qint64 size, qint64 time, bool folder = false) {
        DirectoryEntry e;
        e.name = QString::fromUtf8(name);
        e.rawName = name;
        e.size = size;
        e.lastWriteTime = time;
        e.directory = folder;
        return e;
    };
    // The values are chosen to collide: img2.jpg and c.bmp share size 100, img2.jpg and Img1.jpg
    // share time 30. The folder "a" is larger than "B", so sorting folders by size would put "B"
    // first.
    const std::vector<DirectoryEntry> listing {
        entry("img10.jpg", 300, 20),
        entry("B", 4096, 50, true),
        entry("img2.jpg", 100, 30),
        entry("a", 8192, 10, true),
        entry("c.bmp", 100, 10),
        entry("Img1.jpg", 900, 30),
    };
    struct Row {
        ListColumn column;
        bool descending;
        const char* order;
    };
    // Names compare without regard to case and with numbers by value: "a" comes before "B",
    // "c.bmp" before "Img1.jpg" and "img2" before "img10". Descending reverses the folders and the
    // files each within their own group, ties included: at time 30, Img1.jpg then img2.jpg becomes
    // img2.jpg then Img1.jpg.
    const Row rows[] = {
        { ListColumn::Name, false, "a B c.bmp Img1.jpg img2.jpg img10.jpg" },
        { ListColumn::Name, true, "B a img10.jpg img2.jpg Img1.jpg c.bmp" },
        // Folders by name for their sizes; equal sizes by name.
        { ListColumn::Size, false, "a B c.bmp img2.jpg img10.jpg Img1.jpg" },
        { ListColumn::Size, true, "B a Img1.jpg img10.jpg img2.jpg c.bmp" },
        { ListColumn::Modified, false, "a B c.bmp img10.jpg Img1.jpg img2.jpg" },
        { ListColumn::Modified, true, "B a img2.jpg Img1.jpg img10.jpg c.bmp" },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << int(r.column) << (r.descending ? " descending" : " ascending"));
        // sortListing works in place, so each row starts from a fresh copy and cannot profit from
        // the order left by the row before.
        std::vector<DirectoryEntry> sorted = listing;
        sortListing(sorted, r.column, r.descending);
        QStringList names;
        for (const DirectoryEntry& e : sorted)
            names << e.name;
        EXPECT_EQ(names.join(QLatin1Char(' ')).toStdString(), r.order);
    }
}

TEST(OpenDialogRules, PlacesAreHomePicturesLocalBookmarksTheRootAndUserMounts)
{
    PlaceSources sources;
    sources.home = QStringLiteral("/home/kei");
    sources.pictures = QStringLiteral("/home/kei/ピクチャ");
    // The text after the first space is the label, trimmed, so "  NAS " gives "NAS"; a space
    // within the path is written %20. Percent codes are decoded to bytes, which need not be UTF-8.
    // "localhost" counts as this machine, while sftp and other hosts are left out. The last two
    // entries repeat the picture folder, despite its trailing slash and new label, and home, so
    // neither is offered again.
    sources.bookmarks = "file:///home/kei/%E5%86%99%E7%9C%9F\n"
                        "file:///srv/photos%202024 Photos of 2024\n"
                        "file://localhost/mnt/nas  NAS \n"
                        "file:///home/kei/%8E%CA\n"
                        "sftp://host/home/kei/remote Remote\n"
                        "file://otherhost/share Other\n"
                        "file:///home/kei/ピクチャ/ Again\n"
                        "\n"
                        "file:///home/kei\n";
    // Only the mounts below /media/kei and /run/media/kei become volumes. /media itself, /boot/efi
    // and /run/user/1000/doc are left out, "/" appears as the computer, and /mnt/nas is listed
    // once, as the bookmark with its label.
    sources.mounts = {
        { QStringLiteral("/"), QStringLiteral("root") },
        { QStringLiteral("/boot/efi"), {} },
        { QStringLiteral("/media/kei/USB STICK"), QStringLiteral("USB STICK") },
        { QStringLiteral("/run/media/kei/CARD"), QStringLiteral("CARD") },
        { QStringLiteral("/mnt/nas"), QStringLiteral("nas") },
        { QStringLiteral("/media"), {} },
        { QStringLiteral("/run/user/1000/doc"), QStringLiteral("doc") },
    };
    // An empty label means that the place carries no name of its own from a bookmark or a mount.
    struct Expected {
        Place::Kind kind;
        QString label;
        QByteArray path;
    };
    // The order matters too: home, pictures, bookmarks as the file lists them, the root folder,
    // then volumes in mount order.
    const std::vector<Expected> expected {
        { Place::Home, {}, "/home/kei" },
        { Place::Folder, {}, "/home/kei/ピクチャ" },
        { Place::Folder, {}, "/home/kei/写真" },
        { Place::Folder, QStringLiteral("Photos of 2024"), "/srv/photos 2024" },
        { Place::Folder, QStringLiteral("NAS"), "/mnt/nas" },
        { Place::Folder, {}, "/home/kei/\x8e\xca" },
        { Place::Computer, {}, "/" },
        { Place::Volume, QStringLiteral("USB STICK"), "/media/kei/USB STICK" },
        { Place::Volume, QStringLiteral("CARD"), "/run/media/kei/CARD" },
    };
    const std::vector<Place> places = desktopPlaces(sources);
    // The loop indexes both lists together, so a difference in length has to end the test here.
    ASSERT_EQ(places.size(), expected.size());
    for (size_t i = 0; i < places.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(places[i].kind, expected[i].kind);
        EXPECT_EQ(places[i].label, expected[i].label);
        EXPECT_EQ(fileNameToBytes(places[i].path).toStdString(), expected[i].path.toStdString());
    }
    // The picture folder that is home (no XDG entry) is not offered twice.
    sources.pictures = QStringLiteral("/home/kei/");
    sources.bookmarks.clear();
    sources.mounts.clear();
    // "/home/kei/" equals home once its slash is dropped, which leaves home and the root folder;
    // the latter is offered even when no mounts are given.
    EXPECT_EQ(desktopPlaces(sources).size(), 2u);
}

} // namespace
