// The Open dialog over a small folder made by the test, whose names include some that are not
// UTF-8 ("写真" in Shift_JIS, as an archive from another system unpacks it): the dialog lists
// what the viewer's listing holds and confirms the bytes of the name chosen.

#include "widgets/OpenDialog.h"

#include "platform/FileNames.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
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
        for (int i = 0; i < dialog.FileList->count(); ++i)
            names << dialog.FileList->item(i)->text();
        return names;
    }

    static QListWidgetItem* item(const TOpenDialogWindow& dialog, const QString& text)
    {
        const QList<QListWidgetItem*> found = dialog.FileList->findItems(text, Qt::MatchExactly);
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
                emit d.FileList->itemClicked(item(d, photo));
                d.openNamed();
            },
            bytes(kPhoto), folder },
        { "a double click on the file",
            [&](TOpenDialogWindow& d) { emit d.FileList->itemActivated(item(d, photo)); }, bytes(kPhoto),
            folder },
        { "its name typed as the list shows it",
            [&](TOpenDialogWindow& d) {
                d.NameEdit->setText(photo);
                d.openNamed();
            },
            bytes(kPhoto), folder },
        { "a name that does not exist",
            [&](TOpenDialogWindow& d) {
                d.NameEdit->setText(QStringLiteral("新しい.jpg"));
                d.openNamed();
            },
            bytes("新しい.jpg"), folder },
        { "a folder's name typed",
            [&](TOpenDialogWindow& d) {
                d.NameEdit->setText(QStringLiteral("sub"));
                d.openNamed();
            },
            {}, bytes("sub") },
        { "a double click on a folder whose name is not UTF-8, then on its file",
            [&](TOpenDialogWindow& d) {
                emit d.FileList->itemActivated(item(d, QStringLiteral("\uFFFD\uFFFD")));
                emit d.FileList->itemActivated(item(d, QStringLiteral("x.jpg")));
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
            EXPECT_EQ(fileNameToBytes(dialog.folder()), r.folder);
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

} // namespace
