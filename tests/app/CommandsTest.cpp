// The command table's texts that the format table writes: the Open dialog's filter, the kinds
// together, then each, then all files.

#include "app/Commands.h"

#include <gtest/gtest.h>

namespace {

TEST(Captions, TheOpenFilterListsTheFormatsTogetherThenEachThenAllFiles)
{
    EXPECT_EQ(Caption::OpenFilter(),
        QStringLiteral("画像ファイル (*.jpg;*.jpeg;*.jpe;*.jfif;*.bmp)|*.jpg;*.jpeg;*.jpe;*.jfif;*.bmp|"
                       "JPEG ファイル (*.jpg;*.jpeg;*.jpe;*.jfif)|*.jpg;*.jpeg;*.jpe;*.jfif|"
                       "ビットマップ  ファイル (*.bmp)|*.bmp|すべてのファイル (*.*)|*.*"));
}

} // namespace
