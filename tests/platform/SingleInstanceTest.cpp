/*
 * Tests how a second start of the program hands its file argument to the running one over a local
 * socket. Encoding and parsing are tried as plain functions first, then the choice of a private
 * directory, then the lock that tells a first start from a later one, and last a listening server.
 * That server works in the event loop of the test's own thread, so a blocking exchange runs on a
 * worker thread or in a child process while serveUntil() serves events. Checks that need another
 * user's files or processes are skipped unless the superuser runs them.
 */
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// The data is the path plus one zero byte: "/a.jpg" gives 6 + 1 = 7 bytes. An empty path still
// gives one byte, which matters because a request whose data length is 0 counts as malformed.
HandOffMessage fileMessage(const QByteArray& path, const QByteArray& token = QByteArray())
{
    HandOffMessage m;
    m.dwData = HandOffKind;
    m.data = path;
    m.data.append('\0');
    m.token = token;
    return m;
}

// Overwrites a field of an encoded request in the machine's own byte order. T sets how many bytes
// change, 4 for quint32 and 8 for quint64, so callers name it. data() detaches the array first, so
// changing a copy leaves the request it was copied from as it was.
template <class T> void putField(QByteArray& bytes, qsizetype offset, T value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// Serves events until the future is ready; a hang guard, not a measurement.
template <class T> T serveUntil(std::future<T>& future)
{
    const QDeadlineTimer guard(60000);
    // The worker's end posts no event to this thread, so the future is polled between short rounds
    // of event handling; a wait of 0 ms asks without blocking.
    while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready && !guard.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(future.wait_for(std::chrono::milliseconds(0)), std::future_status::ready)
        << "the exchange hung";
    return future.get();
}

// A connected client socket, or -1.
int connectTo(const QByteArray& socketPath)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The braces zero the whole structure, so the copied path is followed by a zero although none
    // is copied with it.
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Waits until the other side answers or closes: the answer's length.
int answerLength(int fd)
{
    // There is room for more than the one byte the tests expect, so a longer answer would show in
    // the count. recv() gives 0 when the other side closed without answering and -1 on an error
    // such as a reset.
    char answer[8];
    return int(::recv(fd, answer, sizeof answer, 0));
}

// Sends raw bytes and waits until the other side answers or closes: the answer's length.
int rawExchange(const QByteArray& socketPath, const QByteArray& bytes)
{
    // Shutting down the writing half after the send tells the server that nothing more will come,
    // while the reading half stays open for an answer.
    const int fd = connectTo(socketPath);
    if (fd < 0)
        return -1;
    ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    const int n = answerLength(fd);
    ::close(fd);
    return n;
}

} // namespace

TEST(HandOffMessage, EveryPrefixIsIncompleteAndTheWholeRoundTrips)
{
    const HandOffMessage sent = fileMessage("/photos/a b.jpg", "XDG_ACTIVATION_TOKEN=abc_123");
    const QByteArray bytes = encodeHandOff(sent);
    ASSERT_EQ(bytes.size(), HandOffHeaderSize + sent.data.size() + sent.token.size());
    // Runs from the empty buffer to one byte short of the whole. A receiver can therefore parse
    // again after each piece that arrives and keep waiting while the result is Incomplete.
    for (qsizetype n = 0; n < bytes.size(); ++n) {
        HandOffMessage m;
        EXPECT_EQ(parseHandOff(bytes.left(n), m), HandOffParse::Incomplete) << n;
    }
    HandOffMessage received;
    ASSERT_EQ(parseHandOff(bytes, received), HandOffParse::Complete);
    EXPECT_EQ(received.dwData, HandOffKind);
    EXPECT_EQ(received.data, sent.data);
    EXPECT_EQ(received.token, sent.token);
}

// Apart from the stranger's line, the cases are a good request with one thing changed, so a wrong
// result points at one check. The fields changed start at byte 4 (version), 8 (kind), 16 (data
// length) and 20 (token length).
TEST(HandOffMessage, MalformedRequestsAreRecognised)
{
    const QByteArray good = encodeHandOff(fileMessage("/a.jpg"));
    struct Case {
        const char* name;
        QByteArray bytes;
        HandOffParse expected;
    };
    auto with = [&](auto change) {
        QByteArray b = good;
        change(b);
        return b;
    };
    // The two oversized cases announce more bytes than they carry, yet must come out Malformed and
    // not Incomplete: the limits are judged by the stated lengths, before a receiver waits for
    // that much.
    const Case cases[] = {
        { "a stranger's first byte", QByteArray("GET / HTTP/1.0\r\n"), HandOffParse::Malformed },
        { "another version", with([](QByteArray& b) { putField<quint32>(b, 4, 2); }),
            HandOffParse::Malformed },
        { "no data at all", with([](QByteArray& b) {
             // The length and the bytes go together. If the 7 data bytes stayed, the request would
             // also run beyond its stated length and could be refused for that instead.
             putField<quint32>(b, 16, 0);
             b.truncate(HandOffHeaderSize);
         }),
            HandOffParse::Malformed },
        { "oversized data", with([](QByteArray& b) { putField<quint32>(b, 16, HandOffMaxData + 1); }),
            HandOffParse::Malformed },
        { "oversized token", with([](QByteArray& b) { putField<quint32>(b, 20, HandOffMaxToken + 1); }),
            HandOffParse::Malformed },
        { "a byte beyond the stated length", good + 'x', HandOffParse::Malformed },
        { "data without its closing zero", with([](QByteArray& b) { b[b.size() - 1] = 'g'; }),
            HandOffParse::Malformed },
        { "another kind is still well formed", with([](QByteArray& b) { putField<quint64>(b, 8, 5); }),
            HandOffParse::Complete },
    };
    // The good request has no token, so its last byte is the zero that closes the data; that is
    // the byte the case with 'g' replaces.
    for (const Case& c : cases) {
        HandOffMessage m;
        EXPECT_EQ(parseHandOff(c.bytes, m), c.expected) << c.name;
    }
}

// A token that is refused does not spoil the request: parsing still ends in Complete with the data
// intact, and just the token comes back empty. Besides a foreign variable name, an empty value, a
// blank or a line break in the value is enough to drop it.
TEST(HandOffMessage, OnlyTheTwoKnownTokenFormsAreKept)
{
    struct Case {
        QByteArray token;
        bool kept;
    };
    const Case cases[] = {
        { "XDG_ACTIVATION_TOKEN=abc", true },
        { "DESKTOP_STARTUP_ID=vantiro-1234_TIME567", true },
        { "PATH=/bin", false },
        { "XDG_ACTIVATION_TOKEN=", false },
        { "XDG_ACTIVATION_TOKEN=a b", false },
        { "XDG_ACTIVATION_TOKEN=a\nLD_PRELOAD=x", false },
    };
    for (const Case& c : cases) {
        HandOffMessage m;
        ASSERT_EQ(parseHandOff(encodeHandOff(fileMessage("/a.jpg", c.token)), m), HandOffParse::Complete);
        EXPECT_EQ(m.token, c.kept ? c.token : QByteArray()) << c.token.constData();
        // The length 7 takes in the literal's own closing zero, which the one-argument constructor
        // would leave out.
        EXPECT_EQ(m.data, QByteArray("/a.jpg", 7));
    }
}

TEST(HandOffMessage, TheActivationTokenComesFromTheEnvironment)
{
    // A null array means the variable was not set, which the end of the test needs in order to
    // unset it again and not leave it set but empty.
    const QByteArray savedXdg = qgetenv("XDG_ACTIVATION_TOKEN");
    const QByteArray savedX11 = qgetenv("DESKTOP_STARTUP_ID");
    struct Case {
        const char* xdg;
        const char* x11;
        const char* token;
    };
    // When both variables are set, the XDG one wins: "wl-1" and "x-2" give
    // "XDG_ACTIVATION_TOKEN=wl-1". A value with a blank in it gives no token.
    const Case cases[] = {
        { nullptr, nullptr, "" },
        { "wl-1", nullptr, "XDG_ACTIVATION_TOKEN=wl-1" },
        { nullptr, "x-2_TIME3", "DESKTOP_STARTUP_ID=x-2_TIME3" },
        { "wl-1", "x-2", "XDG_ACTIVATION_TOKEN=wl-1" },
        { "bad token", nullptr, "" },
    };
    for (const Case& c : cases) {
        c.xdg ? qputenv("XDG_ACTIVATION_TOKEN", c.xdg) : qunsetenv("XDG_ACTIVATION_TOKEN");
        c.x11 ? qputenv("DESKTOP_STARTUP_ID", c.x11) : qunsetenv("DESKTOP_STARTUP_ID");
        EXPECT_EQ(activationTokenFromEnvironment(), QByteArray(c.token));
    }
    savedXdg.isNull() ? qunsetenv("XDG_ACTIVATION_TOKEN") : qputenv("XDG_ACTIVATION_TOKEN", savedXdg);
    savedX11.isNull() ? qunsetenv("DESKTOP_STARTUP_ID") : qputenv("DESKTOP_STARTUP_ID", savedX11);
}

// Keeps the runtime directory and the shared temporary one below a folder of its own, so the real
// ones are not touched. own() is the expected fallback: for user 1000 it is "tmp/vantiro-1000"
// below that folder.
class PrivateDirectoryTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    const uid_t uid = ::geteuid();
    QByteArray at(const char* name) const { return QFile::encodeName(root.path()) + '/' + name; }
    QByteArray own() const { return at("tmp/vantiro-") + QByteArray::number(uint(uid)); }
    void SetUp() override
    {
        ASSERT_EQ(::mkdir(at("tmp").constData(), 01777), 0);
        // mkdir() takes the umask off the mode, so 01777 would become 01755 under a umask of 022;
        // chmod() sets it in full.
        ASSERT_EQ(::chmod(at("tmp").constData(), 01777), 0);
    }
};

TEST_F(PrivateDirectoryTest, ThePrivateRuntimeDirectoryIsUsedAsItIs)
{
    ASSERT_EQ(::mkdir(at("run").constData(), 0700), 0);
    EXPECT_EQ(privateDirectory(at("run"), at("tmp"), uid), at("run"));
    // A closing slash is dropped from the result, so paths built by adding "/name" come out the
    // same either way.
    EXPECT_EQ(privateDirectory(at("run") + "/", at("tmp"), uid), at("run"));
}

TEST_F(PrivateDirectoryTest, AnUnsuitableRuntimeDirectoryFallsBackToOurOwn)
{
    ASSERT_EQ(::mkdir(at("open").constData(), 0700), 0);
    ASSERT_EQ(::chmod(at("open").constData(), 0755), 0);
    ASSERT_EQ(::mkdir(at("run").constData(), 0700), 0);
    // The link leads to a directory that would pass by itself, so it is the link that must be
    // refused here.
    ASSERT_EQ(::symlink(at("run").constData(), at("link").constData()), 0);
    const QByteArray runtimes[]
        = { QByteArray(), QByteArray("relative/run"), at("open"), at("link"), at("missing") };
    // The first round finds no fallback directory and has it made; the later rounds must accept
    // the one that is already there.
    for (const QByteArray& runtime : runtimes) {
        EXPECT_EQ(privateDirectory(runtime, at("tmp"), uid), own()) << runtime.constData();
        struct stat st { };
        // lstat() does not follow links, so a link to a directory would fail the check below.
        ASSERT_EQ(::lstat(own().constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0700u);
    }
}

TEST_F(PrivateDirectoryTest, AFallbackThatIsNotOursIsRefused)
{
    // Made by someone else before us: open to others, or a link to somewhere else.
    ASSERT_EQ(::mkdir(own().constData(), 0700), 0);
    ASSERT_EQ(::chmod(own().constData(), 0777), 0);
    // The refusal is an empty path. A directory of the right name is neither repaired nor used
    // when its mode lets others in.
    EXPECT_EQ(privateDirectory(QByteArray(), at("tmp"), uid), QByteArray());
    ASSERT_EQ(::rmdir(own().constData()), 0);

    ASSERT_EQ(::mkdir(at("elsewhere").constData(), 0700), 0);
    ASSERT_EQ(::symlink(at("elsewhere").constData(), own().constData()), 0);
    EXPECT_EQ(privateDirectory(QByteArray(), at("tmp"), uid), QByteArray());
    ASSERT_EQ(::unlink(own().constData()), 0);

    if (uid != 0)
        GTEST_SKIP() << "a directory of another user needs the superuser to make";
    // The mode is right this time, so the owner alone is the reason to refuse.
    ASSERT_EQ(::mkdir(own().constData(), 0700), 0);
    ASSERT_EQ(::chown(own().constData(), 65534, 65534), 0);
    EXPECT_EQ(privateDirectory(QByteArray(), at("tmp"), uid), QByteArray());
    ASSERT_EQ(::mkdir(at("run").constData(), 0700), 0);
    ASSERT_EQ(::chown(at("run").constData(), 65534, 65534), 0);
    EXPECT_FALSE(isPrivateDirectory(at("run"), uid));
}

TEST(SingleInstanceLock, OneHolderAtATimeAndNeverInheritedByChildren)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.path());
    // With no directory there is nowhere to put a lock, and the state says so instead of claiming
    // to be first.
    EXPECT_EQ(SingleInstance(QByteArray()).state(), SingleInstance::Unguarded);

    auto first = std::make_unique<SingleInstance>(path);
    ASSERT_EQ(first->state(), SingleInstance::First);
    EXPECT_EQ(first->socketPath(), path + "/TMainForm");
    // Both objects live in one process, so the lock has to hold between two openings of the file
    // and not merely between processes.
    EXPECT_EQ(SingleInstance(path).state(), SingleInstance::Running);

    // A program started while we hold the lock (an external application) does not inherit the
    // lock file: otherwise it would keep the lock after a crash of ours, and every later start
    // would take itself for a second one.
    QProcess child;
    child.start(QStringLiteral("sleep"), { QStringLiteral("60") });
    ASSERT_TRUE(child.waitForStarted());
    // The links under /proc show resolved paths, so the lock file's path is resolved too before
    // comparing. The result is empty if the file does not exist, which would make the comparison
    // below meaningless.
    const QString lockFile = QFileInfo(dir.filePath(QStringLiteral("UniqueName"))).canonicalFilePath();
    ASSERT_FALSE(lockFile.isEmpty());
    // QDir::System is needed because links to pipes and sockets point at no real file and would
    // otherwise be left out.
    const QFileInfoList childFiles
        = QDir(QStringLiteral("/proc/%1/fd").arg(child.processId()))
              .entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    // An empty listing would let the loop below pass without having looked at anything.
    ASSERT_FALSE(childFiles.isEmpty());
    for (const QFileInfo& fd : childFiles)
        EXPECT_NE(fd.symLinkTarget(), lockFile) << "descriptor " << fd.fileName().toStdString();
    // The child is still running here, so the next start can be First only if the child does not
    // hold the lock.
    first->release();
    EXPECT_EQ(SingleInstance(path).state(), SingleInstance::First);
    child.kill();
    child.waitForFinished();
}

// The server is declared last, so it is built after the path, list and counter it uses and
// destroyed before them. Its handler runs while the test serves events, and the counter is atomic
// because a sender's thread reads it too.
class HandOffServerTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QByteArray socketPath = QFile::encodeName(dir.path()) + "/TMainForm";
    QList<HandOffMessage> received;
    std::atomic<int> handled { 0 };
    HandOffServer server { socketPath, [this](const HandOffMessage& m) {
                              received << m;
                              ++handled;
                          } };

    // sendHandOff() blocks until it is answered, and the answer comes from this thread's event
    // loop, so calling it directly with a listening server would leave both sides waiting.
    bool send(const HandOffMessage& m)
    {
        auto future = std::async(std::launch::async, [&] { return sendHandOff(socketPath, m); });
        return serveUntil(future);
    }
    int raw(const QByteArray& bytes)
    {
        auto future = std::async(std::launch::async, [&] { return rawExchange(socketPath, bytes); });
        return serveUntil(future);
    }
};

TEST_F(HandOffServerTest, NobodyListeningFailsAtOnce)
{
    // This call can be made directly: with no socket file the connection fails, and there is no
    // answer to wait for.
    EXPECT_FALSE(sendHandOff(socketPath, fileMessage("/a.jpg")));
    EXPECT_EQ(handled, 0);
}

TEST_F(HandOffServerTest, TheSenderReturnsOnlyAfterTheHandlerRan)
{
    ASSERT_TRUE(server.listen());
    // Starts at -1 so that three outcomes stay apart: never stored, answered before the handler
    // ran (0) and after it (1).
    std::atomic<int> seenBySender { -1 };
    auto future = std::async(std::launch::async, [&] {
        const bool answered
            = sendHandOff(socketPath, fileMessage("/photos/a b.jpg", "DESKTOP_STARTUP_ID=id_TIME1"));
        seenBySender = handled.load();
        return answered;
    });
    EXPECT_TRUE(serveUntil(future));
    EXPECT_EQ(seenBySender, 1);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].data, QByteArray("/photos/a b.jpg", 16));
    EXPECT_EQ(received[0].token, QByteArray("DESKTOP_STARTUP_ID=id_TIME1"));

    // An empty argument travels as one zero byte.
    EXPECT_TRUE(send(fileMessage(QByteArray())));
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received[1].data, QByteArray(1, '\0'));
}

TEST_F(HandOffServerTest, BadRequestsAreIgnoredAndTheServerGoesOn)
{
    ASSERT_TRUE(server.listen());
    QByteArray oversized = encodeHandOff(fileMessage("/a.jpg"));
    putField<quint32>(oversized, 16, HandOffMaxData + 1);
    // The length fields alone reach to byte 24, and 7 bytes of data follow the header, so 30 bytes
    // fall short of the whole.
    const QByteArray truncated = encodeHandOff(fileMessage("/a.jpg")).left(30);
    const QByteArray bad[] = { QByteArray("hello"), oversized, truncated,
        encodeHandOff(fileMessage("/a.jpg")) + "!", QByteArray() };
    for (const QByteArray& bytes : bad)
        EXPECT_EQ(raw(bytes), 0) << bytes.toHex().constData(); // closed unanswered
    // Another kind: answered, not handled.
    HandOffMessage other = fileMessage("/a.jpg");
    // An unknown kind gets its one-byte answer, so its sender does not take the server for dead,
    // but the handler is not called.
    other.dwData = 74;
    EXPECT_EQ(raw(encodeHandOff(other)), 1);
    EXPECT_EQ(handled, 0);

    EXPECT_TRUE(send(fileMessage("/b.jpg")));
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].data, QByteArray("/b.jpg", 7));
}

TEST_F(HandOffServerTest, AStaleSocketFileDoesNotStopListening)
{
    // A socket file whose listener is gone, as a killed instance leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    // The file exists but nobody accepts on it, so the connection is refused and the sender learns
    // that no instance is there.
    EXPECT_FALSE(sendHandOff(socketPath, fileMessage("/a.jpg")));

    // Binding to a path that already exists fails, so listen() has to clear away the old file
    // first.
    ASSERT_TRUE(server.listen());
    EXPECT_TRUE(send(fileMessage("/a.jpg")));
    EXPECT_EQ(handled, 1);
    server.close();
    EXPECT_FALSE(QFile::exists(QFile::decodeName(socketPath)));
}

TEST_F(HandOffServerTest, TheSocketFileIsForThisUserOnly)
{
    const mode_t saved = ::umask(0); // whatever the umask would let through
    // The result is kept and checked after the umask is put back; a failed assertion in between
    // would leave the test and carry the umask of 0 into later ones.
    const bool listening = server.listen();
    ::umask(saved);
    ASSERT_TRUE(listening);
    struct stat st { };
    ASSERT_EQ(::lstat(socketPath.constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(HandOffServerTest, RequestsInPiecesOnSeveralConnectionsAtOnce)
{
    ASSERT_TRUE(server.listen());
    const QByteArray requests[] = { encodeHandOff(fileMessage("/a.jpg", "XDG_ACTIVATION_TOKEN=t1")),
        encodeHandOff(fileMessage("/b.jpg")) };
    auto future = std::async(std::launch::async, [&] {
        // Neither connection is shut down for writing, so the server has to recognise the end of a
        // request by its stated lengths.
        int fds[2] = { connectTo(socketPath), connectTo(socketPath) };
        // Interleaved, a few bytes at a time, each piece given the time to arrive alone.
        for (qsizetype at = 0; at < requests[0].size(); at += 5) {
            for (int i = 0; i < 2; ++i)
                if (at < requests[i].size())
                    ::send(fds[i], requests[i].constData() + at,
                        size_t(qMin<qsizetype>(5, requests[i].size() - at)), MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // One byte from each connection makes 2.
        const int answers = answerLength(fds[0]) + answerLength(fds[1]);
        ::close(fds[0]);
        ::close(fds[1]);
        return answers;
    });
    EXPECT_EQ(serveUntil(future), 2);
    ASSERT_EQ(received.size(), 2);
    // Which request is handled first is not fixed, so the paths are sorted. The tokens can simply
    // be joined, since one of them is empty.
    QList<QByteArray> data { received[0].data, received[1].data };
    std::sort(data.begin(), data.end());
    EXPECT_EQ(data, (QList<QByteArray> { QByteArray("/a.jpg", 7), QByteArray("/b.jpg", 7) }));
    EXPECT_EQ(received[0].token + received[1].token, QByteArray("XDG_ACTIVATION_TOKEN=t1"));
}

TEST_F(HandOffServerTest, AStalledConnectionHoldsUpNobodyAndIsDroppedUnanswered)
{
    ASSERT_TRUE(server.listen());
    const int stalled = connectTo(socketPath);
    ASSERT_GE(stalled, 0);
    // Ten bytes end inside the header, and the connection stays open, so the server sees neither a
    // whole request nor its end.
    const QByteArray begun = encodeHandOff(fileMessage("/a.jpg")).left(10);
    ASSERT_EQ(::send(stalled, begun.constData(), size_t(begun.size()), MSG_NOSIGNAL), begun.size());

    EXPECT_TRUE(send(fileMessage("/b.jpg")));
    EXPECT_EQ(handled, 1);
    auto future = std::async(std::launch::async, [&] { return answerLength(stalled); });
    EXPECT_EQ(serveUntil(future), 0); // closed by the server, after its time limit
    ::close(stalled);
    EXPECT_EQ(handled, 1);
}

// The server's own check of the peer, apart from the modes that keep others out first.
TEST(HandOffServerPeer, AnotherUserIsRefusedEvenWhereTheFolderAndSocketLetItIn)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "connecting as another user needs the superuser";
    constexpr uid_t other = 65534;
    // Under /tmp, which everyone can search, whatever the temporary folder of the run is.
    QTemporaryDir dir(QStringLiteral("/tmp/vantiro-peer-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const QByteArray socketPath = QFile::encodeName(dir.path()) + "/TMainForm";
    int handled = 0;
    HandOffServer server(socketPath, [&handled](const HandOffMessage&) { ++handled; });
    ASSERT_TRUE(server.listen());
    // Opened up after listen(), which gives the socket file mode 0700. With folder and socket open
    // to all, the check of the connected user is what remains to refuse the request.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    ASSERT_EQ(::chmod(socketPath.constData(), 0777), 0);
    const QByteArray request = encodeHandOff(fileMessage("/a.jpg"));

    // The request from a child that has become the other user; its exit status tells what came
    // back: 0 closed unanswered, 1 answered, 2 no connection, 3 no change of user.
    const auto exchangeAs = [&](uid_t uid) {
        // The child leaves by _exit(), so the copies of the server and the temporary folder it got
        // from the fork are not destroyed there, which would remove files the parent still uses.
        const pid_t child = ::fork();
        if (child == 0) {
            // The group goes first, because after setuid() the process no longer has the right to
            // change it.
            if (::setgid(uid) != 0 || ::setuid(uid) != 0)
                ::_exit(3);
            const int fd = connectTo(socketPath);
            if (fd < 0)
                ::_exit(2);
            ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
            ::shutdown(fd, SHUT_WR);
            // Closed, or reset with the request unread: unanswered either way.
            ::_exit(answerLength(fd) > 0 ? 1 : 0);
        }
        // waitpid() blocks, so it runs on a worker while this thread serves the child's
        // connection. A child ended by a signal gives -1, which matches no expected result.
        auto status = std::async(std::launch::async, [child] {
            int wstatus = 0;
            return ::waitpid(child, &wstatus, 0) == child && WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
        });
        return serveUntil(status);
    };
    EXPECT_EQ(exchangeAs(other), 0) << "the other user's request was not refused unanswered";
    EXPECT_EQ(handled, 0);
    // The same request from a child of our own user is served.
    EXPECT_EQ(exchangeAs(::geteuid()), 1);
    // The count of 1 shows that the refusal above came from the user and not from the way the
    // child sends.
    EXPECT_EQ(handled, 1);
}
