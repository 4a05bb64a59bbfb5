/*
 * Checks the help service on two kinds of folder: the project's own help pages, which must be
 * complete and linked correctly, and a temporary folder filled by the test, which shows what
 * happens when files are missing. Each test makes its own HelpWindowService over a folder, so none
 * relies on a window another has opened. displayToc and displayTextPopup put up the widgets, and
 * the tests then fetch them through window() and popup() to look inside. Those two give null once
 * closeAll has run or when a display call has thrown.
 */
#include "widgets/HelpWindow.h"

#include "TestSupport.h"
#include "platform/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

namespace {

// VANTIRO_SOURCE_DIR has to be a string literal set by the build, as it is joined to "/help" at
// compile time. The tests read the help pages in the source tree, so an edit to a page can fail
// them.
const QString kHelpDir = QStringLiteral(VANTIRO_SOURCE_DIR "/help");

// A file that cannot be opened gives an empty text, which then fails the caller's contains()
// checks.
QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// ASSERT_TRUE leaves only this helper, so the calling test runs on after a failure here. The file
// is flushed and closed when it goes out of scope, before the service reads the folder.
void writeText(const QString& path, const QString& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

TEST(HelpContent, EveryTopicIsListedTitledAndEveryLinkResolves)
{
    HelpWindowService help(kHelpDir);
    const QList<HelpTopic> topics = help.contents();
    ASSERT_FALSE(topics.isEmpty());
    EXPECT_EQ(topics.first().file, QStringLiteral("top.html"));
    QStringList listed;
    for (const HelpTopic& topic : topics) {
        listed << topic.file;
        // A page without a title is listed under its file name, so equal strings mean that the
        // title is missing.
        EXPECT_NE(topic.title, topic.file) << "no <title> in " << topic.file.toStdString();
    }
    // The reverse check: a page added to the folder but not to the contents fails here.
    const QStringList onDisk
        = QDir(kHelpDir).entryList(QStringList { QStringLiteral("*.html") }, QDir::Files);
    for (const QString& file : onDisk)
        EXPECT_TRUE(listed.contains(file)) << file.toStdString() << " is missing from the contents";

    // The capture stops at "#": "a.html#x" gives "a.html", while a link within the page such as
    // "#x" does not match at all, since at least one character must come before the "#".
    static const QRegularExpression link(QStringLiteral("(?:href|src)=\"([^\"#]+)[^\"]*\""));
    for (const QString& file : onDisk) {
        const QString text = readText(QDir(kHelpDir).filePath(file));
        EXPECT_TRUE(text.contains(QStringLiteral("charset=\"utf-8\""))) << file.toStdString();
        for (auto it = link.globalMatch(text); it.hasNext();) {
            const QString target = it.next().captured(1);
            if (target.contains(QLatin1Char(':')))
                continue; // an outside address
            EXPECT_TRUE(QFile::exists(QDir(kHelpDir).filePath(target)))
                << file.toStdString() << " links to a missing " << target.toStdString();
        }
    }
    // The damaged-JPEG rule is stated.
    EXPECT_TRUE(readText(QDir(kHelpDir).filePath(QStringLiteral("opening.html")))
                    .contains(QStringLiteral("読み込めた部分まで表示")));
}

TEST(HelpContent, TheFivePopupsHaveTexts)
{
    HelpWindowService help(kHelpDir);
    for (int id = 1000; id <= 1004; ++id)
        EXPECT_FALSE(help.popupText(id).isEmpty()) << id;
    // An unknown number gives an empty text and no exception, unlike a missing pop-up file, which
    // throws when a pop-up is displayed.
    EXPECT_TRUE(help.popupText(999).isEmpty());
    EXPECT_TRUE(help.popupText(1005).isEmpty());
    // Texts stop at the next number and carry no comment lines.
    EXPECT_FALSE(help.popupText(1000).contains(QLatin1Char('[')));
    EXPECT_FALSE(help.popupText(1004).contains(QLatin1Char('#')));
}

TEST(HelpWindowService, OpensOnTheStartTopicFollowsTheContentsAndClosesAll)
{
    HelpWindowService help(kHelpDir);
    help.displayToc(nullptr, QStringLiteral("top.html"));
    auto* window = qobject_cast<HelpWindow*>(help.window());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(QFileInfo(window->Browser->source().toLocalFile()).fileName(), QStringLiteral("top.html"));
    EXPECT_EQ(window->Contents->currentRow(), 0);
    EXPECT_TRUE(window->Browser->toPlainText().contains(QStringLiteral("Vantiro")));

    const QList<HelpTopic> topics = help.contents();
    ASSERT_GE(topics.size(), 3);
    // Rows of the list follow the order of contents(), so row 2 must open topics[2]. Changing the
    // current row is enough to load the page; no click is needed.
    window->Contents->setCurrentRow(2);
    EXPECT_EQ(QFileInfo(window->Browser->source().toLocalFile()).fileName(), topics[2].file);

    // Asking again reuses the window and goes back to the topic.
    help.displayToc(nullptr, QStringLiteral("top.html"));
    // Comparing pointers shows that the same window was kept, not a new one made on the same
    // topic.
    EXPECT_EQ(help.window(), window);
    EXPECT_EQ(window->Contents->currentRow(), 0);

    help.displayTextPopup(1002, QPoint(400, 300));
    QWidget* popup = help.popup();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    help.closeAll();
    EXPECT_EQ(help.window(), nullptr);
    EXPECT_EQ(help.popup(), nullptr);
}

TEST(HelpWindowService, APopupHangsFromThePointAndClosesOnAClick)
{
    HelpWindowService help(kHelpDir);
    const QPoint at(400, 300);
    help.displayTextPopup(1001, at);
    QWidget* popup = help.popup();
    ASSERT_NE(popup, nullptr);
    // The label is found by its object name, which the pop-up has to keep for this test.
    auto* text = popup->findChild<QLabel*>(QStringLiteral("HelpPopupText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), help.popupText(1001));
    const QRect frame = popup->geometry();
    EXPECT_EQ(frame.top(), at.y());
    // QRect::center() rounds to whole pixels, so a frame of even width cannot be centred exactly
    // on the point; one pixel of difference is allowed.
    EXPECT_LE(std::abs(frame.center().x() - at.x()), 1) << frame.center().x();

    // A second pop-up replaces the first.
    help.displayTextPopup(1003, at);
    // The pop-up is fetched again because the pointer from before belongs to the one just
    // replaced.
    QWidget* second = help.popup();
    ASSERT_NE(second, nullptr);
    QTest::mouseClick(second, Qt::LeftButton);
    // The widget is still read after the click, so the pop-up may hide at once but must not be
    // deleted while it handles the click.
    EXPECT_FALSE(second->isVisible());
}

TEST(HelpWindowService, MissingFilesAreReportedByNameAndContentsFallBackToTheTopics)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeText(
        dir.filePath(QStringLiteral("a.html")), QStringLiteral("<html><head><title>A</title></head></html>"));
    // This page has no title, and its name sorts after a.html, yet it must come first in the
    // contents.
    writeText(dir.filePath(QStringLiteral("top.html")), QStringLiteral("<html><body>start</body></html>"));
    HelpWindowService help(dir.path());

    const QList<HelpTopic> topics = help.contents();
    ASSERT_EQ(topics.size(), 2);
    EXPECT_EQ(topics[0].file, QStringLiteral("top.html"));
    EXPECT_EQ(topics[0].title, QStringLiteral("top.html"));
    EXPECT_EQ(topics[1].title, QStringLiteral("A"));

    struct Case {
        const char* what;
        std::function<void()> call;
        QString named;
    };
    // Neither missing.html nor popups.txt was written to the folder, and each error must name the
    // file it wanted.
    const std::vector<Case> cases = {
        { "topic", [&] { help.displayToc(nullptr, QStringLiteral("missing.html")); },
            QStringLiteral("missing.html") },
        { "pop-up", [&] { help.displayTextPopup(1000, QPoint(10, 10)); }, QStringLiteral("popups.txt") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.call();
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(c.named)) << e.Message().toStdString();
        }
    }
    // A failed call must leave nothing half open behind it.
    EXPECT_EQ(help.window(), nullptr);
    EXPECT_EQ(help.popup(), nullptr);
}

} // namespace
