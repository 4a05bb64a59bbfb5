// The format table: which path is of which format, and its texts.

#include "codecs/PictureFormats.h"

#include <gtest/gtest.h>

namespace {

TEST(PictureFormats, TheFormatIsChosenByTheLowerCasedExtension)
{
    struct Case {
        const char* path;
        const char* kind; // null: no format
    };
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
        { "/p/a.png", nullptr },
        { "/p/bmp", nullptr },
        { "/p/a.", nullptr },
    };
    for (const Case& c : cases) {
        const PictureFormat* format = pictureFormatOf(QString::fromLatin1(c.path));
        EXPECT_STREQ(format ? format->kind : nullptr, c.kind) << c.path;
    }
}

} // namespace
