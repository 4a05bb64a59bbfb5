// Opening picture files: only a regular file is read, and no open blocks, whatever the name
// holds (a FIFO, a device, a socket, a directory named like a picture). Each reader refuses
// such a name with an error that names it.

#include "TestSupport.h"

#include "codecs/BmpDecode.h"
#include "codecs/JpegDecode.h"
#include "codecs/PictureFile.h"
#include "codecs/PluginDecode.h"
#include "platform/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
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

} // namespace
