// Opening picture files: only a regular file is read, and no open blocks, whatever the name
// holds (a FIFO, a device, a socket, a directory named like a picture). Each reader refuses
// such a name with an error that names it. A huge file is read only as far as its head says
// the picture can need.

#include "codecs/PictureFile.h"

#include "TestSupport.h"

#include "JpegFixtures.h"
#include "codecs/BmpDecode.h"
#include "codecs/JpegDecode.h"
#include "codecs/PluginDecode.h"
#include "platform/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool makeSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (fd < 0 || std::size_t(name.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd); // the socket file stays
    return bound;
}

struct SpecialCase {
    const char* name;
    std::function<bool(const QString& path)> make; // creates the file; false when it cannot
    PictureFileStatus status;
};

const SpecialCase specialCases[] = {
    { "FIFO x.jpg", [](const QString& p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; },
        PictureFileStatus::NotRegular },
    { "FIFO x.bmp", [](const QString& p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; },
        PictureFileStatus::NotRegular },
    { "directory x.jpg", [](const QString& p) { return QDir().mkdir(p); }, PictureFileStatus::NotRegular },
    { "socket x.jpg", makeSocket, PictureFileStatus::NotRegular },
    { "device x.jpg", [](const QString& p) { return QFile::link(QStringLiteral("/dev/zero"), p); },
        PictureFileStatus::NotRegular },
    { "missing x.jpg", [](const QString&) { return true; }, PictureFileStatus::CannotOpen },
};

QString casePath(const QTemporaryDir& dir, const SpecialCase& c)
{
    // The case's name ends with the file name it is given.
    const QString name = QString::fromLatin1(c.name);
    return dir.path() + QLatin1Char('/') + name.section(QLatin1Char(' '), 0, 0) + QLatin1Char('-')
        + name.section(QLatin1Char(' '), -1);
}

TEST(PictureFile, OnlyARegularFileOpensAndNothingBlocks)
{
    const Watchdog watchdog(60);
    QTemporaryDir dir;
    const QString regular = dir.path() + QStringLiteral("/a.jpg");
    writeJpeg(regular, 4, 3);
    const PictureFile file(QFile::encodeName(regular).constData());
    EXPECT_EQ(file.status(), PictureFileStatus::Ok);
    EXPECT_EQ(file.size(), std::uint64_t(QFileInfo(regular).size()));
    // Reads block as usual again: the non-blocking open is not left on the descriptor.
    EXPECT_EQ(::fcntl(file.descriptor(), F_GETFL) & O_NONBLOCK, 0);

    for (const SpecialCase& c : specialCases) {
        SCOPED_TRACE(c.name);
        const QString path = casePath(dir, c);
        ASSERT_TRUE(c.make(path));
        const PictureFile special(QFile::encodeName(path).constData());
        EXPECT_EQ(special.status(), c.status);
        EXPECT_EQ(special.descriptor(), -1);
    }
}

// Each reader, and the plug-in way before the plug-in is asked, refuses the name with an
// error that names the file.
TEST(PictureFile, EveryReaderRefusesWhatIsNotARegularFileNamingIt)
{
    const Watchdog watchdog(60);
    QTemporaryDir dir;
    const QStringList pluginDirs { QStringLiteral(VANTIRO_PLUGIN_DIR) };
    const std::pair<const char*, std::function<void(const QString&)>> readers[] = {
        { "BMP", [](const QString& p) { loadBmpPicture(p, kPlentyOfMemory); } },
        { "JPEG class", [](const QString& p) { decodeJpegPicture(p, kPlentyOfMemory); } },
        { "plug-in",
            [&](const QString& p) {
                PluginDecode plugin;
                ASSERT_NE(plugin.open(pluginDirs, p), PluginOutcome::NotLoaded);
            } },
    };
    for (const SpecialCase& c : specialCases) {
        if (c.status != PictureFileStatus::NotRegular)
            continue;
        const QString path = casePath(dir, c);
        ASSERT_TRUE(c.make(path));
        for (const auto& [way, read] : readers) {
            SCOPED_TRACE(std::string(c.name) + ", " + way);
            try {
                read(path);
                ADD_FAILURE() << "read without an error";
            } catch (const Exception& e) {
                EXPECT_TRUE(e.Message().contains(path)) << e.what();
            }
        }
    }
}

// The bytes this process has read so far through read() and its kind (/proc/self/io).
std::uint64_t bytesReadSoFar()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:")
            return value;
    }
    return 0;
}

// A file of a few GiB named like a picture (sparse: no disk is used) is refused, or decoded,
// after its first bytes: one that does not start as its format, and a small JPEG followed by
// gigabytes it does not need. The whole file was read before its first two bytes were looked
// at, which froze the window for seconds.
TEST(PictureFile, AHugeFileIsReadOnlyAsFarAsItsPictureCanNeed)
{
    constexpr off_t huge = off_t(3) << 30;
    constexpr quint64 plenty = quint64(64) << 30;
    constexpr std::uint64_t mostRead = std::uint64_t(16) << 20;
    const Bytes small = makeJpeg(64, 48);
    const QImage expected = decodeJpegData(small.data(), small.size(), QStringLiteral("small.jpg"), plenty);
    struct Case {
        const char* name;
        Bytes start; // then zeros up to `huge`
        std::function<QImage(const QString&)> read;
        bool refused;
    };
    const Case cases[] = {
        { "zeros.jpg", {}, [](const QString& p) { return decodeJpegPicture(p, plenty); }, true },
        { "zeros.bmp", {}, [](const QString& p) { return loadBmpPicture(p, plenty); }, true },
        { "small-then-zeros.jpg", small, [](const QString& p) { return decodeJpegPicture(p, plenty); },
            false },
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(writeBytes(path, c.start));
        ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), huge), 0);
        const std::uint64_t before = bytesReadSoFar();
        QImage picture;
        bool threw = false;
        try {
            picture = c.read(path);
        } catch (const Exception&) {
            threw = true;
        }
        EXPECT_LT(bytesReadSoFar() - before, mostRead);
        EXPECT_EQ(threw, c.refused);
        if (!c.refused) {
            EXPECT_TRUE(picture == expected) << "the picture at the start of the file differs";
        }
        QFile::remove(path);
    }
}

} // namespace
