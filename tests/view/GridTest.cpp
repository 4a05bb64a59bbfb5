// The thumbnail grid in the window: G in and out, its keys in place of the picture's, and the
// step onto the chosen entry, on the offscreen platform with a thumbnail cache of the test's own.

#include "ViewFixture.h"

#include "widgets/ThumbnailGrid.h"

#include <QDir>
#include <QKeyEvent>
#include <QTemporaryDir>

namespace {

class GridTest : public ViewForm {
protected:
    QTemporaryDir tmp;
    ScopedEnv cacheHome { "XDG_CACHE_HOME", QFile::encodeName(tmp.filePath(QStringLiteral("cache"))) };

    // Count real pictures, 0.jpg ..., listed with only `cached` decoded (the run around current).
    void listFiles(int count, int current, const std::vector<int>& cached)
    {
        listPictures(count, current);
        for (int i = 0; i < count; ++i) {
            const QString path = tmp.filePath(QStringLiteral("%1.jpg").arg(i));
            writeJpeg(path, 64, 48);
            ImageEntry& entry = *form->FEntries[size_t(i)];
            entry.FileName = path;
            if (std::find(cached.begin(), cached.end(), i) == cached.end())
                entry.Bitmap.reset();
        }
        form->FCacheStart = cached.front();
        form->FCacheEnd = cached.back();
    }

    // A key pressed and released where the window system sends it: the focused control.
    void key(int code)
    {
        QWidget* focus = QApplication::focusWidget();
        QWidget* target = focus && focus->window() == form.get() ? focus : form.get();
        QKeyEvent down(QEvent::KeyPress, code, Qt::NoModifier);
        deliver(target, &down);
        QKeyEvent up(QEvent::KeyRelease, code, Qt::NoModifier);
        deliver(target, &up);
    }

    std::vector<int> cachedEntries() const
    {
        std::vector<int> found;
        for (int i = 0; i < int(form->FEntries.size()); ++i)
            if (form->isCached(i))
                found.push_back(i);
        return found;
    }
};

TEST_F(GridTest, KeysPickAnEntryInTheGridAndTheWayBackStepsOntoIt)
{
    listFiles(30, 4, { 3, 4, 5 });
    key(Qt::Key_G);
    ASSERT_TRUE(form->gridShown());
    EXPECT_FALSE(form->ScrollBox1->isVisible());
    EXPECT_EQ(form->Grid1->selected(), 4);
    const int columns = form->Grid1->geometryNow().columns;

    // The picture's keys act on the grid: no step, no zoom, no close.
    key(Qt::Key_Right);
    key(Qt::Key_Down);
    key(Qt::Key_Plus);
    EXPECT_EQ(form->FCurrent, 4);
    EXPECT_EQ(form->Grid1->selected(), 5 + columns);
    EXPECT_GT(form->Grid1->cellSize(), 160);
    key(Qt::Key_Escape);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->gridShown());
    EXPECT_TRUE(form->ScrollBox1->isVisible());
    EXPECT_EQ(form->FCurrent, 5 + columns);
    EXPECT_TRUE(form->isCached(5 + columns));
    EXPECT_TRUE(form->windowTitle().contains(QStringLiteral("%1.jpg").arg(5 + columns)));

    // Back in the picture, the keys are the picture's again; the grid opens on the new entry.
    key(Qt::Key_Right);
    EXPECT_EQ(form->FCurrent, 6 + columns);
    for (const int back : { Qt::Key_G, Qt::Key_Return, Qt::Key_Enter }) {
        key(Qt::Key_G);
        ASSERT_TRUE(form->gridShown());
        EXPECT_EQ(form->Grid1->selected(), form->FCurrent);
        key(Qt::Key_Home);
        key(back);
        EXPECT_FALSE(form->gridShown()) << back;
        EXPECT_EQ(form->FCurrent, 0) << back;
    }
    EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join('\n').toStdString();
}

TEST_F(GridTest, StepKeepsTheCachedRunAroundTheShownEntry)
{
    const struct {
        const char* what;
        int to;
        std::vector<int> cached; // afterwards
        int start, end;
    } cases[] = {
        { "inside the run", 4, { 3, 4, 5 }, 3, 5 },
        { "just past its end", 6, { 3, 4, 5, 6 }, 3, 6 },
        { "just before its start", 2, { 2, 3, 4, 5 }, 2, 5 },
        { "far from it", 15, { 15 }, 15, 15 },
    };
    for (const auto& c : cases) {
        listFiles(20, 5, { 3, 4, 5 });
        form->StepTo(c.to);
        EXPECT_EQ(form->FCurrent, c.to) << c.what;
        EXPECT_EQ(cachedEntries(), c.cached) << c.what;
        EXPECT_EQ(form->FCacheStart, c.start) << c.what;
        EXPECT_EQ(form->FCacheEnd, c.end) << c.what;
    }
    // The run wraps past the last entry: the first one is beside it.
    listFiles(10, 9, { 8, 9 });
    form->StepTo(0);
    EXPECT_EQ(cachedEntries(), (std::vector<int> { 0, 8, 9 }));
    EXPECT_EQ(form->FCacheStart, 8);
    EXPECT_EQ(form->FCacheEnd, 0);
    EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join('\n').toStdString();
}

TEST_F(GridTest, DeleteAndUInTheGridTrashAndPutBackTheSelectedEntry)
{
    ScopedEnv dataHome { "XDG_DATA_HOME", QFile::encodeName(tmp.filePath(QStringLiteral("data"))) };
    listFiles(6, 0, { 0 });
    key(Qt::Key_G);
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    const QString chosen = form->FEntries[2]->FileName;
    key(Qt::Key_Delete);
    EXPECT_TRUE(form->gridShown());
    EXPECT_FALSE(QFile::exists(chosen));
    EXPECT_EQ(form->FEntries.size(), 5u);
    EXPECT_EQ(form->Grid1->count(), 5);
    EXPECT_EQ(form->Grid1->selected(), 2);
    key(Qt::Key_U);
    EXPECT_TRUE(QFile::exists(chosen));
    EXPECT_EQ(form->Grid1->count(), 6);
    EXPECT_EQ(form->FEntries[size_t(form->Grid1->selected())]->FileName, chosen);
    EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join('\n').toStdString();
}

} // namespace
