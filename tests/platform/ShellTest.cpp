#include "platform/Shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QTextBrowser>
#include <QUrl>
#include <gtest/gtest.h>

TEST(DesktopShell, OpensPathsAndAddressesAsTheyAre)
{
    // A handler of our own takes the place of the desktop's, so nothing is launched: the
    // handler is a signal that takes a QUrl and does nothing else when emitted.
    QTextBrowser receiver;
    QList<QUrl> opened;
    QObject::connect(&receiver, &QTextBrowser::anchorClicked, [&](const QUrl& url) { opened << url; });
    const QStringList schemes { QStringLiteral("file"), QStringLiteral("https") };
    for (const QString& scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &receiver, "anchorClicked");

    struct Case {
        const char* what;
        QString given;
        QUrl expected;
    };
    const QString blanks = QStringLiteral("/pictures/my holiday/day 1.jpg");
    const QString help = QStringLiteral("/opt/my tools/help/top.html");
    const QString japanese = QStringLiteral("/home/写真/top.html");
    const QString percent = QStringLiteral("/opt/100%20done/top.html");
    const std::vector<Case> cases = {
        { "a path with blanks", blanks, QUrl::fromLocalFile(blanks) },
        { "a relative path", QStringLiteral("a b.jpg"),
            QUrl::fromLocalFile(QDir::current().absoluteFilePath(QStringLiteral("a b.jpg"))) },
        // Addresses in Qt's own text form, as the About box shows and opens them.
        { "a local address with blanks", QUrl::fromLocalFile(help).toString(), QUrl::fromLocalFile(help) },
        { "a local address in Japanese", QUrl::fromLocalFile(japanese).toString(),
            QUrl::fromLocalFile(japanese) },
        { "a local address with a percent sign", QUrl::fromLocalFile(percent).toString(),
            QUrl::fromLocalFile(percent) },
        { "a web address with a blank", QStringLiteral("https://example.org/a b"),
            QUrl(QStringLiteral("https://example.org/a%20b")) },
    };
    DesktopShell shell;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        opened.clear();
        EXPECT_TRUE(shell.openDocument(c.given));
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(opened[0], c.expected) << opened[0].toString().toStdString();
    }
    opened.clear();
    EXPECT_FALSE(shell.openDocument(QString()));
    EXPECT_TRUE(opened.isEmpty());

    for (const QString& scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);
}
