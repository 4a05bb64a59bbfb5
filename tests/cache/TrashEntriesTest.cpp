// Delete and U on the ring: the entries, the cached run, the loader and the window, with a trash
// of the test's own ($XDG_DATA_HOME in the test's folder).

#include "CacheFixture.h"

#include "platform/FileNames.h"

#include <QHelpEvent>

namespace {

class TrashEntries : public CacheTest {
protected:
    void SetUp() override
    {
        CacheTest::SetUp();
        oldDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(ts.dir.filePath(QStringLiteral("data"))));
    }
    void TearDown() override
    {
        CacheTest::TearDown();
        qputenv("XDG_DATA_HOME", oldDataHome);
    }

    void trash()
    {
        guarded([&] { form->TrashCurrent(); });
    }
    void restore()
    {
        guarded([&] { form->RestoreTrashed(); });
    }

    QStringList names() const
    {
        QStringList list;
        for (const auto& entry : form->FEntries)
            list << QFileInfo(entry->FileName).fileName();
        return list;
    }
    QString shownName() const
    {
        return QFileInfo(form->FEntries[size_t(form->FCurrent)]->FileName).fileName();
    }
    QString inTrash(const QString& name) const
    {
        return ts.dir.filePath(QStringLiteral("data/Trash/") + name);
    }

    QByteArray oldDataHome;
};

TEST_F(TrashEntries, ATrashedEntryKeepsNoBitmap)
{
    makeBmps(4);
    open(QStringLiteral("0.bmp"));
    setCached(cachedRange(4, 0, 3));
    form->FCacheStart = 0;
    form->FCacheEnd = 3;
    trash();
    trash();
    ASSERT_EQ(form->FTrashed.size(), 2u);
    for (const auto& trashed : form->FTrashed)
        EXPECT_EQ(trashed.entry->Bitmap, nullptr) << trashed.entry->FileName.toStdString();
    EXPECT_EQ(names(), QStringList({ "2.bmp", "3.bmp" }));
    EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join('\n').toStdString();
}

// The last entry trashed leaves the window as it was before the first picture: the bare title,
// no facts, no hint (none named the trashed file).
TEST_F(TrashEntries, TheLastEntryTrashedLeavesTheWindowAsBeforeTheFirstPicture)
{
    makeForm();
    const QString title = form->windowTitle();
    const QString facts = form->StatusBar1->panelText(3);
    const QString size = form->StatusBar1->panelText(4);
    ASSERT_EQ(title, QStringLiteral("Vtro"));
    ASSERT_TRUE(form->StatusBar1->Hint().isEmpty());

    makeBmps(1);
    open(QStringLiteral("0.bmp"));
    ASSERT_TRUE(form->windowTitle().contains(QStringLiteral("0.bmp")));
    form->show();
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), form->StatusBar1->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(form->StatusBar1, &help);
    ASSERT_TRUE(form->StatusBar1->hintWindow() && form->StatusBar1->hintWindow()->isVisible());

    trash();
    EXPECT_TRUE(form->FEntries.empty());
    EXPECT_EQ(form->windowTitle(), title);
    EXPECT_EQ(form->StatusBar1->panelText(3), facts);
    EXPECT_EQ(form->StatusBar1->panelText(4), size);
    EXPECT_TRUE(form->StatusBar1->Hint().isEmpty());
    EXPECT_FALSE(form->StatusBar1->hintWindow() && form->StatusBar1->hintWindow()->isVisible());
    EXPECT_TRUE(form->Image1->Picture().isNull());
    EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join('\n').toStdString();
}

// A file removed by another program before the Delete: its entry leaves the ring as a trashed
// one does, with no error and nothing for U to put back.
TEST_F(TrashEntries, DeleteOnAFileAlreadyRemovedTakesItsEntryOut)
{
    makeBmps(3);
    open(QStringLiteral("1.bmp"));
    setCached(cachedRange(3, 0, 2));
    form->FCacheStart = 0;
    form->FCacheEnd = 2;
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("1.bmp"))));
    trash();
    EXPECT_EQ(names(), QStringList({ "0.bmp", "2.bmp" }));
    EXPECT_EQ(shownName(), QStringLiteral("2.bmp"));
    EXPECT_EQ(form->FCacheEnd, 1);
    EXPECT_TRUE(form->FTrashed.empty());
    restore();
    EXPECT_EQ(names(), QStringList({ "0.bmp", "2.bmp" }));
    EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join('\n').toStdString();
}

// U skips what the trash no longer holds as this viewer left it: an entry emptied elsewhere, and
// a name another program's file has taken since (that file and its record stay where they are).
TEST_F(TrashEntries, UForgetsWhatTheTrashNoLongerHoldsAndPutsBackTheOneBefore)
{
    makeBmps(4);
    open(QStringLiteral("0.bmp"));
    setCached(cachedRange(4, 0, 3));
    form->FCacheStart = 0;
    form->FCacheEnd = 3;
    trash(); // 0.bmp
    trash(); // 1.bmp
    trash(); // 2.bmp
    ASSERT_EQ(form->FTrashed.size(), 3u);
    ASSERT_EQ(names(), QStringList({ "3.bmp" }));
    // 2.bmp emptied from the trash; 1.bmp emptied too, and another folder's 1.bmp trashed since.
    for (const char* name : { "2.bmp", "1.bmp" }) {
        ASSERT_TRUE(QFile::remove(inTrash(QStringLiteral("files/%1").arg(name))));
        ASSERT_TRUE(QFile::remove(inTrash(QStringLiteral("info/%1.trashinfo").arg(name))));
    }
    writeBmp(inTrash(QStringLiteral("files/1.bmp")), 9, 9);
    const QByteArray theirs = "[Trash Info]\nPath=/elsewhere/1.bmp\nDeletionDate=2027-01-01T10:00:00\n";
    {
        QFile record(inTrash(QStringLiteral("info/1.bmp.trashinfo")));
        ASSERT_TRUE(record.open(QIODevice::WriteOnly));
        record.write(theirs);
    }

    restore();
    EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join('\n').toStdString();
    EXPECT_EQ(names(), QStringList({ "0.bmp", "3.bmp" }));
    EXPECT_EQ(shownName(), QStringLiteral("0.bmp"));
    EXPECT_TRUE(form->FTrashed.empty());
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("1.bmp"))));
    EXPECT_TRUE(QFile::exists(inTrash(QStringLiteral("files/1.bmp"))));
    QFile record(inTrash(QStringLiteral("info/1.bmp.trashinfo")));
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    EXPECT_EQ(record.readAll(), theirs);

    // Only stale ones left: U forgets them and changes nothing else.
    trash(); // 0.bmp
    ASSERT_TRUE(QFile::remove(inTrash(QStringLiteral("files/0.bmp"))));
    restore();
    EXPECT_TRUE(form->FTrashed.empty());
    EXPECT_EQ(names(), QStringList({ "3.bmp" }));
    EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join('\n').toStdString();
}

// An entry put back at the cached run's last index: the entry that was there moves up one and
// stays in the run, which ends one further on.
TEST_F(TrashEntries, UAtTheRunsLastIndexKeepsTheRunWhole)
{
    makeBmps(5);
    open(QStringLiteral("2.bmp"));
    setCached(cachedRange(5, 0, 3));
    form->FCacheStart = 0;
    form->FCacheEnd = 3;
    trash(); // 2.bmp: the run is 0, 1 and 3.bmp, and ends at 3.bmp, shown in its place
    ASSERT_EQ(shownName(), QStringLiteral("3.bmp"));
    ASSERT_EQ(form->FCacheEnd, 2);
    restore();
    EXPECT_EQ(shownName(), QStringLiteral("2.bmp"));
    EXPECT_EQ(cached(), cachedRange(5, 0, 3));
    EXPECT_EQ(form->FCacheStart, 0);
    EXPECT_EQ(form->FCacheEnd, 3);
    EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join('\n').toStdString();
}

// Delete while the read-ahead decodes the entry after the shown one: the loader is done with it
// before the ring shifts, and that entry is shown with its picture.
TEST_F(TrashEntries, DeleteWhileTheReadAheadHoldsTheNextEntryShowsItsPicture)
{
    makeBmps(3);
    open(QStringLiteral("0.bmp"));
    quietTimeOver();
    idlePass();
    // A BMP read ahead waits in its synchronized step until this thread serves it.
    ASSERT_TRUE(form->loaderHolds(1));
    trash();
    EXPECT_FALSE(form->FLoading.load());
    ASSERT_EQ(names(), QStringList({ "1.bmp", "2.bmp" }));
    EXPECT_EQ(form->FCurrent, 0);
    EXPECT_EQ(form->FEntries[0]->Width, 2);
    EXPECT_EQ(form->Image1->Picture().width(), 2);
    EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join('\n').toStdString();
}

} // namespace
