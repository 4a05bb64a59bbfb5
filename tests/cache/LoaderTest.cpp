/*
 * Checks how a loader thread and the user-interface thread work together. An idle pass starts a
 * loader for an entry to be read ahead; the calls it synchronizes run only when the user-interface
 * thread serves them, through CheckSynchronize or inside one of the form's own waits. FLoading
 * tells whether a loader is still at work, and a QPointer to its thread object shows when that
 * object is gone. The later cases put a large picture on the loader and then open another folder
 * or destroy the form.
 */
#include "CacheFixture.h"

#include "cache/TLoadJpegThreadUnit.h"
#include "platform/Synchronize.h"

#include <QCoreApplication>

#include <atomic>
#include <thread>

TEST(Synchronize, RunsTheCallOnTheUserInterfaceThreadAndRaisesItsErrorOnTheCaller)
{
    QThread* ranOn = nullptr;
    QString raised;
    // Only this flag is read while the thread runs, so only it is atomic; raised is written on the
    // loader and read after the join.
    std::atomic<bool> finished { false };
    WakeSignal wake;
    std::thread loader([&] {
        try {
            Synchronize(
                [&] {
                    ranOn = QThread::currentThread();
                    throw Exception(QStringLiteral("読めません"));
                },
                &wake);
        } catch (const Exception& e) {
            raised = e.Message();
        }
        finished = true;
    });
    int served = 0;
    // Joining at once would hang: the loader waits for its call to be run here, and this thread
    // would wait for the loader. The limited wait matters too, since setting finished does not
    // signal wake.
    while (!finished) {
        served += CheckSynchronize();
        wake.waitFor(50);
    }
    loader.join();
    // The call counts as served although it threw; the exception went to the caller.
    EXPECT_EQ(served, 1);
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
    EXPECT_EQ(raised, QStringLiteral("読めません"));

    // On the user-interface thread itself the call runs at once; elsewhere nothing is served.
    bool direct = false;
    Synchronize([&] { direct = true; }, nullptr);
    EXPECT_TRUE(direct);
    int servedElsewhere = -1;
    std::thread([&] { servedElsewhere = CheckSynchronize(); }).join();
    EXPECT_EQ(servedElsewhere, 0);
}

TEST_F(CacheTest, TheLoaderRunsAtIdlePriorityAndFreesItself)
{
    makeBmps(2);
    open(QStringLiteral("0.bmp"));
    quietTimeOver();
    idlePass();
    ASSERT_EQ(form->m_loaders.size(), 1u);
    // A QPointer turns null when its object is destroyed, so the loader's deletion can be seen
    // without touching freed memory.
    const QPointer<QThread> loader = form->m_loaders.back();
    // A BMP read ahead waits in its synchronized step until this thread serves it.
    ASSERT_TRUE(loader->isRunning());
    EXPECT_EQ(loader->priority(), QThread::IdlePriority);

    while (form->FLoading.load()) {
        CheckSynchronize();
        form->m_loaderSignal->waitFor(50);
    }
    EXPECT_EQ(form->FEntries[1]->Width, 2);
    loader->wait(); // safe now: it has cleared FLoading and calls nothing more
    QCoreApplication::sendPostedEvents();
    // Outside an event loop Qt holds deferred deletions back unless their event type is named,
    // hence this second call after the general one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(loader.isNull());
}

TEST_F(CacheTest, ReadAheadThroughThePlugin)
{
    ts.services.pluginDirs = QStringList { QStringLiteral(VANTIRO_PLUGIN_DIR) };
    writeJpeg(path(QStringLiteral("0.jpg")), 8, 6);
    writeJpeg(path(QStringLiteral("1.jpg")), 20, 10);
    writeJpeg(path(QStringLiteral("2.jpg")), 12, 7, true);
    writeFile(QStringLiteral("3.jpg"), "refused by the plug-in");
    open(QStringLiteral("0.jpg"));
    ASSERT_EQ(count(), 4);
    quietTimeOver();
    struct Row {
        int index;
        int width;
        int height;
        int depth; // 0: the plug-in refused, the bitmap stays empty
    };
    // Each idle pass takes the next entry, 1, 2, then 3, and the wait after it lets that loader
    // finish before the next pass.
    for (const Row& r : { Row { 1, 20, 10, 24 }, Row { 2, 12, 7, 32 }, Row { 3, 0, 0, 0 } }) {
        SCOPED_TRACE(r.index);
        idlePass();
        ASSERT_EQ(form->FLoadingIndex, r.index);
        form->WaitForLoader();
        const ImageEntry& e = *form->FEntries[size_t(r.index)];
        // A refused file gets a bitmap object too, only an empty one, and the refusal of a
        // read-ahead reports no error.
        ASSERT_NE(e.Bitmap, nullptr);
        EXPECT_EQ(e.Width, r.width);
        EXPECT_EQ(e.Height, r.height);
        if (r.depth) {
            EXPECT_EQ(e.Bitmap->depth(), r.depth);
            EXPECT_EQ(e.Bitmap->size(), QSize(r.width, r.height));
        } else {
            EXPECT_TRUE(e.Bitmap->isNull());
        }
    }
    EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join(QLatin1Char('\n')).toStdString();
}

// Opening another folder, or closing the window, while a loader decodes a big picture: the
// opening and the teardown wait for it, serving its synchronous calls, and free it.
class BigPictureTest : public CacheTest, public ::testing::WithParamInterface<const char*> {
public:
    void SetUp() override
    {
        CacheTest::SetUp();
        const QString way = QString::fromLatin1(GetParam());
        if (way == QLatin1String("plugin"))
            ts.services.pluginDirs = QStringList { QStringLiteral(VANTIRO_PLUGIN_DIR) };
        // "jpeg" and "plugin" share the same kind of files and differ only in the plug-in folder.
        // The small picture sorts first, so the big one is entry 1, the next to be read ahead.
        const QString ext = way == QLatin1String("bmp") ? QStringLiteral("bmp") : QStringLiteral("jpg");
        small = QStringLiteral("a.") + ext;
        if (ext == QLatin1String("bmp")) {
            writeBmp(path(small), 4, 4);
            writeBmp(path(QStringLiteral("b.bmp")), 3000, 2000);
        } else {
            writeJpeg(path(small), 4, 4);
            writeJpeg(path(QStringLiteral("b.jpg")), 3000, 2000);
        }
        other = ts.dir.path() + QStringLiteral("/other");
        QDir().mkpath(other);
        writeBmp(other + QStringLiteral("/c.bmp"), 5, 5);
    }

    // Starts the loader on the big picture; returns its thread object.
    QPointer<QThread> startBigDecode()
    {
        open(small);
        quietTimeOver();
        idlePass();
        // These are EXPECTs because a fatal assertion cannot be used in a function that returns a
        // value; callers assert on the returned pointer instead.
        EXPECT_EQ(form->FLoadingIndex, 1);
        EXPECT_TRUE(form->FLoading.load());
        return form->m_loaders.empty() ? QPointer<QThread>() : form->m_loaders.back();
    }

    QString small;
    QString other;
};

TEST_P(BigPictureTest, OpeningAnotherFolderWaitsForTheLoader)
{
    const QPointer<QThread> loader = startBigDecode();
    ASSERT_FALSE(loader.isNull());
    form->OpenDialog1->FileName = other + QStringLiteral("/c.bmp");
    guarded([&] { form->LoadFolder(); });
    // No events are pumped here after LoadFolder returns, so the loader's object must have been
    // deleted within that call.
    EXPECT_TRUE(loader.isNull()) << "the loader's object is freed";
    EXPECT_FALSE(form->FLoading.load());
    ASSERT_EQ(count(), 1);
    EXPECT_EQ(form->FEntries[0]->Width, 5);
    EXPECT_TRUE(errors.messages.isEmpty());
}

TEST_P(BigPictureTest, ClosingTheWindowWaitsForTheLoader)
{
    const QPointer<QThread> loader = startBigDecode();
    ASSERT_FALSE(loader.isNull());
    // In the "bmp" case the loading is itself a synchronized step, so a teardown that waited
    // without serving calls would never end.
    form.reset();
    EXPECT_TRUE(loader.isNull());
    EXPECT_EQ(MainForm, nullptr);
    EXPECT_TRUE(errors.messages.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(EachWay, BigPictureTest, ::testing::Values("jpeg", "bmp", "plugin"));
