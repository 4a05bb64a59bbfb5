/*
 * Exercises ini files on three levels: conversions between text and numbers, lookups and edits on
 * a profile's bytes in memory, and TIniFile working on real files in a temporary folder. The file
 * tests mostly put starting bytes in place directly, go through TIniFile and compare the raw bytes
 * afterwards, because content the program does not know has to survive a write. Later tests turn
 * to what surrounds the bytes: the size bound, mode, owner, links, stray temporary files, and
 * writes that fail part way. Some need the superuser and are skipped without it.
 */
#include "platform/ProfileFile.h"
#include "platform/Exceptions.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives a marker instead of an empty array when the file cannot be opened, so a comparison tells a
// missing file from an empty one.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Truncating first leaves no tail of longer earlier content. A failed ASSERT_TRUE returns from
// this helper only, so the calling test runs on and fails at its own checks.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

TEST(IniConversions, Integers)
{
    struct Case {
        const char* text;
        bool converts;
        qint32 value;
    };
    // Hexadecimal is marked by 0x, x or $, after an optional sign: "-$10" is -16. Decimal text has
    // to fit a signed 32-bit number, while hexadecimal may fill all 32 bits, so "$FFFFFFFF"
    // becomes -1 and "$100000000", with one bit more, is refused. Blanks may lead but not trail.
    const Case cases[] = {
        { "500", true, 500 }, { "0x1F4", true, 500 }, { "0X1f4", true, 500 }, { "$1F4", true, 500 },
        { "x1F4", true, 500 }, { "X1F4", true, 500 }, { " 12", true, 12 }, { "\t12", true, 12 },
        { "+5", true, 5 }, { "-7", true, -7 }, { "-$10", true, -16 }, { "2147483647", true, 2147483647 },
        { "-2147483648", true, qint32(0x80000000u) }, { "$FFFFFFFF", true, -1 }, { "0", true, 0 },
        { "007", true, 7 }, { "2147483648", false, 0 }, { "-2147483649", false, 0 },
        { "99999999999999999999999", false, 0 }, { "$100000000", false, 0 }, { "12a", false, 0 },
        { "12 ", false, 0 }, { "1 2", false, 0 }, { "1.5", false, 0 }, { "abc", false, 0 }, { "", false, 0 },
        { " ", false, 0 }, { "-", false, 0 }, { "$", false, 0 }, { "0x", false, 0 }, { "$G", false, 0 },
        { "+-1", false, 0 }, { "１２", false, 0 }, // full-width digits are not digits here
    };
    for (const Case& c : cases) {
        // No case expects 4242, so a conversion that reports success without storing a result
        // fails the value check.
        qint32 value = 4242;
        const bool converts = iniTextToInt(QString::fromUtf8(c.text), value);
        EXPECT_EQ(converts, c.converts) << c.text;
        if (c.converts) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(IniConversions, FloatsReadWithTheLocaleSeparator)
{
    struct Case {
        const char* text;
        char separator;
        bool converts;
        double value;
    };
    // The separator is taken strictly: with a comma in force "0.5" is refused, just as "0,5" is
    // with a point. Unlike integers, a number may have blanks on both sides. The words nan and inf
    // and the overflowing 1e999 do not convert either.
    const Case cases[] = {
        { "0.2", '.', true, 0.2 },
        { "0.200000002980232", '.', true, 0.200000002980232 },
        { " 0.5 ", '.', true, 0.5 },
        { "-1.25", '.', true, -1.25 },
        { "+3", '.', true, 3 },
        { ".5", '.', true, 0.5 },
        { "5.", '.', true, 5 },
        { "1e-3", '.', true, 0.001 },
        { "2.5E+2", '.', true, 250 },
        { "0,5", '.', false, 0 },
        { "0,5", ',', true, 0.5 },
        { "0.5", ',', false, 0 },
        { "", '.', false, 0 },
        { ".", '.', false, 0 },
        { "1e", '.', false, 0 },
        { "1.2.3", '.', false, 0 },
        { "abc", '.', false, 0 },
        { "nan", '.', false, 0 },
        { "inf", '.', false, 0 },
        { "1e999", '.', false, 0 },
        { "0x10", '.', false, 0 },
    };
    for (const Case& c : cases) {
        double value = -99;
        const bool converts = iniTextToFloat(QString::fromUtf8(c.text), QLatin1Char(c.separator), value);
        EXPECT_EQ(converts, c.converts) << c.text << " with " << c.separator;
        // After a refusal the output is left unchecked, so callers cannot take from this test what
        // it then holds.
        if (c.converts) {
            EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        }
    }
}

TEST(IniConversions, FloatsWrittenInTheGeneralFormat)
{
    struct Case {
        double value;
        const char* text;
    };
    // Numbers are rounded to 15 significant digits: 0.2f widened to double is 0.20000000298023224
    // and loses its last two digits, and 0.9999999999999999 becomes 1. The exponent form starts
    // where the integer part would need a 16th digit (1e15), and for small numbers somewhere
    // between 0.00001, still written out, and 0.0000015.
    const Case cases[] = {
        { double(0.2f), "0.200000002980232" },
        { double(0.3f), "0.300000011920929" },
        { 0.5, "0.5" },
        { 0.2, "0.2" },
        { 0, "0" },
        { 1, "1" },
        { -2.5, "-2.5" },
        { 100, "100" },
        { 0.00001, "0.00001" },
        { 0.0000015, "1.5E-6" },
        { 123456789012345.0, "123456789012345" },
        { 1e15, "1E15" },
        { 1.5e20, "1.5E20" },
        { 1.0 / 3.0, "0.333333333333333" },
        { 2.0 / 3.0, "0.666666666666667" },
        { 0.9999999999999999, "1" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(iniFloatToText(c.value, QLatin1Char('.')), QLatin1String(c.text)) << c.value;
    EXPECT_EQ(iniFloatToText(double(0.2f), QLatin1Char(',')), QStringLiteral("0,200000002980232"));
}

TEST(IniConversions, WrittenThresholdsReadBackToTheSameSinglePrecisionValue)
{
    // Nine significant digits are enough to identify a float and 15 are written, so narrowing the
    // double that was read gives exactly the same float. That is why the comparison needs no
    // tolerance.
    for (float f : { 0.2f, 0.3f, 0.05f, 0.95f, 1.0f, 0.123456f }) {
        double back = 0;
        ASSERT_TRUE(iniTextToFloat(iniFloatToText(double(f), QLatin1Char('.')), QLatin1Char('.'), back));
        EXPECT_EQ(float(back), f);
    }
}

TEST(ProfileText, LooksUpWithTheSystemsRules)
{
    // The section occurs twice in different case, the key twice within the first, and a
    // commented-out copy stands before both. Each line has its own value, so a lookup that took
    // the wrong one would show it: 9 for the comment, 2 for the second key.
    const QByteArray text = "Top=1\n"
                            "[window]\n"
                            "; Fit=9\n"
                            "  FIT  =  1  \r\n"
                            "Fit=2\n"
                            "no equals sign here\n"
                            "[Other]\n"
                            "Name=\"  quoted  \"\n"
                            "Single='x'\n"
                            "Lonely=\"\n"
                            "Empty=\n"
                            "[WINDOW]\n"
                            "Left=5\n";
    struct Case {
        const char* section;
        const char* key;
        const char* value; // null: missing
    };
    const Case cases[] = {
        { "Window", "Fit", "1" }, // case-insensitive names, blanks and "\r" dropped, first key wins
        { "Window", "Top", nullptr }, // lines before any section belong to none
        { "Window", "Left", nullptr }, // only the first matching section counts
        { "Other", "Name", "  quoted  " }, // one pair of quotes removed
        { "Other", "Single", "x" },
        { "Other", "Lonely", "\"" },
        { "Other", "Empty", "" },
        { "Other", "Missing", nullptr },
        { "Nowhere", "Fit", nullptr },
    };
    for (const Case& c : cases) {
        const auto value = profileValue(text, QString::fromUtf8(c.section), QString::fromUtf8(c.key));
        // A missing key and an empty value are different results: "Missing" gives no value at all,
        // "Empty" gives an empty string.
        if (c.value) {
            ASSERT_TRUE(value.has_value()) << c.section << "/" << c.key;
            EXPECT_EQ(*value, QString::fromUtf8(c.value)) << c.section << "/" << c.key;
        } else {
            EXPECT_FALSE(value.has_value()) << c.section << "/" << c.key;
        }
    }
}

TEST(ProfileText, WritesTouchOnlyTheirOwnLine)
{
    struct Case {
        const char* name;
        QByteArray before;
        const char* section;
        const char* key;
        const char* value;
        QByteArray after;
    };
    // An edit replaces the text from the key's name to the line end. In "  FIT = 1 ; c" the
    // indentation, the spelling and the "\r\n" stay, while the blanks around the equals sign and
    // the trailing "; c" go, which leaves "  FIT=3". A new key goes below the section's last line
    // that is not blank, so the empty line before the next section keeps its place.
    const Case cases[] = {
        { "into an empty file", "", "Window", "Fit", "2", "[Window]\nFit=2\n" },
        { "a new section goes to the end", "[A]\nx=1\n", "B", "y", "2", "[A]\nx=1\n[B]\ny=2\n" },
        { "a missing line end is added first", "[A]\nx=1", "B", "y", "2", "[A]\nx=1\n[B]\ny=2\n" },
        { "an existing key keeps its spelling and line end", "[a]\r\n  FIT = 1 ; c\r\nz=0\r\n", "A", "fit",
            "3", "[a]\r\n  FIT=3\r\nz=0\r\n" },
        { "a new key follows the section's last line", "[A]\nx=1\n; note\n\n[B]\n", "A", "y", "2",
            "[A]\nx=1\n; note\ny=2\n\n[B]\n" },
        { "a new key in an empty section", "[A]\n[B]\n", "A", "y", "2", "[A]\ny=2\n[B]\n" },
        { "a new key in a last section without line end", "[A]\nx=1", "A", "y", "2", "[A]\nx=1\ny=2\n" },
        { "a byte-order mark is no part of the first line", "\xEF\xBB\xBF[A]\nx=1\n", "a", "X", "2",
            "\xEF\xBB\xBF[A]\nx=2\n" },
        { "an empty value stays a key", "[Option]\nExtApp=/usr/bin/gimp\n", "Option", "ExtApp", "",
            "[Option]\nExtApp=\n" },
        { "a value that would lose its blanks is quoted", "", "S", "k", " a ", "[S]\nk=\" a \"\n" },
        { "line breaks do not split the line", "", "S", "k", "a\nb", "[S]\nk=a b\n" },
    };
    for (const Case& c : cases) {
        const QByteArray after = profileWithValue(
            c.before, QString::fromUtf8(c.section), QString::fromUtf8(c.key), QString::fromUtf8(c.value));
        EXPECT_EQ(after, c.after) << c.name;
        // Reading each result back shows that writer and reader agree on names, quotes and blanks.
        // Only the line break of "a\nb" does not return as it was: it is stored as a blank, so the
        // expected text gets the same replacement.
        const auto back = profileValue(after, QString::fromUtf8(c.section), QString::fromUtf8(c.key));
        ASSERT_TRUE(back.has_value()) << c.name;
        EXPECT_EQ(*back, QString::fromUtf8(c.value).replace(QLatin1Char('\n'), QLatin1Char(' '))) << c.name;
    }
}

TEST(ProfileText, ForeignContentSurvivesByteForByte)
{
    // Unknown sections, keys, comments, odd lines, invalid UTF-8 and a NUL byte.
    QByteArray foreign = "; written by hand\n"
                         "[Window]\n"
                         "Top=120\n"
                         "Left=-40\n"
                         "Fit=0\n"
                         "Colour = blue \n"
                         "[Plugins]\n"
                         "Path=/opt/spi\n"
                         "garbage \xff\xfe line\n"
                         "\n";
    // Appended by itself because a QByteArray made from a literal ends at the first NUL. The
    // "tail" line after it would be lost by code that handles the text as a C string.
    foreign.append('\0');
    foreign.append("tail\n");
    QByteArray text = foreign;
    text = profileWithValue(text, u"Window", u"Fit", QStringLiteral("2"));
    text = profileWithValue(text, u"Buffer", u"TimeDelay", QStringLiteral("500"));
    // The expected bytes are built by plain replacement and appending, without the functions under
    // test. The foreign text already ends in a line feed, so the new section follows it directly.
    QByteArray expected = foreign;
    expected.replace("Fit=0\n", "Fit=2\n");
    expected.append("[Buffer]\nTimeDelay=500\n");
    EXPECT_EQ(text, expected);
}

// Each test gets a fresh temporary folder that is removed with the fixture. The ini file is only
// named here and not created: a test that needs starting content writes it first, and others
// depend on its absence.
class ProfileFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("vantiro.ini")); }
};

TEST_F(ProfileFileTest, MissingFileGivesDefaultsAndCreatingTheObjectTouchesNothing)
{
    TIniFile ini(path());
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Window"), QStringLiteral("Fit"), 2), 2);
    EXPECT_EQ(ini.ReadFloat(QStringLiteral("Buffer"), QStringLiteral("MemoryThreshold"), 0.2), 0.2);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Option"), QStringLiteral("ExtApp"), QStringLiteral("d")),
        QStringLiteral("d"));
    // The three reads count as well as the constructor: asking for a default must not leave an
    // empty file behind.
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(ProfileFileTest, ReadsAndWritesThroughTheFile)
{
    writeAll(path(), "[window]\nfit=0x1\n[Buffer]\nMemoryThreshold=0,5\nTimeDelay=12a\n");
    TIniFile ini(path());
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Window"), QStringLiteral("Fit"), 2), 1);
    // The value is read with a point as separator, so "0,5" does not convert and the default comes
    // back. The stray letter in "12a" has the same effect on the next line.
    EXPECT_EQ(ini.ReadFloat(QStringLiteral("Buffer"), QStringLiteral("MemoryThreshold"), 0.2), 0.2);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Buffer"), QStringLiteral("TimeDelay"), 500), 500);

    ini.WriteFloat(QStringLiteral("Buffer"), QStringLiteral("MemoryThreshold"), double(0.3f));
    ini.WriteInteger(QStringLiteral("Window"), QStringLiteral("Fit"), -3);
    // The file's own spelling of section and key is kept, not the caller's. "12a" stays too: a
    // value that reads as the default is not repaired, neither by the read nor by writes to its
    // neighbours.
    EXPECT_EQ(
        readAll(path()), "[window]\nfit=-3\n[Buffer]\nMemoryThreshold=0.300000011920929\nTimeDelay=12a\n");
    // The text holds 15 digits of the widened 0.3f, so the double read back is not quite the one
    // written. Only after narrowing are the two equal.
    EXPECT_EQ(float(ini.ReadFloat(QStringLiteral("Buffer"), QStringLiteral("MemoryThreshold"), 0)), 0.3f);
}

TEST_F(ProfileFileTest, LongStringsAreCutAt2047Characters)
{
    // With the slash this makes 3001 characters, of which the read returns the first 2047. Only
    // the value read back is checked, not how much of it the file holds.
    const QString longPath = QStringLiteral("/") + QString(3000, QLatin1Char('a'));
    TIniFile ini(path());
    ini.WriteString(QStringLiteral("Option"), QStringLiteral("ExtApp"), longPath);
    EXPECT_EQ(
        ini.ReadString(QStringLiteral("Option"), QStringLiteral("ExtApp"), QString()), longPath.left(2047));

    // A character outside the basic plane is never split in two.
    const QString wide = QString(2046, QLatin1Char('b')) + QString::fromUtf8("\xf0\x9f\x98\x80");
    // The character takes two UTF-16 units, so the text has 2046 + 2 = 2048. A cut at 2047 would
    // keep half of the pair, so the result ends one unit earlier.
    ini.WriteString(QStringLiteral("Option"), QStringLiteral("Wide"), wide);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Option"), QStringLiteral("Wide"), QString()), wide.left(2046));
}

TEST_F(ProfileFileTest, GarbledBinaryFilesGiveDefaultsAndKeepTheirBytes)
{
    QByteArray binary;
    // As 37 is odd, the formula passes through all 256 byte values before it repeats. NUL, line
    // feeds, brackets and invalid UTF-8 therefore all occur, and the bytes are the same in each
    // run.
    for (int i = 0; i < 4096; ++i)
        binary.append(char((i * 37 + 11) & 0xff));

    writeAll(path(), binary);
    TIniFile ini(path());
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Window"), QStringLiteral("Fit"), 2), 2);
    ini.WriteInteger(QStringLiteral("Window"), QStringLiteral("Fit"), 2);
    const QByteArray written = readAll(path());
    // A prefix check and no equality, because the new section is added behind the old bytes.
    EXPECT_TRUE(written.startsWith(binary));
    // The default differs from the stored 2 this time, so the answer can only come from the file.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Window"), QStringLiteral("Fit"), 7), 2);
}

TEST_F(ProfileFileTest, LargeFilesAreReadAndWrittenUpToTheBoundAndRefusedBeyondIt)
{
    const QByteArray head = "[Window]\nFit=1\n";
    const auto fileOf = [&head](qint64 size) {
        // One long comment line fills the file up to the wanted size: the head, then size - head -
        // 1 semicolons, then the line feed, which makes exactly size bytes.
        QByteArray text = head + QByteArray(size - head.size() - 1, ';') + '\n';
        return text;
    };
    const QString tooLarge
        = path() + QStringLiteral(" に書き込めません\n設定ファイルが 64 MiB を超えています");
    struct Case {
        const char* name;
        qint64 size;
        int fitRead; // 2: the default
        int fitWritten;
        bool refused;
    };
    // Writing 3 over 1 keeps the length, so a file at the bound stays there and is accepted.
    // Writing 12 adds one byte and passes it. In a file already beyond the bound the stored 1 goes
    // unseen, the read gives the default 2, and even a value of the same length is refused.
    const Case cases[] = {
        { "a few MiB, as no hand-written file has", 3 << 20, 1, 3, false },
        { "at the bound, rewritten to the same length", TIniFile::MaxFileSize, 1, 3, false },
        { "at the bound, the write would pass it", TIniFile::MaxFileSize, 1, 12, true },
        { "beyond the bound", TIniFile::MaxFileSize + 10, 2, 3, true },
    };
    for (const Case& c : cases) {
        const QByteArray text = fileOf(c.size);
        writeAll(path(), text);
        TIniFile ini(path());
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("Window"), QStringLiteral("Fit"), 2), c.fitRead) << c.name;
        // Both outcomes are checked against the table: returning normally is right only for an
        // accepted case, and an exception only for a refused one, with the reason on the second
        // line of its message.
        try {
            ini.WriteInteger(QStringLiteral("Window"), QStringLiteral("Fit"), c.fitWritten);
            EXPECT_FALSE(c.refused) << c.name;
        } catch (const EIniFileException& e) {
            EXPECT_TRUE(c.refused) << c.name;
            EXPECT_EQ(e.Message(), tooLarge) << c.name;
        }
        QByteArray expected = text;
        if (!c.refused)
            expected.replace(0, head.size(), "[Window]\nFit=" + QByteArray::number(c.fitWritten) + '\n');
        EXPECT_TRUE(readAll(path()) == expected) << c.name; // not printed: megabytes
    }
}

TEST_F(ProfileFileTest, RefusedWritesNameTheFullPathAndChangeNothing)
{
    // Refusals that hold even for the superuser: the path is a folder, or lies below a file.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.ini")));
    writeAll(dir.filePath(QStringLiteral("plain")), "keep");
    // The second path treats a regular file as a folder, so the missing parent cannot be created
    // either.
    const QString paths[]
        = { dir.filePath(QStringLiteral("folder.ini")), dir.filePath(QStringLiteral("plain/vantiro.ini")) };
    for (const QString& p : paths) {
        TIniFile ini(p);
        // Reading from an unusable path is no error and gives the default. The refusal comes with
        // the write.
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("Window"), QStringLiteral("Fit"), 2), 2);
        try {
            ini.WriteInteger(QStringLiteral("Window"), QStringLiteral("Fit"), 2);
            ADD_FAILURE() << "write accepted: " << p.toStdString();
        } catch (const EIniFileException& e) {
            EXPECT_EQ(e.Message(), p + QStringLiteral(" に書き込めません"));
        }
    }
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("plain"))), "keep");
}

TEST_F(ProfileFileTest, RewritingKeepsTheFilesModeAndFollowsSymbolicLinks)
{
    writeAll(path(), "[A]\nx=1\n");
    const QString link = dir.filePath(QStringLiteral("link.ini"));
    ASSERT_TRUE(QFile::link(path(), link));

    // All twelve mode bits, the set-id and sticky bits too.
    TIniFile ini(link);
    // The first mode has no special bit, the second has all three, and the rest have the
    // set-user-id, set-group-id and sticky bit one at a time. The mode is also the value written,
    // so the content changes in each round and the write has something to do.
    for (const mode_t mode : { mode_t(0640), mode_t(07640), mode_t(04600), mode_t(02604), mode_t(01644) }) {
        ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), mode), 0);
        ini.WriteInteger(QStringLiteral("A"), QStringLiteral("x"), int(mode));
        // The new content has to land in the file the link names. A rename onto the link's own
        // path would put a regular file in the link's place and leave the real one with its old
        // content.
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_EQ(readAll(path()), "[A]\nx=" + QByteArray::number(int(mode)) + "\n");
        struct stat st { };
        ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
    }
    // No temporary file is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);
}

TEST_F(ProfileFileTest, CreatesTheFolderWhenWriting)
{
    // Neither "config" nor the folder below it exists, so the write has to create two levels.
    const QString nested = dir.filePath(QStringLiteral("config/vantiro/vantiro.ini"));
    TIniFile ini(nested);
    ini.WriteString(QStringLiteral("Option"), QStringLiteral("ExtApp"), QStringLiteral("/usr/bin/gimp"));
    EXPECT_EQ(readAll(nested), "[Option]\nExtApp=/usr/bin/gimp\n");
}

TEST_F(ProfileFileTest, AHardLinkedFileIsRewrittenInPlaceForEveryName)
{
    writeAll(path(), "[A]\nx=1\nlong=" + QByteArray(100, 'y') + "\n");
    const QString other = dir.filePath(QStringLiteral("other.ini"));
    // Gives the same inode a second name. Putting a new file in place by rename would leave this
    // name with the old content, so a file with more than one link is rewritten where it is. The
    // checks at the end confirm it: one inode, still two links.
    ASSERT_EQ(::link(QFile::encodeName(path()).constData(), QFile::encodeName(other).constData()), 0);

    TIniFile ini(path());
    ini.WriteInteger(QStringLiteral("A"), QStringLiteral("x"), 2);
    ini.WriteString(QStringLiteral("A"), QStringLiteral("long"), QStringLiteral("z")); // shorter: cut
    const QByteArray expected = "[A]\nx=2\nlong=z\n";
    EXPECT_EQ(readAll(path()), expected);
    EXPECT_EQ(readAll(other), expected);
    struct stat a { };
    struct stat b { };
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &a), 0);
    ASSERT_EQ(::stat(QFile::encodeName(other).constData(), &b), 0);
    EXPECT_EQ(a.st_ino, b.st_ino);
    EXPECT_EQ(a.st_nlink, 2u);
}

// A write puts a new file in the old one's place: whoever holds the old file open goes on
// reading what it held, never a mixture, whether the write makes the file longer, shorter or
// keeps its length.
TEST_F(ProfileFileTest, AReaderHoldingTheOldFileKeepsReadingItsBytes)
{
    const QByteArray old = "[A]\nx=1\nlong=" + QByteArray(40, 'y') + "\n";
    const struct {
        const char* name;
        const char* key;
        QString value;
        QByteArray expected;
    } cases[] = {
        { "longer", "added", QStringLiteral("1"), old + "added=1\n" },
        { "same length", "x", QStringLiteral("2"), "[A]\nx=2\nlong=" + QByteArray(40, 'y') + "\n" },
        { "shorter", "long", QStringLiteral("z"), "[A]\nx=1\nlong=z\n" },
    };
    for (const auto& c : cases) {
        writeAll(path(), old);
        // Opened before the write, so the handle stays tied to the old inode. The rename only
        // takes the name away from it, and the bytes last as long as the handle is open.
        QFile reader(path());
        ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
        TIniFile(path()).WriteString(QStringLiteral("A"), QString::fromLatin1(c.key), c.value);
        EXPECT_EQ(readAll(path()), c.expected) << c.name;
        // This handle's first read comes after the write, so the bytes come from the old file
        // itself and not from a buffer filled earlier.
        ASSERT_TRUE(reader.seek(0));
        EXPECT_EQ(reader.readAll(), old) << c.name;
    }
}

// Several keys in one write: each as its own write would set it, in the order given.
TEST_F(ProfileFileTest, SeveralValuesAreWrittenAtOnce)
{
    writeAll(path(), "; kept\n[window]\ntop=1\nOther=x\n");
    TIniFile ini(path());
    // The four entries show the order at work: "Top" replaces an existing line, "Left" joins the
    // end of that section, the first "a" creates a section, and the second "a" finds that key and
    // overwrites it, which leaves 2.
    ini.WriteValues({ { QStringLiteral("Window"), QStringLiteral("Top"), QStringLiteral("-5") },
        { QStringLiteral("Window"), QStringLiteral("Left"), QStringLiteral("7") },
        { QStringLiteral("New"), QStringLiteral("a"), QStringLiteral("1") },
        { QStringLiteral("New"), QStringLiteral("a"), QStringLiteral("2") } });
    EXPECT_EQ(readAll(path()), "; kept\n[window]\ntop=-5\nOther=x\nLeft=7\n[New]\na=2\n");

    // A refused write writes none of them.
    const QString folder = dir.filePath(QStringLiteral("folder.ini"));
    ASSERT_TRUE(QDir().mkpath(folder));
    TIniFile refused(folder);
    EXPECT_THROW(refused.WriteValues({ { QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("1") },
                     { QStringLiteral("A"), QStringLiteral("y"), QStringLiteral("2") } }),
        EIniFileException);
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST_F(ProfileFileTest, ValueExistsForAnyValueOfTheKey)
{
    writeAll(path(), "[Option]\nformats=\nExtApp=/usr/bin/gimp\n; Gone=1\n");
    const TIniFile ini(path());
    // A key with nothing after its equals sign still exists, and names match in any case. A
    // commented-out key does not count, nor does the same key looked for under another section.
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("OPTION"), QStringLiteral("Formats")));
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("Option"), QStringLiteral("ExtApp")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Option"), QStringLiteral("Gone")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Window"), QStringLiteral("ExtApp")));
    EXPECT_FALSE(TIniFile(dir.filePath(QStringLiteral("missing.ini")))
                     .ValueExists(QStringLiteral("Option"), QStringLiteral("ExtApp")));
}

// What a write killed before its rename leaves is the new file under its temporary name:
// those go, and nothing that only looks like them.
TEST_F(ProfileFileTest, StrayTemporariesOfTheFilesOwnNameAreRemoved)
{
    writeAll(path(), "[A]\nx=1\n");
    // The pattern is a dot, the ini file's name, another dot and exactly eight lower-case
    // hexadecimal digits. The names in the next table each break it in one place or more.
    const char* stray[] = { ".vantiro.ini.0123abcd", ".vantiro.ini.ffffffff", ".vantiro.ini.00000000" };
    const char* kept[] = {
        ".vantiro.ini.0123abc", // seven digits
        ".vantiro.ini.0123abcde", // nine
        ".vantiro.ini.0123ABCD", // the writer's digits are lower case
        ".vantiro.ini.0123abcg",
        ".vantiro.ini-0123abcd",
        "vantiro.ini.0123abcd", // not hidden
        ".other.ini.0123abcd", // another file's
        ".vantiro.ini.",
        ".vantiro.ini",
    };
    for (const char* name : stray)
        writeAll(dir.filePath(QString::fromLatin1(name)), "[A]\nx=2\n");
    for (const char* name : kept)
        writeAll(dir.filePath(QString::fromLatin1(name)), "mine");
    // Of the right name but no regular file: a folder with its content, and a link whose file
    // stays (as does the link).
    const QString folder = dir.filePath(QStringLiteral(".vantiro.ini.11111111"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/inside")));
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    writeAll(elsewhere, "mine");
    const QString link = dir.filePath(QStringLiteral(".vantiro.ini.22222222"));
    ASSERT_TRUE(QFile::link(elsewhere, link));
    // Another user's, where the test may hand one over: it is not this program's to remove.
    const QString foreign = dir.filePath(QStringLiteral(".vantiro.ini.33333333"));
    writeAll(foreign, "theirs");
    // The result of chown decides, not the user id alone, since even the superuser may be refused
    // in a restricted environment. If the file was not handed over, it remains the running user's
    // own, matches the pattern and has to go like the other strays, so below its existence must
    // equal this flag.
    const bool handedOver
        = ::geteuid() == 0 && ::chown(QFile::encodeName(foreign).constData(), 4242, 4243) == 0;

    TIniFile(path()).RemoveStrayTemporaries();
    for (const char* name : stray)
        EXPECT_FALSE(QFile::exists(dir.filePath(QString::fromLatin1(name)))) << name;
    for (const char* name : kept)
        EXPECT_EQ(readAll(dir.filePath(QString::fromLatin1(name))), "mine") << name;
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/inside")).isDir());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(elsewhere), "mine");
    EXPECT_EQ(QFile::exists(foreign), handedOver);
    EXPECT_EQ(readAll(path()), "[A]\nx=1\n");

    // Through a link to the file, beside the file it names, where the writes go; a file in a
    // folder that does not exist has nothing beside it.
    QTemporaryDir other;
    const QString target = other.filePath(QStringLiteral("real.ini"));
    writeAll(target, "[A]\nx=1\n");
    writeAll(other.filePath(QStringLiteral(".real.ini.89abcdef")), "[A]\nx=2\n");
    const QString linked = dir.filePath(QStringLiteral("linked.ini"));
    ASSERT_TRUE(QFile::link(target, linked));
    // The names to look for derive from the link's target, "real.ini" in the other folder, and not
    // from "linked.ini".
    TIniFile(linked).RemoveStrayTemporaries();
    EXPECT_FALSE(QFile::exists(other.filePath(QStringLiteral(".real.ini.89abcdef"))));
    EXPECT_EQ(readAll(target), "[A]\nx=1\n");
    // Nothing is compared here: the call only has to return without an exception.
    TIniFile(dir.filePath(QStringLiteral("no/such/folder.ini"))).RemoveStrayTemporaries();
}

// Giving files to another user needs the superuser: these run as root (as the viewer may).
TEST_F(ProfileFileTest, AnotherUsersFileKeepsItsOwnerAndIsNeverReachedThroughALink)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the superuser to hand files to another user";
    // Plain numbers are enough, as chown does not need an account with that id to exist.
    constexpr uid_t other = 4242;
    constexpr gid_t otherGroup = 4243;
    // A user's file rewritten by root stays the user's, with its mode: handing the new file to
    // the user clears its set-id bits, which must come back.
    writeAll(path(), "[A]\nx=1\n");
    ASSERT_EQ(::chown(QFile::encodeName(path()).constData(), other, otherGroup), 0);
    // The mode is set after the owner because a change of owner can clear the set-id bits, and the
    // test would then start from the wrong mode.
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 07640), 0);
    TIniFile(path()).WriteInteger(QStringLiteral("A"), QStringLiteral("x"), 2);
    EXPECT_EQ(readAll(path()), "[A]\nx=2\n");
    struct stat st { };
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, other);
    EXPECT_EQ(st.st_gid, otherGroup);
    EXPECT_EQ(st.st_mode & 07777, 07640u);

    // Links: followed only when the running user owns both the link and the file it names.
    struct Case {
        const char* name;
        bool foreignLink;
        bool foreignTarget;
    };
    // The fourth combination, an own link to an own file, is the accepted one, and the test of
    // modes and symbolic links covers it.
    const Case cases[] = {
        { "own link to another user's file", false, true },
        { "another user's link to an own file", true, false },
        { "another user's link to their file", true, true },
    };
    for (const Case& c : cases) {
        const QString target = dir.filePath(QStringLiteral("target.ini"));
        const QString link = dir.filePath(QStringLiteral("link.ini"));
        // Both names are used again in each round, and the previous one may have left them with
        // another owner. Removing the link deletes the link itself, not the file it names.
        QFile::remove(target);
        QFile::remove(link);
        writeAll(target, "[A]\nx=1\n");
        ASSERT_TRUE(QFile::link(target, link));
        if (c.foreignTarget) {
            ASSERT_EQ(::chown(QFile::encodeName(target).constData(), other, otherGroup), 0);
        }
        if (c.foreignLink) {
            // lchown changes the link itself, where chown would follow it and hand over the target
            // instead.
            ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), other, otherGroup), 0);
        }
        try {
            TIniFile(link).WriteInteger(QStringLiteral("A"), QStringLiteral("x"), 2);
            ADD_FAILURE() << "written through: " << c.name;
        } catch (const EIniFileException& e) {
            // The message names the path the object was given, which is the link and not its
            // target.
            EXPECT_EQ(e.Message(), link + QStringLiteral(" に書き込めません")) << c.name;
        }
        EXPECT_EQ(readAll(target), "[A]\nx=1\n") << c.name;
        struct stat linkStat { };
        ASSERT_EQ(::lstat(QFile::encodeName(link).constData(), &linkStat), 0);
        EXPECT_TRUE(S_ISLNK(linkStat.st_mode)) << c.name;
    }
}

namespace {

// What a failed write must leave as it was: the bytes, the inode, the mode, the links, and no
// other file in the folder.
struct FileState {
    QByteArray bytes;
    struct stat st { };
    // Hidden names are included, because a temporary file's name starts with a dot and a leftover
    // would otherwise go unnoticed.
    QStringList folder;

    static FileState of(const QString& path)
    {
        FileState s;
        s.bytes = readAll(path);
        // EXPECT_EQ and not ASSERT_EQ, which returns without a value and so cannot stand in a
        // function that has a result.
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &s.st), 0);
        s.folder = QFileInfo(path).dir().entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
        return s;
    }
};

void expectUnchanged(const FileState& before, const QString& path, const char* name)
{
    const FileState after = FileState::of(path);
    EXPECT_EQ(after.bytes.toStdString(), before.bytes.toStdString()) << name;
    // The same inode shows that no new file took over the name: a write that fails has to stop
    // before its rename.
    EXPECT_EQ(after.st.st_ino, before.st.st_ino) << name;
    EXPECT_EQ(after.st.st_mode, before.st.st_mode) << name;
    EXPECT_EQ(after.st.st_nlink, before.st.st_nlink) << name;
    EXPECT_EQ(after.folder, before.folder) << name;
}

// Passes only when the write throws EIniFileException with exactly this message, the path and the
// refusal with no second line. An exception of another type is not caught here and fails the test.
void expectRefused(TIniFile& ini, const QString& value, const char* name)
{
    try {
        ini.WriteString(QStringLiteral("Option"), QStringLiteral("ExtApp"), value);
        ADD_FAILURE() << "write accepted: " << name;
    } catch (const EIniFileException& e) {
        EXPECT_EQ(e.Message(), ini.FileName() + QStringLiteral(" に書き込めません")) << name;
    }
}

// The file as the user keeps it, with lines the program does not know.
const QByteArray KeptFile = "[Window]\nFit=0\nTop=12\n[Mine]\nunknown=keep\n; a comment\n";

} // namespace

// A write that stops part way, as on a full disk: the file size limit ends each write at the
// old file's length. The replaced file and the one rewritten in place (it has a second name)
// both stay exactly as they were, and the write is refused.
TEST_F(ProfileFileTest, AWriteThatFailsPartWayLeavesTheFileAsItWas)
{
    // At 309 characters the value makes the file longer than it was, so the write has to run into
    // the limit.
    const QString longer = QStringLiteral("/usr/bin/") + QString(300, QLatin1Char('e'));
    for (const bool hardLinked : { false, true }) {
        const char* name = hardLinked ? "rewritten in place" : "replaced";
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("vantiro.ini"));
        writeAll(file, KeptFile);
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0640), 0);
        if (hardLinked) {
            const QString other = folder.filePath(QStringLiteral("other.ini"));
            ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(other).constData()), 0);
        }
        const FileState before = FileState::of(file);
        TIniFile ini(file);
        {
            // The inner block ends the limit's life before the state is compared and before the
            // second write, which needs the extra room and has to succeed.
            const FileSizeLimit full(KeptFile.size());
            expectRefused(ini, longer, name);
        }
        expectUnchanged(before, file, name);
        // Once there is room, the same write goes through and keeps the foreign lines.
        ini.WriteString(QStringLiteral("Option"), QStringLiteral("ExtApp"), longer);
        // The second write went through the same object, so a refusal must not leave it unusable.
        // The new section stands behind the kept lines, none of which changed.
        EXPECT_EQ(readAll(file), KeptFile + "[Option]\nExtApp=" + longer.toUtf8() + "\n") << name;
    }
}

// A small file system of its own, filled to the last page. Mounting needs the superuser.
class FullFileSystem {
public:
    explicit FullFileSystem(const QString& where)
        : m_where(QFile::encodeName(where))
    {
        QDir().mkpath(where);
        // The mount may be refused even to the superuser. The reason is then kept instead of
        // failing the test, which skips itself and prints it. An empty m_error thus means
        // "mounted", and the destructor relies on that.
        if (::mount("tmpfs", m_where.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=128k,mode=0700") != 0)
            m_error = std::strerror(errno);
    }
    ~FullFileSystem()
    {
        // Unmounts only what was mounted. MNT_DETACH takes the file system out of the tree at
        // once, even if a file on it is still open. This object is local to the test and so goes
        // before the fixture's temporary folder, which can then be removed.
        if (m_error.isEmpty())
            ::umount2(m_where.constData(), MNT_DETACH);
    }
    // A copy would unmount the same place a second time.
    FullFileSystem(const FullFileSystem&) = delete;
    FullFileSystem& operator=(const FullFileSystem&) = delete;
    // Empty when mounted.
    const QByteArray& error() const { return m_error; }
    // Takes the room left, to the last page.
    void fill()
    {
        // Unbuffered, so that a full file system shows in the result of write itself. With a
        // buffer the page would be accepted and the failure would come only at a later flush.
        QFile filler(QFile::decodeName(m_where + "/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray page(4096, 'f');
        int pages = 0;
        // 128k is room for 32 pages of 4096 bytes, so the loop normally ends at a short or failed
        // write. The count of 1000 stops it if the size limit does not hold.
        while (pages < 1000 && filler.write(page) == page.size())
            ++pages;
        ASSERT_LT(pages, 1000) << "the file system does not fill";
    }

private:
    QByteArray m_where;
    QByteArray m_error;
};

TEST_F(ProfileFileTest, OnAFullFileSystemAWriteIsRefusedAndTheFileKept)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs the superuser";
    FullFileSystem disk(dir.filePath(QStringLiteral("disk")));
    if (!disk.error().isEmpty())
        GTEST_SKIP() << "mounting a small tmpfs was refused (" << disk.error().constData()
                     << "): the full disk is tested through the file size limit alone";
    // Nearly a page each, so that the longer value needs a page more; one file has two names.
    QByteArray kept = KeptFile;
    // Each padding line has 10 bytes, so the size ends between 4000 and 4009, still within one
    // page of 4096. The new section with its 309-character value adds over 320 bytes, which takes
    // the file past that page.
    while (kept.size() < 4000)
        kept.append("; padding\n");
    const QString plain = dir.filePath(QStringLiteral("disk/plain.ini"));
    const QString linked = dir.filePath(QStringLiteral("disk/linked.ini"));
    writeAll(plain, kept);
    writeAll(linked, kept);
    ASSERT_EQ(::link(QFile::encodeName(linked).constData(),
                  QFile::encodeName(dir.filePath(QStringLiteral("disk/second.ini"))).constData()),
        0);
    // Filling comes last because the files and the second name need room themselves. From here on
    // no page is left, neither for a new file's content nor for one that grows in place.
    disk.fill();

    const QString longer = QStringLiteral("/usr/bin/") + QString(300, QLatin1Char('e'));
    const struct {
        const char* name;
        QString path;
    } cases[] = { { "replaced", plain }, { "rewritten in place", linked } };
    for (const auto& c : cases) {
        // Taken after the disk was filled, so the folder listing includes the filler file both
        // before and after the write.
        const FileState before = FileState::of(c.path);
        TIniFile ini(c.path);
        expectRefused(ini, longer, c.name);
        expectUnchanged(before, c.path, c.name);
    }
}
