// The view tools' menu items, in the pop-up menu and the View menu after the designed items:
// each shows its key and does what its key does, on real files with a trash of the test's own.

#include "ViewFixture.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// What the view shows and holds after a tool: the picture drawn, the ring, the clipboard.
struct Look {
    QRect drawn;
    QSize picture;
    QStringList names;
    QString shown;
    QList<QUrl> copied;
    bool operator==(const Look&) const = default;
};

class ViewToolItems : public ViewForm {
protected:
    void SetUp() override
    {
        dataHome = std::make_unique<ScopedEnv>(
            "XDG_DATA_HOME", QFile::encodeName(tmp.filePath(QStringLiteral("data"))));
        ASSERT_TRUE(QDir().mkpath(tmp.filePath(QStringLiteral("pics"))));
        ViewForm::SetUp();
    }

    void TearDown() override
    {
        ViewForm::TearDown();
        dataHome.reset();
    }

    // A fresh window over three files, a wide picture each, showing the second.
    void freshWindow()
    {
        ViewForm::SetUp();
        listPictures({ { 160, 90 }, { 160, 90 }, { 160, 90 } }, 1);
        for (int i = 0; i < 3; ++i) {
            const QString path = tmp.filePath(QStringLiteral("pics/%1.jpg").arg(i));
            writeJpeg(path, 160, 90);
            form->FEntries[size_t(i)]->FileName = path;
        }
        form->ShowCurrent();
        QGuiApplication::clipboard()->clear();
        QApplication::processEvents();
    }

    void key(int code)
    {
        QKeyEvent down(QEvent::KeyPress, code, Qt::NoModifier);
        deliver(form->ScrollBox1, &down);
        QKeyEvent up(QEvent::KeyRelease, code, Qt::NoModifier);
        deliver(form->ScrollBox1, &up);
        QApplication::processEvents();
    }

    Look look() const
    {
        Look l { form->Image1->drawnDeviceRect(), form->Image1->Picture().size(), {}, {}, {} };
        for (const auto& entry : form->FEntries)
            l.names << QFileInfo(entry->FileName).fileName();
        if (form->FCurrent >= 0 && form->FCurrent < qint32(form->FEntries.size()))
            l.shown = QFileInfo(form->FEntries[size_t(form->FCurrent)]->FileName).fileName();
        if (const QMimeData* mime = QGuiApplication::clipboard()->mimeData())
            l.copied = mime->urls();
        return l;
    }

    QTemporaryDir tmp;
    std::unique_ptr<ScopedEnv> dataHome;
};

TEST_F(ViewToolItems, EachItemOfBothMenusShowsItsKeyAndDoesWhatTheKeyDoes)
{
    struct Tool {
        QAction* TMainForm::*popup;
        QAction* TMainForm::*menuBar;
        int key;
        const char* keyText;
        int before; // a key pressed first, so that the tool has something to act on; 0: none
    };
    const Tool tools[] = {
        { &TMainForm::Pop_ZoomIn, &TMainForm::Menu_ZoomIn, Qt::Key_Plus, "+", 0 },
        { &TMainForm::Pop_ZoomOut, &TMainForm::Menu_ZoomOut, Qt::Key_Minus, "-", 0 },
        { &TMainForm::Pop_EndZoom, &TMainForm::Menu_EndZoom, Qt::Key_0, "0", Qt::Key_Plus },
        { &TMainForm::Pop_TurnRight, &TMainForm::Menu_TurnRight, Qt::Key_R, "R", 0 },
        { &TMainForm::Pop_TurnLeft, &TMainForm::Menu_TurnLeft, Qt::Key_L, "L", 0 },
        { &TMainForm::Pop_Trash, &TMainForm::Menu_Trash, Qt::Key_Delete, "Delete", 0 },
        { &TMainForm::Pop_PutBack, &TMainForm::Menu_PutBack, Qt::Key_U, "U", Qt::Key_Delete },
        { &TMainForm::Pop_Copy, &TMainForm::Menu_Copy, Qt::Key_C, "C", 0 },
    };
    for (const Tool& tool : tools) {
        SCOPED_TRACE(tool.keyText);
        freshWindow();
        if (tool.before)
            key(tool.before);
        const Look unchanged = look();
        key(tool.key);
        const Look byKey = look();
        EXPECT_NE(byKey, unchanged) << "the key acts";

        for (QAction* TMainForm::*item : { tool.popup, tool.menuBar }) {
            freshWindow();
            QAction* action = form.get()->*item;
            ASSERT_NE(action, nullptr);
            EXPECT_TRUE(action->text().endsWith(QLatin1Char('\t') + QString::fromLatin1(tool.keyText)))
                << action->text().toStdString();
            // An item, not a second way for the key: the key acts through the input table only.
            EXPECT_TRUE(action->shortcut().isEmpty());
            if (tool.before)
                key(tool.before);
            action->trigger();
            QApplication::processEvents();
            EXPECT_EQ(look(), byKey) << action->objectName().toStdString();
        }
    }
    EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join(u'\n').toStdString();
}

TEST_F(ViewToolItems, TheToolsFollowTheDesignedItemsOfBothMenus)
{
    struct Menu {
        QMenu* menu;
        QAction* lastDesigned;
        QAction* firstTool;
    };
    const Menu menus[] = {
        { form->PopupMenu1, form->Pop_Help, form->Pop_ZoomIn },
        { form->Menu_View, form->Menu_FullScreen, form->Menu_ZoomIn },
    };
    for (const Menu& m : menus) {
        const QList<QAction*> items = m.menu->actions();
        const qsizetype last = items.indexOf(m.lastDesigned);
        ASSERT_GE(last, 0);
        ASSERT_LT(last + 2, items.size());
        EXPECT_TRUE(items[last + 1]->isSeparator());
        EXPECT_EQ(items[last + 2], m.firstTool);
        EXPECT_EQ(items.size() - last - 2, 8) << "the eight tools close the menu";
    }
}

} // namespace
