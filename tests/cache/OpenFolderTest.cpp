/*
 * Checks each way a picture can be opened: a chosen path, a drop, a drag from another program, a
 * hand-off record, the command line and a wheel step. Most tests write files into a temporary
 * folder, let the form list it, and then compare the entries, the current index, the cached
 * pictures and the recorded errors. Opening replaces the listing and decodes the chosen file, so a
 * test that goes on with the same form starts from whatever the previous opening left behind.
 * Requests the form ignores must leave that earlier state untouched.
 */
#include "CacheFixture.h"
#include "platform/FileNames.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

QStringList fileNames(const TMainForm& form)
{
    QStringList names;
    for (const auto& e : form.FEntries)
        names << e->FileName;
    return names;
}

// The record borrows the bytes instead of copying them, so the array passed in must stay alive and
// unchanged until the form has read it. The size is a separate argument so that a test can declare
// fewer bytes than the buffer holds.
COPYDATASTRUCT handOff(quint64 kind, const QByteArray& bytes, quint32 size)
{
    COPYDATASTRUCT data;
    data.dwData = kind;
    data.cbData = size;
    data.lpData = bytes.constData();
    return data;
}

} // namespace

TEST_F(CacheTest, OpeningListsTheFolderInNaturalOrderAndFindsTheChosenFile)
{
    writeJpeg(path(QStringLiteral("a.JPG")), 4, 4);
    writeJpeg(path(QStringLiteral("b.jpg")), 6, 5);
    writeJpeg(path(QStringLiteral("c.jpeg")), 4, 4);
    writeJpeg(path(QStringLiteral("c.JPE")), 4, 4);
    writeJpeg(path(QStringLiteral("c.jfif")), 4, 4);
    writeBmp(path(QStringLiteral("d.bmp")), 4, 4);
    writeFile(QStringLiteral("e.txt"), "text");
    writeFile(QStringLiteral("g.png"), "png");
    writeFile(QStringLiteral("noext"), "x");
    writeJpeg(path(QStringLiteral(".hidden.jpg")), 4, 4);
    writeJpeg(path(QStringLiteral("img10.jpg")), 4, 4);
    writeJpeg(path(QStringLiteral("img2.jpg")), 4, 4);
    // A directory whose name ends in .jpg: the listing goes by name, so it is expected among the
    // entries below.
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("f.jpg")));

    makeForm();
    const quint32 lastNav = form->FLastNavTick;
    // Moves the clock far from the stored tick, so an opening that wrote the current time into
    // FLastNavTick would show up as a difference.
    ts.clock->now = lastNav + 100000;
    open(QStringLiteral("b.jpg"));

    // Case is ignored and digits compare as numbers. A byte-wise sort would put c.JPE before
    // c.jfif and img10 before img2. The .txt, the .png and the name without an extension are left
    // out, which makes ten entries with b.jpg at index 2.
    QStringList expected;
    for (const char* n : { ".hidden.jpg", "a.JPG", "b.jpg", "c.jfif", "c.JPE", "c.jpeg", "d.bmp", "f.jpg",
             "img2.jpg", "img10.jpg" })
        expected << path(QString::fromLatin1(n));
    EXPECT_EQ(fileNames(*form), expected);
    EXPECT_EQ(form->FCurrent, 2);
    EXPECT_EQ(form->FCacheStart, 2);
    EXPECT_EQ(form->FCacheEnd, 2);
    EXPECT_EQ(cached(), cachedOnly(10, { 2 }));
    // Only b.jpg was written as 6 x 5, the other pictures being 4 x 4, so these numbers show that
    // the chosen file was the one decoded.
    EXPECT_EQ(form->FEntries[2]->Width, 6);
    EXPECT_EQ(form->FEntries[2]->Height, 5);
    EXPECT_EQ(form->FEntries[2]->FileSize, qint32(QFileInfo(path(QStringLiteral("b.jpg"))).size()));
    EXPECT_TRUE(form->Pop_SlideShow->isEnabled());
    EXPECT_EQ(form->FLastNavTick, lastNav) << "opening does not restart the quiet time";
    EXPECT_TRUE(form->ApplicationEvents1->armed());
    EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join(QLatin1Char('\n')).toStdString();
}

TEST_F(CacheTest, EntriesCarryTheFilesTimeAndTheLow32BitsOfItsSize)
{
    writeBmp(path(QStringLiteral("a.bmp")), 2, 2);
    // The two empty files are never decoded here; they need only a listed extension and a size. In
    // name order they become entries 1 and 2.
    writeFile(QStringLiteral("big.bmp"), QByteArray());
    writeFile(QStringLiteral("huge.bmp"), QByteArray());
    {
        QFile big(path(QStringLiteral("big.bmp")));
        ASSERT_TRUE(big.resize((qint64(1) << 32) + 5)); // sparse
        QFile huge(path(QStringLiteral("huge.bmp")));
        ASSERT_TRUE(huge.resize(qint64(3) << 30));
    }
    const QDateTime stamp(QDate(2021, 3, 4), QTime(5, 6, 7));
    {
        QFile a(path(QStringLiteral("a.bmp")));
        ASSERT_TRUE(a.open(QIODevice::ReadWrite));
        ASSERT_TRUE(a.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    open(QStringLiteral("a.bmp"));
    ASSERT_EQ(count(), 3);
    // The value counts days from 30 December 1899, with the time of day as a fraction. The stamp's
    // 7 seconds are expected as 6, an even second: 18,366 / 86,400 of a day.
    EXPECT_DOUBLE_EQ(form->FEntries[0]->FileTime,
        double(QDate(1899, 12, 30).daysTo(stamp.date())) + (5 * 3600 + 6 * 60 + 6) / 86400.0);
    // 2^32 + 5 keeps 5 in its low 32 bits. 3 * 2^30 has bit 31 set, so as a signed number it reads
    // 3 * 2^30 - 2^32 = -2^30.
    EXPECT_EQ(form->FEntries[1]->FileSize, 5);
    EXPECT_EQ(form->FEntries[2]->FileSize, -(qint32(1) << 30));
}

TEST_F(CacheTest, OpeningAgainFreesEveryBitmapAndDecodesTheChosenFileAgain)
{
    makeBmps(4);
    open(QStringLiteral("1.bmp"));
    // Marks every entry as cached, including 3.bmp, so the second opening has something to free in
    // each place.
    setCached({ true, true, true, true });
    open(QStringLiteral("3.bmp"));
    EXPECT_EQ(cached(), cachedOnly(4, { 3 }));
    EXPECT_EQ(form->FCurrent, 3);
    EXPECT_EQ(form->FEntries[3]->Width, 4);
}

TEST_F(CacheTest, AChosenPathMatchingNoEntryGivesOneErrorAndKeepsEveryIndexInTheList)
{
    makeBmps(3);
    writeFile(QStringLiteral("x.txt"), "text");
    struct Row {
        const char* what;
        QString chosen;
        int entries;
    };
    // Names match by exact spelling, so 0.BMP does not find 0.bmp. The first three rows still list
    // the three BMPs; only the missing folder gives an empty list.
    const std::vector<Row> rows = {
        { "a name that does not exist", path(QStringLiteral("nothere.jpg")), 3 },
        { "another spelling of a listed name", path(QStringLiteral("0.BMP")), 3 },
        { "a file that is not an image", path(QStringLiteral("x.txt")), 3 },
        { "a missing folder", ts.dir.path() + QStringLiteral("/gone/a.jpg"), 0 },
    };
    makeForm();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        errors.messages.clear();
        form->OpenDialog1->FileName = r.chosen;
        guarded([&] { form->LoadFolder(); });
        ASSERT_EQ(errors.messages.size(), 1);
        EXPECT_TRUE(errors.messages[0].contains(r.chosen)) << errors.messages[0].toStdString();
        EXPECT_EQ(count(), r.entries) << "the new listing is kept";
        EXPECT_FALSE(form->Pop_SlideShow->isEnabled());
        EXPECT_EQ(form->FCurrent, 0);
        EXPECT_EQ(form->FCacheStart, 0);
        EXPECT_EQ(form->FCacheEnd, 0);
        EXPECT_EQ(form->OpenDialog1->FileName, r.chosen);

        // Every reader stays inside the list: idle passes, both steps.
        quietTimeOver();
        // With entries present the pass returns false even though no load starts; with an empty
        // list it returns true.
        EXPECT_EQ(idlePass(), r.entries == 0);
        EXPECT_FALSE(form->FLoading.load()) << "nothing is read ahead of an entry not shown";
        if (r.entries > 0) {
            EXPECT_TRUE(forward());
            EXPECT_EQ(form->FCurrent, 1);
            EXPECT_EQ(form->FEntries[1]->Width, 2);
            EXPECT_TRUE(backward());
            EXPECT_EQ(form->FCurrent, 0);
            // The failed opening decoded nothing, so it is the step back that gives entry 0 its
            // bitmap.
            EXPECT_NE(form->FEntries[0]->Bitmap, nullptr);
        }
        // Still the one message from the opening: neither the idle pass nor the steps added
        // another.
        EXPECT_EQ(errors.messages.size(), 1);
    }
}

TEST_F(CacheTest, ADropOpensItsLastFileWhenThatIsAnImage)
{
    makeBmps(3);
    makeForm();
    form->WMDropFiles(
        { path(QStringLiteral("0.bmp")), path(QStringLiteral("1.bmp")), path(QStringLiteral("2.bmp")) });
    EXPECT_EQ(form->OpenDialog1->FileName, path(QStringLiteral("2.bmp")));
    EXPECT_EQ(form->FCurrent, 2);
    ASSERT_EQ(count(), 3);

    writeFile(QStringLiteral("z.png"), "png");
    // The last path decides alone. The valid 0.bmp before z.png is not used as a fallback,
    // otherwise FCurrent would become 0.
    form->WMDropFiles({ path(QStringLiteral("0.bmp")), path(QStringLiteral("z.png")) });
    form->WMDropFiles({});
    EXPECT_EQ(form->OpenDialog1->FileName, path(QStringLiteral("2.bmp"))) << "ignored drops change nothing";
    EXPECT_EQ(form->FCurrent, 2);
    EXPECT_TRUE(errors.messages.isEmpty());
}

TEST_F(CacheTest, DragAndDropTakesLocalFilesOnlyWithPercentEncodingUndone)
{
    const QString name = QStringLiteral("写真 100%#1.bmp");
    writeBmp(path(name), 3, 2);
    makeForm();

    struct Row {
        const char* what;
        QList<QUrl> urls;
        bool accepted;
    };
    const QUrl local = QUrl::fromLocalFile(path(name));
    ASSERT_TRUE(local.toEncoded().contains("%25")) << "the name travels percent-encoded";
    // The refused rows come first because they expect an empty list; after the accepted row the
    // form keeps its one entry, which the checks behind the loop read.
    const std::vector<Row> rows = {
        { "web address only", { QUrl(QStringLiteral("https://example.com/a.jpg")) }, false },
        { "no addresses", {}, false },
        { "a local file after a web address", { QUrl(QStringLiteral("https://example.com/a.jpg")), local },
            true },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        QMimeData mime;
        if (!r.urls.isEmpty())
            mime.setUrls(r.urls);
        else
            mime.setText(QStringLiteral("just text"));
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form.get(), &enter);
        EXPECT_EQ(enter.isAccepted(), r.accepted);

        // The drop is sent even when the enter event was refused, so the drop handler has to turn
        // away the wrong data by itself.
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form.get(), &drop);
        // Runs whatever the drop may have queued before the entries are counted.
        QCoreApplication::processEvents();
        EXPECT_EQ(count(), r.accepted ? 1 : 0);
    }
    EXPECT_EQ(form->OpenDialog1->FileName, path(name));
    EXPECT_EQ(form->FCurrent, 0);
    EXPECT_EQ(form->FEntries[0]->Width, 3);
}

TEST_F(CacheTest, AHandOffOpensItsPathAndIgnoresOtherKinds)
{
    makeBmps(2);
    makeForm();
    const QByteArray chosen = QFile::encodeName(path(QStringLiteral("1.bmp")));

    // The text ends at the first zero byte, and never reaches past cbData.
    QByteArray withZero = chosen + QByteArray("\0garbage", 8);
    // The declared size covers the garbage too, so only the zero byte can end the path.
    COPYDATASTRUCT data = handOff(998877, withZero, quint32(withZero.size()));
    form->WMCopyData(&data);
    EXPECT_EQ(form->OpenDialog1->FileName, path(QStringLiteral("1.bmp")));
    EXPECT_EQ(form->FCurrent, 1);
    EXPECT_EQ(count(), 2);

    QByteArray unterminated = QFile::encodeName(path(QStringLiteral("0.bmp"))) + "XYZ";
    // Leaves XYZ outside the declared size with no zero byte before it. Reading on to the buffer's
    // end would give 0.bmpXYZ.
    data = handOff(998877, unterminated, quint32(unterminated.size() - 3));
    form->WMCopyData(&data);
    EXPECT_EQ(form->OpenDialog1->FileName, path(QStringLiteral("0.bmp")));
    EXPECT_EQ(form->FCurrent, 0);

    // Another kind, or no record at all: nothing changes.
    data = handOff(998878, chosen, quint32(chosen.size()));
    // This record names 1.bmp, so acting on it would move FCurrent from 0 to 1.
    form->WMCopyData(&data);
    form->WMCopyData(nullptr);
    EXPECT_EQ(form->OpenDialog1->FileName, path(QStringLiteral("0.bmp")));
    EXPECT_EQ(form->FCurrent, 0);

    // An empty text empties the chosen path and opens nothing.
    const QByteArray empty("\0", 1);
    data = handOff(998877, empty, 1);
    form->WMCopyData(&data);
    EXPECT_TRUE(form->OpenDialog1->FileName.isEmpty());
    data = handOff(998877, QByteArray(), 0);
    // Set by hand because constData() of an empty QByteArray still returns a valid pointer.
    data.lpData = nullptr;
    form->WMCopyData(&data);
    EXPECT_TRUE(form->OpenDialog1->FileName.isEmpty());
    EXPECT_EQ(count(), 2) << "the listing stays as it was";
    EXPECT_EQ(form->FCurrent, 0);
    EXPECT_TRUE(errors.messages.isEmpty());
}

TEST_F(CacheTest, ANameThatIsNotUtf8OpensByEveryRouteAndShowsItsPicture)
{
    // "写真.jpg" in Shift_JIS, as an archive made on another system unpacks it.
    const QByteArray name("\x8e\xca\x90\x5e.jpg");
    // The clean-up below keeps a pointer into this array, so it must not be modified; being
    // declared first, it is destroyed after the clean-up has run.
    const QByteArray bytes = fileNameToBytes(folder) + '/' + name;
    writeJpeg(path(QStringLiteral("plain.jpg")), 40, 30);
    // The picture is written under a plain name and then renamed with raw bytes, so the file
    // system gets exactly this name.
    ASSERT_EQ(::rename(fileNameToBytes(path(QStringLiteral("plain.jpg"))).constData(), bytes.constData()), 0);
    writeBmp(path(QStringLiteral("a.bmp")), 5, 3);
    const QString chosen = fileNameFromBytes(bytes);
    // The temporary folder's own clean-up goes by QString names and would leave this one.
    const std::unique_ptr<const char, int (*)(const char*)> removeAtEnd(bytes.constData(), ::unlink);
    ErrorRecorder errors;

    // A failed ASSERT leaves only this lambda, so the test goes on to the next route. The size 40
    // x 30 tells the picture from the 5 x 3 a.bmp, which sorts first as entry 0.
    const auto showsIt = [&](const char* route) {
        ASSERT_EQ(count(), 2) << route << errors.messages.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(fileNameToBytes(form->FEntries[1]->FileName), bytes) << route;
        EXPECT_EQ(form->FCurrent, 1) << route;
        EXPECT_EQ(form->Image1->Picture().size(), QSize(40, 30)) << route;
        // Read as UTF-8, 8E is invalid and becomes U+FFFD, CA 90 forms U+0290, and 5E is the
        // caret.
        EXPECT_TRUE(form->windowTitle().endsWith(QStringLiteral("/\uFFFD\u0290^.jpg"))) << route;
    };

    // The command line, as the entry point passes it on.
    form = CreateForm(ts.with({ chosen }));
    showsIt("command line");

    // The hand-off carries the bytes.
    open(QStringLiteral("a.bmp"));
    // Back on entry 0, so the next check cannot pass on what the previous route left showing.
    ASSERT_EQ(form->FCurrent, 0);
    const QByteArray request = bytes + '\0';
    const COPYDATASTRUCT data = handOff(998877, request, quint32(request.size()));
    form->WMCopyData(&data);
    showsIt("hand-off");

    // A drop: a file manager sends the bytes percent-encoded.
    open(QStringLiteral("a.bmp"));
    QMimeData mime;
    // Sets the raw list instead of using setUrls, so the name's bytes never pass through a
    // QString: 8E travels as %8E, while the slashes stay as they are.
    mime.setData(QStringLiteral("text/uri-list"), "file://" + bytes.toPercentEncoding("/") + "\r\n");
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.get(), &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.get(), &drop);
    QCoreApplication::processEvents();
    showsIt("drop");

    // A step onto it.
    open(QStringLiteral("a.bmp"));
    bool handled = false;
    form->ScrollBox1MouseWheelDown(form.get(), Qt::NoModifier, QPoint(), handled);
    showsIt("step");
    EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join(QLatin1Char('\n')).toStdString();
}
