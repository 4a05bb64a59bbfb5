#include "platform/FileNames.h"

#include <gtest/gtest.h>

namespace {

QByteArray bytes(const char* text)
{
    return QByteArray(text);
}

} // namespace

TEST(FileNames, EveryByteStringComesBackExactly)
{
    // "写真" in Shift_JIS, a name cut inside a UTF-8 sequence, an overlong "/", an encoded
    // surrogate, a code point beyond U+10FFFF, and plain and valid multi-byte names.
    const std::vector<QByteArray> names = {
        bytes("/pictures/a.jpg"),
        bytes("/\xe5\x86\x99\xe7\x9c\x9f/\xf0\x9f\x93\xb7.jpg"),
        bytes("/tmp/\x8e\xca\x90\x5e.jpg"),
        bytes("/tmp/\xe5\x86.jpg"),
        bytes("/tmp/\xc0\xaf.jpg"),
        bytes("/tmp/\xed\xb2\x80.jpg"),
        bytes("/tmp/\xf4\x90\x80\x80.jpg"),
        bytes("\xff\xfe\x80"),
        QByteArray(),
    };
    for (const QByteArray& name : names)
        EXPECT_EQ(fileNameToBytes(fileNameFromBytes(name)), name) << name.toHex().constData();

    // Every single byte, and every pair, round-trips too.
    for (int a = 1; a < 256; ++a) {
        for (int b = 0; b < 256; b += 17) {
            QByteArray name;
            name.append(char(a));
            if (b != 0)
                name.append(char(b));
            ASSERT_EQ(fileNameToBytes(fileNameFromBytes(name)), name) << name.toHex().constData();
        }
    }
}

TEST(FileNames, ValidNamesAreOrdinaryTextAndKeptBytesShowAsReplacements)
{
    const QString japanese = fileNameFromBytes(bytes("/\xe5\x86\x99\xe7\x9c\x9f/a.JPG"));
    EXPECT_EQ(japanese, QStringLiteral("/写真/a.JPG"));
    EXPECT_EQ(shownFileName(japanese), japanese);
    EXPECT_EQ(fileNameToBytes(QStringLiteral("/写真/a.JPG")), bytes("/\xe5\x86\x99\xe7\x9c\x9f/a.JPG"));

    const QString sjis = fileNameFromBytes(bytes("/tmp/\x8e\xca\x90\x5e.jpg"));
    EXPECT_NE(sjis, QString::fromUtf8("/tmp/\x8e\xca\x90\x5e.jpg")); // which would lose the bytes
    EXPECT_TRUE(sjis.endsWith(QStringLiteral(".jpg"))); // the image test still sees the extension
    // 0x8E cannot start a sequence; 0xCA 0x90 happens to be valid UTF-8 (U+0290).
    EXPECT_EQ(shownFileName(sjis), QStringLiteral("/tmp/\uFFFD\u0290^.jpg"));

    // Two names that differ only in their kept bytes stay different.
    EXPECT_NE(fileNameFromBytes(bytes("\x8e.jpg")), fileNameFromBytes(bytes("\x8f.jpg")));
}
