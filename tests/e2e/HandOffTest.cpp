// The single-instance hand-off between two real processes of the built viewer.
//
// The first instance runs on the offscreen platform with a private runtime folder, its own
// settings file (VANTIRO_SETTINGS) and a hand-off log (VANTIRO_HANDOFF_LOG) that shows what
// it received: "listening" once it serves hand-offs, then one line per request.

#include "TestSupport.h"
#include "platform/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Hang guards only: every wait ends as soon as its condition holds.
constexpr int StartGuardMs = 30000;
constexpr int RunGuardMs = 60000;

class HandOffE2E : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString runtime = tmp.filePath(QStringLiteral("run"));
    QString logPath = tmp.filePath(QStringLiteral("handoff.log"));
    QString pictures = tmp.filePath(QStringLiteral("my pictures"));
    QString picture = pictures + QStringLiteral("/a b.jpg");
    QProcess first;

    void SetUp() override
    {
        ASSERT_EQ(::mkdir(QFile::encodeName(runtime).constData(), 0700), 0);
        ASSERT_TRUE(QDir().mkpath(pictures));
        writeJpeg(picture, 32, 24);
        ASSERT_TRUE(QFile::exists(picture));
    }

    void TearDown() override
    {
        if (first.state() != QProcess::NotRunning) {
            first.kill();
            first.waitForFinished();
        }
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("VANTIRO_SETTINGS"), tmp.filePath(QStringLiteral("vantiro.ini")));
        env.insert(QStringLiteral("VANTIRO_HANDOFF_LOG"), logPath);
        env.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
        env.remove(QStringLiteral("DESKTOP_STARTUP_ID"));
        return env;
    }

    QList<QByteArray> logLines() const
    {
        QFile f(logPath);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> lines = f.readAll().split('\n');
        lines.removeAll(QByteArray());
        return lines;
    }

    // The requests the first instance received, without the "listening" lines.
    QList<QByteArray> received() const
    {
        QList<QByteArray> requests;
        for (const QByteArray& line : logLines())
            if (line != "listening")
                requests << line;
        return requests;
    }

    static QByteArray request(const QString& path, const QByteArray& token = QByteArray())
    {
        return "kind=998877 data=" + (QFile::encodeName(path) + '\0').toHex() + " token=" + token;
    }

    // Starts the first instance and waits until it serves hand-offs.
    void startFirst(const QStringList& arguments = {})
    {
        const qsizetype listeningBefore = logLines().count("listening");
        first.setProcessEnvironment(environment());
        first.start(QStringLiteral(VANTIRO_EXE), arguments);
        ASSERT_TRUE(first.waitForStarted());
        const QDeadlineTimer guard(StartGuardMs);
        while (logLines().count("listening") == listeningBefore) {
            ASSERT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().constData();
            ASSERT_FALSE(guard.hasExpired()) << "the first instance never listened";
            first.waitForFinished(5);
        }
    }

    struct Run {
        int exitCode = -1;
        QByteArray out;
    };
    Run runVantiro(const QStringList& arguments, const QString& workingDir = QString(),
        const QProcessEnvironment& env = QProcessEnvironment())
    {
        QProcess p;
        p.setProcessEnvironment(env.isEmpty() ? environment() : env);
        if (!workingDir.isEmpty())
            p.setWorkingDirectory(workingDir);
        p.start(QStringLiteral(VANTIRO_EXE), arguments);
        Run run;
        if (!p.waitForFinished(RunGuardMs)) {
            p.kill();
            p.waitForFinished();
            ADD_FAILURE() << "vantiro " << arguments.join(QLatin1Char(' ')).toStdString() << " hung";
            return run;
        }
        run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        run.out = p.readAllStandardOutput();
        return run;
    }

    // Sends raw bytes as a stranger would and reports whether an answer came.
    bool rawRequestAnswered(const QByteArray& bytes) const
    {
        const QByteArray path = QFile::encodeName(runtime) + "/TMainForm";
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        char answer;
        const ssize_t n = ::recv(fd, &answer, 1, 0);
        ::close(fd);
        return n == 1;
    }
};

} // namespace

TEST_F(HandOffE2E, ASecondStartHandsItsFirstArgumentOverAndEndsWithStatusOne)
{
    startFirst();

    // A path with blanks arrives whole, as its bytes and one zero byte.
    EXPECT_EQ(runVantiro({ picture }).exitCode, 1);
    // Only the first argument travels; a relative one is made absolute against the second
    // start's own working directory.
    EXPECT_EQ(runVantiro({ QStringLiteral("a b.jpg"), QStringLiteral("other.jpg") }, pictures).exitCode, 1);
    // No argument: one zero byte.
    EXPECT_EQ(runVantiro({}).exitCode, 1);
    // The desktop's activation token goes along.
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), QStringLiteral("token-42"));
    EXPECT_EQ(runVantiro({ picture }, QString(), env).exitCode, 1);

    EXPECT_EQ(received(),
        (QList<QByteArray> { request(picture), request(picture), request(QString()),
            request(picture, "XDG_ACTIVATION_TOKEN=token-42") }));
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(HandOffE2E, AStartBeforeTheWindowExistsHandsNothingOver)
{
    // The lock is held, but nobody listens yet (as while the first instance builds its window);
    // a socket file left behind by an earlier run changes nothing.
    SingleInstance starting(QFile::encodeName(runtime));
    ASSERT_EQ(starting.state(), SingleInstance::First);
    const QByteArray socketPath = starting.socketPath();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);

    EXPECT_EQ(runVantiro({ picture }).exitCode, 1);
    // Not taken for the option: a file named --help is handed over like any other.
    const Run dashed = runVantiro({ QStringLiteral("./--help") });
    EXPECT_EQ(dashed.exitCode, 1);
    EXPECT_TRUE(dashed.out.isEmpty());
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(HandOffE2E, MalformedRequestsAreIgnoredAndTheWindowStillAnswers)
{
    startFirst();
    HandOffMessage message;
    message.dwData = HandOffKind;
    message.data = QFile::encodeName(picture) + '\0';
    const QByteArray good = encodeHandOff(message);
    QByteArray oversized = good;
    const quint32 tooLong = HandOffMaxData + 1;
    std::memcpy(oversized.data() + 16, &tooLong, sizeof tooLong);

    EXPECT_FALSE(rawRequestAnswered("not a request at all"));
    EXPECT_FALSE(rawRequestAnswered(good.left(good.size() - 3))); // truncated
    EXPECT_FALSE(rawRequestAnswered(oversized));
    EXPECT_FALSE(rawRequestAnswered(good + "trailing"));
    EXPECT_TRUE(received().isEmpty());

    EXPECT_EQ(runVantiro({ picture }).exitCode, 1);
    EXPECT_EQ(received(), QList<QByteArray> { request(picture) });
}

TEST_F(HandOffE2E, AKilledInstanceDoesNotStopTheNextStart)
{
    startFirst();
    first.kill(); // leaves its socket file behind
    first.waitForFinished();
    ASSERT_TRUE(QFile::exists(runtime + QStringLiteral("/TMainForm")));

    startFirst();
    EXPECT_EQ(runVantiro({ picture }).exitCode, 1);
    EXPECT_EQ(received(), QList<QByteArray> { request(picture) });
}

TEST_F(HandOffE2E, HelpAndVersionAnswerWithoutAWindowOrTheLock)
{
    startFirst(); // even while a viewer runs, they hand nothing over
    for (const QString& option : { QStringLiteral("--help"), QStringLiteral("-h") }) {
        const Run help = runVantiro({ option });
        EXPECT_EQ(help.exitCode, 0) << option.toStdString();
        EXPECT_TRUE(help.out.startsWith("Usage: vantiro [FILE]")) << option.toStdString();
    }
    const Run version = runVantiro({ QStringLiteral("--version"), QStringLiteral("ignored") });
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, QByteArray("Vantiro " VANTIRO_VERSION "\n"));
    EXPECT_TRUE(received().isEmpty());

    // With no running viewer they take no lock either.
    first.kill();
    first.waitForFinished();
    QTemporaryDir other;
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), other.path());
    EXPECT_EQ(runVantiro({ QStringLiteral("--help") }, QString(), env).exitCode, 0);
    EXPECT_TRUE(QDir(other.path()).isEmpty());
}

TEST_F(HandOffE2E, ANameThatIsNotUtf8TravelsAsItsBytes)
{
    startFirst();
    // "写真.jpg" in Shift_JIS, given as the bytes a shell would pass.
    const QByteArray name("\x8e\xca\x90\x5e.jpg");
    const QByteArray file = QFile::encodeName(pictures) + '/' + name;
    ASSERT_EQ(::rename(QFile::encodeName(picture).constData(), file.constData()), 0);
    QProcess second;
    second.setProcessEnvironment(environment());
    second.setWorkingDirectory(pictures);
    second.start(QStringLiteral("/bin/sh"),
        { QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$(printf '\\216\\312\\220^.jpg')\""),
            QStringLiteral(VANTIRO_EXE) });
    ASSERT_TRUE(second.waitForFinished(RunGuardMs));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_EQ(received(), QList<QByteArray> { "kind=998877 data=" + (file + '\0').toHex() + " token=" });
    // The running viewer opened it (the hand-off is answered once the file is open); the
    // folder's clean-up goes by QString names and would leave this one.
    EXPECT_EQ(first.state(), QProcess::Running);
    ::unlink(file.constData());
}

// Qt is given none of the user's arguments: its own options ("-platform", "-reverse") are the
// viewer's file argument like any other text, so an option naming a platform that does not
// exist cannot stop the viewer.
TEST_F(HandOffE2E, QtTakesNoneOfTheUsersArguments)
{
    startFirst({ QStringLiteral("-platform"), QStringLiteral("no-such-platform"), picture });
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_EQ(runVantiro({ picture }).exitCode, 1);
    EXPECT_EQ(received(), QList<QByteArray> { request(picture) });
}
