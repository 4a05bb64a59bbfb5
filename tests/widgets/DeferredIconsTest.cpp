// The style whose menu bar arrows are read when first drawn: the arrows it hands out paint
// exactly as the underlying style's own, at every scale, and a narrow window's menu bar shows
// its extension button with them.

#include "widgets/DeferredIcons.h"

#include <QApplication>
#include <QMenuBar>
#include <QStyleFactory>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

TEST(DeferredIconStyle, TheArrowsAreTheUnderlyingStylesOwnAndOtherIconsPassThrough)
{
    const QString key = QStringLiteral("Fusion");
    DeferredIconStyle deferred(key);
    const std::unique_ptr<QStyle> plain(QStyleFactory::create(key));
    ASSERT_TRUE(plain);
    const struct {
        QStyle::StandardPixmap which;
        int size;
        qreal scale;
    } cases[] = {
        { QStyle::SP_ToolBarHorizontalExtensionButton, 16, 1.0 },
        { QStyle::SP_ToolBarHorizontalExtensionButton, 16, 2.0 },
        { QStyle::SP_ToolBarHorizontalExtensionButton, 32, 1.5 },
        { QStyle::SP_ToolBarVerticalExtensionButton, 16, 1.0 },
        { QStyle::SP_ToolBarVerticalExtensionButton, 16, 2.0 },
        { QStyle::SP_DirIcon, 16, 1.0 },
        { QStyle::SP_MessageBoxWarning, 32, 2.0 },
    };
    for (const auto& c : cases) {
        const QIcon icon = deferred.standardIcon(c.which);
        const QIcon own = plain->standardIcon(c.which);
        ASSERT_FALSE(own.isNull()) << c.which;
        EXPECT_FALSE(icon.isNull()) << c.which;
        const QImage got = icon.pixmap(QSize(c.size, c.size), c.scale).toImage();
        const QImage want = own.pixmap(QSize(c.size, c.size), c.scale).toImage();
        EXPECT_FALSE(want.isNull()) << c.which;
        EXPECT_EQ(got, want) << "icon " << c.which << " at " << c.size << " px, scale " << c.scale;
        EXPECT_EQ(icon.actualSize(QSize(c.size, c.size)), own.actualSize(QSize(c.size, c.size))) << c.which;
        // A copy made before the first paint is the same icon.
        const QIcon copy = deferred.standardIcon(c.which);
        EXPECT_EQ(QIcon(copy).pixmap(QSize(c.size, c.size), c.scale).toImage(), want) << c.which;
    }
}

TEST(DeferredIconStyle, ANarrowMenuBarShowsItsExtensionButtonWithTheArrow)
{
    // As the program does, before any widget is made (each test runs in a process of its own).
    const QString key = QApplication::style()->name();
    installDeferredIconStyle();
    QWidget window;
    QMenuBar bar(&window);
    for (int i = 0; i < 12; ++i)
        bar.addMenu(QStringLiteral("メニュー%1").arg(i));
    window.resize(160, 120);
    bar.setGeometry(0, 0, 160, bar.sizeHint().height());
    window.show();
    QToolButton* extension = nullptr;
    for (QToolButton* button : bar.findChildren<QToolButton*>())
        if (button->isVisible())
            extension = button;
    ASSERT_NE(extension, nullptr) << "no extension button in a menu bar too narrow for its menus";
    const std::unique_ptr<QStyle> plain(QStyleFactory::create(key));
    ASSERT_TRUE(plain);
    const QImage want
        = plain->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton).pixmap(QSize(16, 16)).toImage();
    ASSERT_FALSE(want.isNull());
    EXPECT_EQ(extension->icon().pixmap(QSize(16, 16)).toImage(), want);
}
