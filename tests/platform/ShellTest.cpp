#include "platform/Shell.h"

#include "platform/FileNames.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <optional>

namespace {

// An opener "xdg-open" of the test's own, alone on PATH while the fixture lives: it writes the
// argument it was given into a file and ends with the status asked for.
class OpenerOnPath : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()));
    }
    void TearDown() override { qputenv("PATH", savedPath); }

    void installOpener(int status)
    {
        QFile script(bin.filePath(QStringLiteral("xdg-open")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s' \"$1\" > '" + QFile::encodeName(given()) + "'\nexit "
            + QByteArray::number(status) + "\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString given() const { return record.filePath(QStringLiteral("given")); }

    // Opens through the desktop shell and waits, serving events, until the opener has ended.
    std::optional<bool> openAndWait(const QString& pathOrUrl)
    {
        std::optional<bool> result;
        if (!shell.openDocument(pathOrUrl, [&](bool opened) { result = opened; }))
            return std::nullopt;
        const QDeadlineTimer guard(30000); // a hang guard only
        while (!result && !guard.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        EXPECT_TRUE(result.has_value()) << "the opener's end was never seen";
        return result;
    }

    QByteArray savedPath;
    QTemporaryDir bin;
    QTemporaryDir record;
    DesktopShell shell;
};

TEST_F(OpenerOnPath, GivesPathsAndAddressesToTheOpenerAsTheyAre)
{
    installOpener(0);
    struct Case {
        const char* what;
        QString given;
        QString argument;
    };
    const QString blanks = QStringLiteral("/pictures/my holiday/day 1.jpg");
    const QString help = QStringLiteral("/opt/my tools/help/top.html");
    const QString japanese = QStringLiteral("/home/写真/top.html");
    const QString percent = QStringLiteral("/opt/100%20done/top.html");
    const std::vector<Case> cases = {
        { "a path with blanks", blanks, blanks },
        { "a relative path", QStringLiteral("a b.jpg"),
            QDir::current().absoluteFilePath(QStringLiteral("a b.jpg")) },
        { "a path that looks like an option", QStringLiteral("--help.jpg"),
            QDir::current().absoluteFilePath(QStringLiteral("--help.jpg")) },
        // Addresses in Qt's own text form, as the About box shows and opens them.
        { "a local address with blanks", QUrl::fromLocalFile(help).toString(), help },
        { "a local address in Japanese", QUrl::fromLocalFile(japanese).toString(), japanese },
        { "a local address with a percent sign", QUrl::fromLocalFile(percent).toString(), percent },
        { "a web address with a blank", QStringLiteral("https://example.org/a b"),
            QStringLiteral("https://example.org/a%20b") },
        // "写真.jpg" in Shift_JIS: its bytes, not a text made of them.
        { "a name that is not UTF-8", fileNameFromBytes("/pictures/\x8e\xca\x90^.jpg"),
            fileNameFromBytes("/pictures/\x8e\xca\x90^.jpg") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(given());
        EXPECT_EQ(openAndWait(c.given), std::optional<bool>(true));
        QFile f(given());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), fileNameToBytes(c.argument));
    }
    EXPECT_FALSE(shell.openDocument(QString(), [](bool) { ADD_FAILURE() << "nothing to open"; }));
}

// The opener starts at once and fails later (no application for the type, no browser): the
// failure is told when it ends. Without an opener on PATH nothing starts at all.
TEST_F(OpenerOnPath, AnOpenerThatFailsIsToldAndAMissingOneStartsNothing)
{
    installOpener(4);
    EXPECT_EQ(openAndWait(QStringLiteral("/pictures/a.jpg")), std::optional<bool>(false));
    EXPECT_TRUE(QFile::exists(given()));

    QFile::remove(bin.filePath(QStringLiteral("xdg-open")));
    EXPECT_FALSE(shell.openDocument(QStringLiteral("/pictures/a.jpg"), [](bool) { ADD_FAILURE(); }));
}

// The program chosen in the options gets the image's name as the bytes the directory gave.
TEST_F(OpenerOnPath, AProgramGetsItsArgumentsAsTheirBytes)
{
    installOpener(0);
    const QString name = fileNameFromBytes("/pictures/\x8e\xca\x90^.jpg");
    ASSERT_TRUE(shell.startProgram(bin.filePath(QStringLiteral("xdg-open")), { name }));
    const QDeadlineTimer guard(30000); // a hang guard only
    while (!QFile::exists(given()) && !guard.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QFile f(given());
    for (QByteArray got; !guard.hasExpired(); QCoreApplication::processEvents(QEventLoop::AllEvents, 20)) {
        if (f.open(QIODevice::ReadOnly) && (got = f.readAll()) == fileNameToBytes(name))
            break;
        f.close();
    }
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), fileNameToBytes(name));
    EXPECT_FALSE(shell.startProgram(bin.filePath(QStringLiteral("missing")), { name }));
}

} // namespace
