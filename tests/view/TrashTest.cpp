// Delete and U through the input table on the offscreen platform, with a trash of the test's
// own (XDG_DATA_HOME in a temporary folder).

#include "ViewFixture.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>

namespace {

// Runs key presses against a shown window and checks that the files on disk, the listing, the
// current entry and the cached range agree after each one. SetUp points the data home at a
// temporary folder before any key is sent, so trashed files land under data/Trash there and can be
// looked up by path. The cases begin with listFiles, which ties each cached entry to a real file,
// then act through key and read the outcome with names and shownName. TearDown puts the variable
// back for the tests that follow in the same process.
class TrashTest : public ViewForm {
protected:
    void SetUp() override
    {
        ViewForm::SetUp();
        oldDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.filePath(QStringLiteral("data"))));
        ASSERT_TRUE(QDir().mkpath(tmp.filePath(QStringLiteral("pics"))));
    }

    void TearDown() override
    {
        ViewForm::TearDown();
        qputenv("XDG_DATA_HOME", oldDataHome);
    }

    // A listing of count real files, 0.jpg to count-1.jpg, shown at current.
    void listFiles(int count, int current)
    {
        // This fills the listing with cached bitmaps under made-up paths; the loop then swaps in
        // paths that exist, and the second ShowCurrent shows the entry under its new name.
        listPictures(count, current);
        for (int i = 0; i < count; ++i) {
            const QString path = pic(i);
            writeJpeg(path, 64, 48);
            form->FEntries[size_t(i)]->FileName = path;
        }
        form->ShowCurrent();
    }

    // The number belongs to the file, not to its place in the list: once 1.jpg is trashed, pic(4)
    // is still 4.jpg although its entry is at index 3.
    QString pic(int i) const { return tmp.filePath(QStringLiteral("pics/%1.jpg").arg(i)); }
    QString trashed(const QString& name) const { return tmp.filePath(QStringLiteral("data/Trash/") + name); }

    void key(int code)
    {
        QKeyEvent down(QEvent::KeyPress, code, Qt::NoModifier);
        deliver(form->ScrollBox1, &down);
        QKeyEvent up(QEvent::KeyRelease, code, Qt::NoModifier);
        deliver(form->ScrollBox1, &up);
    }

    QStringList names() const
    {
        QStringList list;
        for (const auto& entry : form->FEntries)
            list << QFileInfo(entry->FileName).fileName();
        return list;
    }

    // Needs a listing with at least one entry, since FCurrent is used as an index unchecked.
    QString shownName() const
    {
        return QFileInfo(form->FEntries[size_t(form->FCurrent)]->FileName).fileName();
    }

    QTemporaryDir tmp;
    QByteArray oldDataHome;
};

TEST_F(TrashTest, DeleteTrashesAndShowsTheNextAndUPutsBack)
{
    listFiles(5, 1);
    key(Qt::Key_Delete);
    EXPECT_FALSE(QFile::exists(pic(1)));
    EXPECT_TRUE(QFile::exists(trashed(QStringLiteral("files/1.jpg"))));
    QFile info(trashed(QStringLiteral("info/1.jpg.trashinfo")));
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    EXPECT_TRUE(info.readAll().contains("Path="));
    EXPECT_EQ(names(), QStringList({ "0.jpg", "2.jpg", "3.jpg", "4.jpg" }));
    EXPECT_EQ(shownName(), QStringLiteral("2.jpg"));
    // Equal cache keys mean the view shares the pixel data of the entry's cached bitmap.
    EXPECT_EQ(form->Image1->Picture().cacheKey(), form->FEntries[1]->Bitmap->cacheKey());
    // The cached range closes up with the list: 0 to 4 over five entries becomes 0 to 3 over four.
    EXPECT_EQ(form->FCacheStart, 0);
    EXPECT_EQ(form->FCacheEnd, 3);

    // Two more, the last of the ring among them: the first is shown after it.
    key(Qt::Key_Right);
    // From index 1 of four, two steps reach index 3, the last; trashing it wraps the view round to
    // index 0.
    key(Qt::Key_Right);
    ASSERT_EQ(shownName(), QStringLiteral("4.jpg"));
    key(Qt::Key_Delete);
    EXPECT_EQ(shownName(), QStringLiteral("0.jpg"));
    EXPECT_EQ(form->FCacheEnd, 2);

    // U brings back the last first, each in its place, shown.
    key(Qt::Key_U);
    EXPECT_TRUE(QFile::exists(pic(4)));
    EXPECT_FALSE(QFile::exists(trashed(QStringLiteral("files/4.jpg"))));
    EXPECT_FALSE(QFile::exists(trashed(QStringLiteral("info/4.jpg.trashinfo"))));
    EXPECT_EQ(shownName(), QStringLiteral("4.jpg"));
    // The entry returns to index 1, between 0.jpg and 2.jpg, and the cached range grows back to 0
    // to 4.
    key(Qt::Key_U);
    EXPECT_TRUE(QFile::exists(pic(1)));
    EXPECT_EQ(names(), QStringList({ "0.jpg", "1.jpg", "2.jpg", "3.jpg", "4.jpg" }));
    EXPECT_EQ(shownName(), QStringLiteral("1.jpg"));
    EXPECT_EQ(form->FCacheStart, 0);
    EXPECT_EQ(form->FCacheEnd, 4);
    // Nothing more to put back.
    key(Qt::Key_U);
    EXPECT_EQ(names().size(), 5);
    EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join('\n').toStdString();
}

TEST_F(TrashTest, TheLastEntryTrashedLeavesAnEmptyViewAndNoSlideShow)
{
    listFiles(1, 0);
    key(Qt::Key_Delete);
    EXPECT_TRUE(form->FEntries.empty());
    EXPECT_TRUE(form->Image1->Picture().isNull());
    EXPECT_FALSE(form->Pop_SlideShow->isEnabled());
    key(Qt::Key_Right); // a step in an empty ring does nothing
    key(Qt::Key_U);
    ASSERT_EQ(form->FEntries.size(), 1u);
    EXPECT_TRUE(form->Pop_SlideShow->isEnabled());
    EXPECT_FALSE(form->Image1->Picture().isNull());
}

TEST_F(TrashTest, AFileThatCannotBeTrashedStaysAndTheErrorNamesIt)
{
    listFiles(3, 1);
    // No trash can be made under a file.
    QFile blocker(tmp.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // TearDown restores the value saved in SetUp, so this second change needs no undoing here.
    qputenv("XDG_DATA_HOME", QFile::encodeName(blocker.fileName() + QStringLiteral("/data")));
    key(Qt::Key_Delete);
    EXPECT_TRUE(QFile::exists(pic(1)));
    EXPECT_EQ(names().size(), 3);
    EXPECT_EQ(shownName(), QStringLiteral("1.jpg"));
    ASSERT_EQ(errors.messages.size(), 1);
    EXPECT_TRUE(errors.messages[0].contains(QStringLiteral("1.jpg"))) << errors.messages[0].toStdString();
}

} // namespace
