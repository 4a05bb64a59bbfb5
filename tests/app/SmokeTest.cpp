#include "app/MainUnit.h"

#include "TestSupport.h"
#include "platform/Fonts.h"
#include "platform/SystemMetrics.h"
#include "view/StatusPanels.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLocale>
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

// The status panels are fitted to their longest texts when the event loop first runs, and that
// is before the status bar's first paint: the first paint already shows them at their width.
TEST(MainFormSmoke, TheStatusPanelsAreFittedBeforeTheFirstPaint)
{
    TestServices ts;
    auto form = CreateForm(ts.services);
    struct FirstPaint : QObject {
        TStatusBar* bar = nullptr;
        QList<int> widths;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint && widths.isEmpty())
                for (const TStatusPanel& panel : bar->Panels)
                    widths << panel.Width;
            return false;
        }
    } spy;
    spy.bar = form->StatusBar1;
    form->StatusBar1->installEventFilter(&spy);
    const QFontMetrics metrics(form->StatusBar1->font());
    const int factsText = metrics.horizontalAdvance(longestFileFactsText(QLocale::system(), metrics));
    form->show();
    QElapsedTimer waited;
    waited.start();
    while ((spy.widths.isEmpty() || form->StatusBar1->panelTextRect(3).width() < factsText)
        && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_FALSE(spy.widths.isEmpty()) << "the status bar was never painted";
    ASSERT_GE(form->StatusBar1->panelTextRect(3).width(), factsText) << "the panels were never fitted";
    for (int i = 0; i < form->StatusBar1->Panels.size(); ++i)
        EXPECT_EQ(spy.widths.at(i), form->StatusBar1->Panels[i].Width) << "panel " << i;
}

// libheif and the codecs it brings load with the first HEIF or AVIF picture, not with the
// program: linked, they would lengthen every start.
TEST(MainFormSmoke, TheProgramStartsWithoutTheHeifLibrary)
{
    QByteArray dynamic;
    ASSERT_TRUE(runTool(QStringLiteral("/bin/sh"),
        { QStringLiteral("-c"), QStringLiteral("readelf -d \"$0\" 1>&2"), QStringLiteral(VANTIRO_EXE) },
        &dynamic));
    ASSERT_TRUE(dynamic.contains("(NEEDED)")) << dynamic.toStdString();
    EXPECT_FALSE(dynamic.contains("libheif")) << dynamic.toStdString();
}
