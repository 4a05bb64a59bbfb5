#include "widgets/CornerNote.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

// The note sits in its area's top right corner, inside it by the margin, and follows the
// corner while the area changes size or moves (as a viewport does when scroll bars come).
TEST(CornerNote, KeepsToTheAreasTopRightCornerWhileTheAreaChanges)
{
    QWidget parent;
    parent.resize(400, 300);
    auto* area = new QWidget(&parent);
    area->setGeometry(10, 20, 380, 260);
    auto* note = new TCornerNote(&parent, area, 8);
    parent.show();
    EXPECT_FALSE(note->isVisible());

    note->showText(QStringLiteral("12 / 345"));
    ASSERT_TRUE(note->isVisible());
    const auto expectAtCorner = [&](const char* when) {
        const QRect inside = area->geometry().adjusted(8, 8, -8, -8);
        EXPECT_EQ(note->geometry().topRight(), inside.topRight()) << when;
    };
    expectAtCorner("shown");
    area->resize(300, 200);
    expectAtCorner("narrowed");
    area->move(30, 40);
    expectAtCorner("moved");

    // The longer text grows it to the left.
    const int width = note->width();
    note->showText(QStringLiteral("12 / 345  1600 %  270°"));
    EXPECT_GT(note->width(), width);
    expectAtCorner("longer");
}

} // namespace
