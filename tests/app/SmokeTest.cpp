#include "TestSupport.h"

#include <QCoreApplication>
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
