#include "TestSupport.h"

#include <gtest/gtest.h>

TEST(MainFormSmoke, BuildsWithTheDesignedTitle)
{
    TestServices ts;
    auto form = CreateForm(ts.services);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Vtro"));
    EXPECT_EQ(MainForm, form.get());
}
