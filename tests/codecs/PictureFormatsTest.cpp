// The format table: which path is of which format, and its texts.

#include "codecs/PictureFormats.h"

#include <gtest/gtest.h>

namespace {

// Letter case is ignored and the whole extension must match, so "JPE" and "Jfif" count as JPEG
// while "bmpx" and "jfi" give no format.
TEST(PictureFormats, TheFormatIsChosenByTheLowerCasedExtension)
{
    struct Case {
        const char* path;
        const char* kind; // null: no format
    };
    // Only the text after the last dot of the file name decides: "a.bmp.jpg" and "d.bmp/a.jpg" are
    // JPEG, and "a.jpeg.txt" has no format. "/p/bmp" has no dot and "/p/a." has nothing after it,
    // so both give null.
    const Case cases[] = {
        { "/p/X.BMP", "BMP" },
        { "/p/a.Bmp", "BMP" },
        { "/p/a.bmp", "BMP" },
        { "/p/a.JPG", "JPEG" },
        { "/p/a.bmp.jpg", "JPEG" },
        { "/p/d.bmp/a.jpg", "JPEG" },
        { "/p/a.bmpx", nullptr },
        { "/p/a.jpeg", "JPEG" },
        { "/p/a.JPE", "JPEG" },
        { "/p/a.Jfif", "JPEG" },
        { "/p/a.jpeg.txt", nullptr },
        { "/p/a.jfi", nullptr },
        { "/p/a.png", "PNG" },
        { "/p/a.TIFF", "TIFF" },
        { "/p/a.heif", "HEIF" },
        { "/p/bmp", nullptr },
        { "/p/a.", nullptr },
    };
    for (const Case& c : cases) {
        const PictureFormat* format = pictureFormatOf(QString::fromLatin1(c.path));
        // EXPECT_STREQ accepts null on either side: two nulls are equal, and a null against a text
        // fails the check without a crash.
        EXPECT_STREQ(format ? format->kind : nullptr, c.kind) << c.path;
    }
}

// The image test: the JPEG spellings and BMP by default; each further extension once the
// settings name it, and only that one.
TEST(PictureFormats, TheImageTestTakesTheDefaultRowsAndTheExtensionsTheSettingNames)
{
    struct Case {
        const char* setting;
        const char* on; // the extensions that are images, as one string
    };
    const char* const paths[] = { "a.jpg", "a.JFIF", "a.bmp", "a.png", "a.gif", "a.webp", "a.tif", "a.tiff",
        "a.heic", "a.heif", "a.avif", "a.txt" };
    // Blanks, commas and semicolons all separate names, and a leading "." or "*." is dropped.
    // Words that name no image extension, such as "exe" or a lone ".", change nothing. Spellings
    // are turned on one by one: "tif" does not bring "tiff", nor "heic" "heif".
    const Case cases[] = {
        { "", "a.jpg a.JFIF a.bmp" },
        { "  ,;", "a.jpg a.JFIF a.bmp" },
        { "png", "a.jpg a.JFIF a.bmp a.png" },
        { "PNG .gif *.Webp tif", "a.jpg a.JFIF a.bmp a.png a.gif a.webp a.tif" },
        { "tiff,heic;avif txt exe .", "a.jpg a.JFIF a.bmp a.tiff a.heic a.avif" },
        { "png webp gif tif tiff heic heif avif",
            "a.jpg a.JFIF a.bmp a.png a.gif a.webp a.tif a.tiff a.heic a.heif a.avif" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        const PictureFormatChoice chosen = PictureFormatChoice::fromSetting(QString::fromLatin1(c.setting));
        QStringList on;
        for (const char* path : paths) {
            if (chosen.takesPath(QStringLiteral("/p/") + QString::fromLatin1(path)))
                on << QString::fromLatin1(path);
        }
        // The matches are gathered in the order of the paths above, so the expected string follows
        // that order and not the order of the setting.
        EXPECT_EQ(on.join(QLatin1Char(' ')), QString::fromLatin1(c.on));
    }
    EXPECT_EQ(PictureFormatChoice::fromSetting(QString()), PictureFormatChoice());
    EXPECT_FALSE(isImagePath(QStringLiteral("/p/a.png"))) << "the default ring has no PNG";
}

TEST(PictureFormats, TheOpenFilterListsTheFormatsTurnedOnWithTheirExtensionsThatAreOn)
{
    // The setting names TIFF first, yet PNG comes first in the filter, so the order is the table's
    // own. The TIFF entry has no "*.tif", because only "tiff" was named.
    EXPECT_EQ(pictureOpenFilter(QStringLiteral("画像ファイル"), QStringLiteral("すべてのファイル"),
                  PictureFormatChoice::fromSetting(QStringLiteral("tiff png"))),
        QStringLiteral("画像ファイル (*.jpg;*.jpeg;*.jpe;*.jfif;*.bmp;*.png;*.tiff)|"
                       "*.jpg;*.jpeg;*.jpe;*.jfif;*.bmp;*.png;*.tiff|"
                       "JPEG ファイル (*.jpg;*.jpeg;*.jpe;*.jfif)|*.jpg;*.jpeg;*.jpe;*.jfif|"
                       "ビットマップ  ファイル (*.bmp)|*.bmp|PNG ファイル (*.png)|*.png|"
                       "TIFF ファイル (*.tiff)|*.tiff|すべてのファイル (*.*)|*.*"));
}

} // namespace
