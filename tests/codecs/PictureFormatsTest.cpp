// The format table's texts: the Open dialog's filter reads exactly as the system's own text.

#include "app/Commands.h"

#include <gtest/gtest.h>

namespace {

TEST(PictureFormats, TheOpenFilterListsTheFormatsTogetherThenEachThenAllFiles)
{
    EXPECT_EQ(Caption::OpenFilter,
        QStringLiteral("画像ファイル (*.jpg;*.bmp)|*.jpg;*.bmp|JPEG ファイル (*.jpg)|*.jpg|"
                       "ビットマップ  ファイル (*.bmp)|*.bmp|すべてのファイル (*.*)|*.*"));
}

} // namespace
