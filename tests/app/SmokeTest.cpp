#include "TestSupport.h"
#include "platform/Fonts.h"
#include "platform/SystemMetrics.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QMenuBar>
#include <algorithm>
#include <gtest/gtest.h>

TEST(MainFormSmoke, BuildsWithTheDesignedTitle)
{
    TestServices ts;
    auto form = CreateForm(ts.services);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Vtro"));
    EXPECT_EQ(MainForm, form.get());
}

TEST(MainFormSmoke, TheWindowHasTheProgramIconOnceTheEventLoopRan)
{
    TestServices ts;
    auto form = CreateForm(ts.services);
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->windowIcon().isNull());
}

// The window's font names an installed family, so its first layout finds the font at once.
TEST(MainFormSmoke, TheWindowFontNamesAnInstalledFamily)
{
    TestServices ts;
    auto form = CreateForm(ts.services);
    const QStringList installed = QFontDatabase::families();
    const QStringList japanese = japaneseFontFamilies();
    if (std::none_of(
            japanese.begin(), japanese.end(), [&](const QString& f) { return installed.contains(f); }))
        GTEST_SKIP() << "no Japanese font installed";
    EXPECT_TRUE(installed.contains(form->font().family())) << form->font().family().toStdString();
    EXPECT_EQ(form->font().pixelSize(), 12);
}

// The menu bar metric that sizes the window measures the window's own bar, in its font.
TEST(MainFormSmoke, TheMenuBarMetricIsTheHeightOfTheWindowsBar)
{
    installMenuBarFont();
    TestServices ts;
    auto form = CreateForm(ts.services);
    QtSystemMetrics metrics;
    EXPECT_EQ(metrics.menuHeight(), form->menuBar()->sizeHint().height());
}
