// The Open dialog over a small folder made by the test, whose names include some that are not
// UTF-8 ("写真" in Shift_JIS, as an archive from another system unpacks it): the dialog lists
// what the viewer's listing holds and confirms the bytes of the name chosen.

#include "widgets/OpenDialog.h"

#include "platform/FileNames.h"

#include "TestSupport.h"

#include <QApplication>
#include <QCompleter>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const QString kFilter = QStringLiteral("画像ファイル (*.jpg;*.bmp)|*.jpg;*.bmp|JPEG ファイル (*.jpg)|*.jpg|"
                                       "すべてのファイル (*.*)|*.*");
const QByteArray kPhoto("\x8e\xca\x90\x5e.jpg"); // shown as "\uFFFD\u0290^.jpg"
const QByteArray kAlbum("\x8e\xca"); // a folder, shown as two replacement characters

class OpenDialogTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QByteArray folder;
    std::vector<QByteArray> made; // removed by the test: the temporary folder's clean-up
                                  // goes by QString names and would leave those not UTF-8

    void SetUp() override
    {
        folder = fileNameToBytes(tmp.path());
        for (const QByteArray& name : { QByteArray("a.JPG"), QByteArray("b.bmp"), QByteArray("c.txt"),
                 QByteArray(".hidden.jpg"), kPhoto, kAlbum + "/x.jpg" })
            makeFile(name);
        ASSERT_EQ(::mkdir(bytes("sub").constData(), 0700), 0);
    }

    void TearDown() override
    {
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            ::remove(it->constData());
    }

    QByteArray bytes(const QByteArray& name) const { return folder + '/' + name; }

    void makeFile(const QByteArray& name)
    {
        const qsizetype slash = name.indexOf('/');
        if (slash > 0 && ::mkdir(bytes(name.left(slash)).constData(), 0700) == 0)
            made.push_back(bytes(name.left(slash)));
        std::FILE* f = std::fopen(bytes(name).constData(), "wb");
        ASSERT_TRUE(f) << name.toHex().constData();
        std::fclose(f);
        made.push_back(bytes(name));
    }

    static QStringList shown(const TOpenDialogWindow& dialog)
    {
        QStringList names;
        for (int i = 0; i < dialog.FileList->topLevelItemCount(); ++i)
            names << dialog.FileList->topLevelItem(i)->text(0);
        return names;
    }

    // The folder the dialog lists, as its bytes.
    static std::string where(const TOpenDialogWindow& dialog)
    {
        return fileNameToBytes(dialog.folder()).toStdString();
    }

    static QTreeWidgetItem* item(const TOpenDialogWindow& dialog, const QString& text)
    {
        const QList<QTreeWidgetItem*> found = dialog.FileList->findItems(text, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }
};

TEST_F(OpenDialogTest, ListsSubFoldersThenTheFilesOfTheFilterEntryWithReplacementCharacters)
{
    struct Row {
        int filterIndex;
        QStringList files;
    };
    const QString photo = QStringLiteral("\uFFFD\u0290^.jpg");
    const QStringList folders { QStringLiteral("sub"), QStringLiteral("\uFFFD\uFFFD") };
    const Row rows[] = {
        { 1, { QStringLiteral(".hidden.jpg"), QStringLiteral("a.JPG"), QStringLiteral("b.bmp"), photo } },
        { 2, { QStringLiteral(".hidden.jpg"), QStringLiteral("a.JPG"), photo } },
        { 3,
            { QStringLiteral(".hidden.jpg"), QStringLiteral("a.JPG"), QStringLiteral("b.bmp"),
                QStringLiteral("c.txt"), photo } },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.filterIndex);
        TOpenDialogWindow dialog(
            nullptr, QString(), kFilter, r.filterIndex, fileNameFromBytes(bytes("b.bmp")));
        EXPECT_EQ(shown(dialog).join(QLatin1Char('|')).toStdString(),
            (folders + r.files).join(QLatin1Char('|')).toStdString());
    }
}

TEST_F(OpenDialogTest, ConfirmsTheBytesOfTheNameChosenOrTypedAndEntersFolders)
{
    struct Row {
        const char* what;
        std::function<void(TOpenDialogWindow&)> act;
        QByteArray chosen; // empty: the dialog stays open
        QByteArray folder; // where it is then
    };
    const QString photo = QStringLiteral("\uFFFD\u0290^.jpg");
    const Row rows[] = {
        { "a click on the file, then Open",
            [&](TOpenDialogWindow& d) {
                d.FileList->setCurrentItem(item(d, photo));
                emit d.FileList->itemClicked(item(d, photo), 0);
                d.openNamed();
            },
            bytes(kPhoto), folder },
        { "a double click on the file",
            [&](TOpenDialogWindow& d) { emit d.FileList->itemActivated(item(d, photo), 0); }, bytes(kPhoto),
            folder },
        { "its name typed as the list shows it",
            [&](TOpenDialogWindow& d) {
                d.NameEdit->setText(photo);
                d.openNamed();
            },
            bytes(kPhoto), folder },
        { "a name that does not exist, which keeps the dialog open",
            [&](TOpenDialogWindow& d) {
                d.NameEdit->setText(QStringLiteral("新しい.jpg"));
                d.openNamed();
            },
            {}, folder },
        { "a folder's name typed",
            [&](TOpenDialogWindow& d) {
                d.NameEdit->setText(QStringLiteral("sub"));
                d.openNamed();
            },
            {}, bytes("sub") },
        { "a double click on a folder whose name is not UTF-8, then on its file",
            [&](TOpenDialogWindow& d) {
                emit d.FileList->itemActivated(item(d, QStringLiteral("\uFFFD\uFFFD")), 0);
                emit d.FileList->itemActivated(item(d, QStringLiteral("x.jpg")), 0);
            },
            bytes(kAlbum + "/x.jpg"), bytes(kAlbum) },
        { "the parent folder, then a path typed in full",
            [&](TOpenDialogWindow& d) {
                d.UpButton->click();
                EXPECT_EQ(fileNameToBytes(d.folder()), folder.left(folder.lastIndexOf('/')));
                d.NameEdit->setText(fileNameFromBytes(bytes("a.JPG")));
                d.openNamed();
            },
            bytes("a.JPG"), {} },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Started from a chosen path that is not UTF-8: its folder, its name in the field.
        TOpenDialogWindow dialog(nullptr, QString(), kFilter, 3, fileNameFromBytes(bytes(kPhoto)));
        ASSERT_EQ(fileNameToBytes(dialog.folder()), folder);
        EXPECT_EQ(dialog.NameEdit->text(), photo);
        dialog.NameEdit->clear();
        r.act(dialog);
        EXPECT_EQ(dialog.result() == QDialog::Accepted, !r.chosen.isEmpty());
        EXPECT_EQ(fileNameToBytes(dialog.chosenPath()), r.chosen);
        if (!r.folder.isEmpty()) {
            EXPECT_EQ(where(dialog), r.folder.toStdString());
        }
    }
}

// The dialog as the Open command runs it: the name of a file that is not UTF-8 typed as the
// dialog shows it, and Enter, give back the bytes of that file.
TEST_F(OpenDialogTest, ExecuteConfirmsTheBytesOfTheFileWhoseShownNameIsTyped)
{
    TOpenDialog open;
    open.Filter = kFilter;
    open.FileName = fileNameFromBytes(bytes("b.bmp"));
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog)
            return;
        user.stop();
        auto* name = qobject_cast<QLineEdit*>(dialog->focusWidget());
        ASSERT_TRUE(name) << "the name field has the focus";
        name->setText(QStringLiteral("\uFFFD\u0290^.jpg"));
        for (const QEvent::Type type : { QEvent::KeyPress, QEvent::KeyRelease }) {
            QKeyEvent key(type, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(name, &key);
        }
    });
    // A dialog still open after that has not taken the name: it ends unconfirmed.
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            dialog && !user.isActive())
            dialog->reject();
    });
    user.start(10);
    guard.start(500);
    ASSERT_TRUE(open.Execute(nullptr));
    EXPECT_EQ(fileNameToBytes(open.FileName).toHex().toStdString(), bytes(kPhoto).toHex().toStdString());
}

// Keys pressed for real on the shown dialog, with the name field filled: Return on a folder of
// the list only enters it (the Open button must not join the new folder with the old name),
// Return in the location goes there, Backspace in the list and Alt+Up go to the parent.
TEST_F(OpenDialogTest, KeysActWhereTheFocusIs)
{
    struct Row {
        const char* what;
        std::function<QWidget*(TOpenDialogWindow&)> focus; // where the key goes
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QByteArray folder; // where the dialog is then
        QByteArray chosen = {}; // empty: the dialog stays open
        QString name = QStringLiteral("b.bmp"); // the name field then
        bool told = false; // a message tells what was not found
    };
    const QByteArray parent = folder.left(folder.lastIndexOf('/'));
    const auto onItem = [](const char* name) {
        return [name](TOpenDialogWindow& d) -> QWidget* {
            d.FileList->setFocus();
            d.FileList->setCurrentItem(item(d, QString::fromUtf8(name)));
            return d.FileList;
        };
    };
    const auto location = [](const QString& text) {
        return [text](TOpenDialogWindow& d) -> QWidget* {
            d.FolderEdit->setFocus();
            d.FolderEdit->setText(text);
            return d.FolderEdit;
        };
    };
    const auto nameField = [](TOpenDialogWindow& d) -> QWidget* {
        d.NameEdit->setFocus();
        return d.NameEdit;
    };
    const Row rows[] = {
        { "Return on a folder of the list", onItem("sub"), Qt::Key_Return, {}, bytes("sub") },
        { "Enter on a folder of the list", onItem("sub"), Qt::Key_Enter, Qt::KeypadModifier, bytes("sub") },
        { "Return on a file of the list", onItem("a.JPG"), Qt::Key_Return, {}, folder, bytes("a.JPG"),
            QStringLiteral("a.JPG") },
        { "Return in the name field", nameField, Qt::Key_Return, {}, folder, bytes("b.bmp") },
        { "Return in the location, a folder typed relative to it", location(QStringLiteral("sub")),
            Qt::Key_Return, {}, bytes("sub") },
        { "Return in the location, a file's path typed",
            location(QStringLiteral("../") + fileNameFromBytes(folder.mid(folder.lastIndexOf('/') + 1))
                + QStringLiteral("/c.txt")),
            Qt::Key_Return, {}, folder, bytes("c.txt") },
        { "Return in the location, a folder typed that is not there", location(QStringLiteral("/nowhere")),
            Qt::Key_Return, {}, folder, {}, QStringLiteral("b.bmp"), true },
        { "Backspace in the list", onItem("sub"), Qt::Key_Backspace, {}, parent },
        { "Backspace in the name field edits it", nameField, Qt::Key_Backspace, {}, folder, {},
            QStringLiteral("b.bm") },
        { "Alt+Up in the name field", nameField, Qt::Key_Up, Qt::AltModifier, parent },
        { "Alt+Up in the list", onItem("sub"), Qt::Key_Up, Qt::AltModifier, parent },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TOpenDialogWindow dialog(nullptr, QString(), kFilter, 3, fileNameFromBytes(bytes("b.bmp")));
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        ASSERT_EQ(dialog.NameEdit->text(), QStringLiteral("b.bmp"));
        QWidget* target = r.focus(dialog);
        if (r.key == Qt::Key_Backspace && target == dialog.NameEdit)
            dialog.NameEdit->end(false);
        QTest::keyClick(target, r.key, r.modifiers);
        EXPECT_EQ(where(dialog), r.folder.toStdString());
        EXPECT_EQ(fileNameToBytes(dialog.chosenPath()).toStdString(), r.chosen.toStdString());
        EXPECT_EQ(dialog.result() == QDialog::Accepted, !r.chosen.isEmpty());
        EXPECT_EQ(dialog.NameEdit->text(), r.name);
        EXPECT_EQ(dialog.findChild<QMessageBox*>() != nullptr, r.told);
    }
}

// What is typed in the name field: paths are cleaned (so the parent button then goes up from
// where the dialog really is), "~" is the home folder, a wildcard filters the listing, and a
// name that does not exist keeps the dialog open with a message naming it.
TEST_F(OpenDialogTest, TypedPathsAreCleanedExpandedOrTakenAsAFilter)
{
    const QByteArray parent = folder.left(folder.lastIndexOf('/'));
    const ScopedEnv home("HOME", bytes("sub"));
    struct Row {
        QString typed;
        QByteArray folder; // where the dialog is then
        QByteArray up = {}; // where the parent button takes it
        QStringList files = {}; // non-empty: the files listed then, after the sub-folders
        bool missing = false; // a message names the typed path
    };
    const Row rows[] = {
        { QStringLiteral("sub/"), bytes("sub"), folder },
        { QStringLiteral("sub/.."), folder, parent },
        { QStringLiteral("./sub/../sub//"), bytes("sub"), folder },
        { fileNameFromBytes(folder) + QStringLiteral("/sub/.."), folder, parent },
        { QStringLiteral("~"), bytes("sub"), folder },
        { QStringLiteral("~/"), bytes("sub"), folder },
        { QStringLiteral("*.txt"), folder, {}, { QStringLiteral("c.txt") } },
        { QStringLiteral("*.TXT;*.bmp"), folder, {}, { QStringLiteral("b.bmp"), QStringLiteral("c.txt") } },
        { QStringLiteral("nothere.jpg"), folder, {}, {}, true },
        { QStringLiteral("sub/nothere.jpg"), folder, {}, {}, true },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed.toStdString());
        TOpenDialogWindow dialog(nullptr, QString(), kFilter, 1, fileNameFromBytes(bytes("b.bmp")));
        dialog.NameEdit->setText(r.typed);
        dialog.openNamed();
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(dialog.chosenPath().isEmpty()) << dialog.chosenPath().toStdString();
        EXPECT_EQ(where(dialog), r.folder.toStdString());
        if (!r.files.isEmpty()) {
            EXPECT_EQ(shown(dialog).mid(2), r.files);
        }
        auto* box = dialog.findChild<QMessageBox*>();
        EXPECT_EQ(box != nullptr, r.missing);
        if (box) {
            EXPECT_TRUE(box->text().contains(r.typed)) << box->text().toStdString();
        }
        if (!r.up.isEmpty()) {
            dialog.UpButton->click();
            EXPECT_EQ(where(dialog), r.up.toStdString());
        }
    }
}

// The parent button walks up to the root folder one level at a time, each folder listing the
// one it came from; a folder named there is the root folder's.
TEST_F(OpenDialogTest, TheParentButtonWalksUpToTheRootListingEachFolder)
{
    TOpenDialogWindow dialog(nullptr, QString(), kFilter, 3, fileNameFromBytes(bytes("b.bmp")));
    QByteArray from = folder;
    while (from != "/") {
        const QByteArray up = from.left(std::max<qsizetype>(from.lastIndexOf('/'), 1));
        SCOPED_TRACE(up.constData());
        dialog.UpButton->click();
        EXPECT_EQ(where(dialog), up.toStdString());
        EXPECT_TRUE(shown(dialog).contains(fileNameFromBytes(from.mid(from.lastIndexOf('/') + 1))));
        from = up;
    }
    dialog.UpButton->click();
    EXPECT_EQ(dialog.folder(), QStringLiteral("/"));
    const QByteArray first = folder.mid(1, folder.indexOf('/', 1) - 1);
    dialog.NameEdit->setText(fileNameFromBytes(first));
    dialog.openNamed();
    EXPECT_EQ(where(dialog), ("/" + first).toStdString());
}

// The places of the desktop beside the listing: home, a GTK bookmark (of a folder whose name is
// not UTF-8, percent-encoded as GTK writes it) and the root folder; a click enters each.
TEST_F(OpenDialogTest, APlaceClickedIsEntered)
{
    const QByteArray config = bytes("config");
    for (const QByteArray& dir : { config, config + "/gtk-3.0" }) {
        ASSERT_EQ(::mkdir(dir.constData(), 0700), 0);
        made.push_back(dir);
    }
    makeFile("config/gtk-3.0/bookmarks");
    {
        std::FILE* f = std::fopen(bytes("config/gtk-3.0/bookmarks").constData(), "wb");
        const QByteArray line
            = "file://" + bytes(kAlbum).toPercentEncoding("/") + " アルバム\nfile:///gone/for/good\n";
        std::fwrite(line.constData(), 1, size_t(line.size()), f);
        std::fclose(f);
    }
    // The places are read when the dialog is made.
    const auto window = [&] {
        const ScopedEnv home("HOME", bytes("sub"));
        const ScopedEnv configHome("XDG_CONFIG_HOME", config);
        return std::make_unique<TOpenDialogWindow>(
            nullptr, QString(), kFilter, 3, fileNameFromBytes(bytes("b.bmp")));
    }();
    TOpenDialogWindow& dialog = *window;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));

    QStringList labels;
    for (int i = 0; i < dialog.PlacesList->count(); ++i)
        labels << dialog.PlacesList->item(i)->text();
    ASSERT_GE(labels.size(), 3) << labels.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(labels.mid(0, 3),
        (QStringList { QStringLiteral("ホーム"), QStringLiteral("アルバム"), QStringLiteral("Computer") }))
        << "a bookmark of a folder that is gone is left out";
    const struct {
        int row;
        QByteArray folder;
    } rows[] = { { 1, bytes(kAlbum) }, { 0, bytes("sub") }, { 2, "/" } };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        QListWidgetItem* place = dialog.PlacesList->item(r.row);
        QTest::mouseClick(dialog.PlacesList->viewport(), Qt::LeftButton, {},
            dialog.PlacesList->visualItemRect(place).center());
        EXPECT_EQ(where(dialog), r.folder.toStdString());
    }
}

// The location completes the sub-folders of the folder typed so far, names that are not UTF-8
// shown as the listing shows them; Return on such a completion enters the folder by its bytes.
TEST_F(OpenDialogTest, TheLocationCompletesSubFoldersAndGoesToTheOneChosen)
{
    TOpenDialogWindow dialog(nullptr, QString(), kFilter, 3, fileNameFromBytes(bytes("b.bmp")));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    dialog.FolderEdit->setFocus();
    dialog.FolderEdit->clear();
    const QString typed = shownFileName(fileNameFromBytes(folder)) + QLatin1Char('/');
    QTest::keyClicks(dialog.FolderEdit, typed);
    QCompleter* completer = dialog.FolderEdit->completer();
    ASSERT_TRUE(completer);
    QStringList offered;
    for (int i = 0; i < completer->completionModel()->rowCount(); ++i)
        offered << completer->completionModel()->index(i, 0).data().toString();
    EXPECT_EQ(
        offered, (QStringList { typed + QStringLiteral("sub/"), typed + QStringLiteral("\uFFFD\uFFFD/") }));
    QTest::keyClicks(dialog.FolderEdit, QStringLiteral("s"));
    EXPECT_EQ(completer->completionCount(), 1);

    dialog.FolderEdit->setText(typed + QStringLiteral("\uFFFD\uFFFD/"));
    QTest::keyClick(dialog.FolderEdit, Qt::Key_Return);
    EXPECT_EQ(where(dialog), bytes(kAlbum).toStdString());
    EXPECT_EQ(shown(dialog), QStringList { QStringLiteral("x.jpg") });
    EXPECT_NE(dialog.result(), QDialog::Accepted);
}

// A click on a column's header sorts by it, sub-folders first in either order; the size and
// time columns are filled.
TEST_F(OpenDialogTest, AClickOnAColumnHeaderSortsByItWithSubFoldersFirst)
{
    for (const auto& [name, size] : { std::pair { "a.JPG", 300 }, std::pair { "c.txt", 5 } }) {
        std::FILE* f = std::fopen(bytes(name).constData(), "wb");
        std::fwrite(QByteArray(size, 'x').constData(), 1, size_t(size), f);
        std::fclose(f);
    }
    TOpenDialogWindow dialog(nullptr, QString(), kFilter, 3, fileNameFromBytes(bytes("b.bmp")));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QHeaderView* header = dialog.FileList->header();
    const QString photo = QStringLiteral("\uFFFD\u0290^.jpg");
    const QStringList folders { QStringLiteral("sub"), QStringLiteral("\uFFFD\uFFFD") };
    const QStringList bySize { QStringLiteral(".hidden.jpg"), QStringLiteral("b.bmp"), photo,
        QStringLiteral("c.txt"), QStringLiteral("a.JPG") };
    QStringList bySizeDown = bySize;
    std::reverse(bySizeDown.begin(), bySizeDown.end());
    QStringList foldersDown = folders;
    std::reverse(foldersDown.begin(), foldersDown.end());
    std::optional<bool> before; // the first click sorts by size, the second turns the order round
    for (int click = 0; click < 2; ++click) {
        SCOPED_TRACE(click);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(1) + header->sectionSize(1) / 2, header->height() / 2));
        ASSERT_EQ(header->sortIndicatorSection(), 1);
        const bool down = header->sortIndicatorOrder() == Qt::DescendingOrder;
        if (before) {
            EXPECT_NE(down, *before);
        }
        before = down;
        EXPECT_EQ(shown(dialog), down ? foldersDown + bySizeDown : folders + bySize);
    }
    const QTreeWidgetItem* file = item(dialog, QStringLiteral("a.JPG"));
    const QTreeWidgetItem* sub = item(dialog, QStringLiteral("sub"));
    EXPECT_FALSE(file->text(1).isEmpty());
    EXPECT_TRUE(sub->text(1).isEmpty()) << "a folder's size means nothing to the user";
    EXPECT_FALSE(file->text(2).isEmpty());
}

} // namespace
