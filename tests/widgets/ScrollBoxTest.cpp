/*
 * Synthetic wheel and mouse events go through QApplication::sendEvent, which delivers them before
 * returning, so each test can check its counters, flags and scroll position on the next line
 * without an event loop.
 */
#include "widgets/ScrollBox.h"

#include "widgets/PictureControl.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <gtest/gtest.h>

// The scroll box alone: the wheel falls back to scrolling when no step handles it, and its
// procedure sees the events of its viewport and content.
TEST(ScrollBox, UnhandledWheelScrolls)
{
    TScrollBox box;
    auto* content = new TImage;
    box.setWidget(content);
    // The 2000-pixel picture is ten times the box's later height of 200, which leaves a vertical
    // range to scroll.
    content->setPicture(QImage(400, 2000, QImage::Format_RGB32));
    content->setAlign(alNone);
    box.resize(200, 200);
    box.show();
    int steps = 0;
    box.OnMouseWheelDown = [&] {
        ++steps;
        // False reports the step as unhandled; the test needs both this call and the scrolling
        // that follows it.
        return false;
    };
    const QPoint pos(50, 50);
    // An angle delta of -120 is one notch down, hence OnMouseWheelDown.
    QWheelEvent event(pos, box.viewport()->mapToGlobal(pos), QPoint(), QPoint(0, -120), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(box.viewport(), &event);
    EXPECT_EQ(steps, 1);
    EXPECT_GT(box.verticalScrollBar()->value(), 0);
}

TEST(ScrollBox, WindowProcSeesEveryPartsEvents)
{
    TScrollBox box;
    auto* content = new TImage;
    box.setWidget(content);
    box.resize(200, 200);
    box.show();
    QList<QEvent::Type> seen;
    const auto old = box.WindowProc;
    box.WindowProc = [&](QEvent* e) {
        old(e);
        seen << e->type();
    };
    const QPointF pos(5, 5);
    for (QWidget* target : { static_cast<QWidget*>(content), box.viewport(), static_cast<QWidget*>(&box) }) {
        seen.clear();
        QMouseEvent event(QEvent::MouseButtonPress, pos, target->mapToGlobal(pos), Qt::XButton1, Qt::XButton1,
            Qt::NoModifier);
        QApplication::sendEvent(target, &event);
        // Qt passes an ignored press on to parent widgets, so exactly one also rules out a repeat
        // report on the way up.
        EXPECT_EQ(seen.count(QEvent::MouseButtonPress), 1) << target->metaObject()->className();
    }
    // A procedure that passes nothing on swallows the content's events.
    box.WindowProc = [](QEvent*) {};
    bool doubleClicked = false;
    content->OnDblClick = [&] { doubleClicked = true; };
    QMouseEvent dbl(QEvent::MouseButtonDblClick, pos, content->mapToGlobal(pos), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(content, &dbl);
    EXPECT_FALSE(doubleClicked);
    // With the saved procedure back, the same event object now reaches OnDblClick.
    box.WindowProc = old;
    QApplication::sendEvent(content, &dbl);
    EXPECT_TRUE(doubleClicked);
}
