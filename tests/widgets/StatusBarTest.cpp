#include "widgets/StatusBar.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QSizeGrip>
#include <gtest/gtest.h>

namespace {

QImage drawn(const QFont& font, const QRect& rect, const std::function<void(QPainter&)>& draw)
{
    QImage image(rect.right() + 8, rect.bottom() + 8, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    draw(p);
    return image;
}

// A panel's text is drawn at its baseline, not through the rectangle form of drawText; it must
// land on exactly the pixels the rectangle form gives, in every font size and panel height,
// and the texts that form lays out specially (breaks, tabs, taller than the panel) still go
// through it.
TEST(StatusBarText, SamePixelsAsTheRectangleForm)
{
    const QString texts[] = {
        QStringLiteral("FreeMem=12345MB / 64012MB"),
        QStringLiteral("2024/05/01 12:34:56  4096kB"),
        QStringLiteral("空きメモリ 12345MB"),
        QStringLiteral("مرحبا 123"),
        QStringLiteral("a\tb"),
        QStringLiteral("two\nlines"),
        QStringLiteral(" lead and trail "),
    };
    for (const qreal points : { 7.0, 9.0, 10.5, 14.0, 20.0 }) {
        QFont font;
        font.setPointSizeF(points);
        for (const int height : { 9, 14, 15, 16, 25 }) {
            const QRect rect(5, 3, 400, height);
            for (const QString& text : texts) {
                const QImage expected = drawn(font, rect, [&](QPainter& p) {
                    p.drawText(rect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
                });
                const QImage actual = drawn(font, rect, [&](QPainter& p) { drawPanelText(p, rect, text); });
                EXPECT_TRUE(actual == expected)
                    << points << " pt, " << height << " px: " << text.toStdString();
            }
        }
    }
}

// A panel is whole while its sunken border (one pixel outside its drawing rectangle, which
// leaves the slot's last two pixels as the gap to the next panel) ends left of the size grip,
// or of the bar's end where the grip is hidden; never while the bar is hidden.
TEST(StatusBarPanels, APanelIsWholeWhileItsBorderEndsLeftOfTheSizeGrip)
{
    QWidget window;
    auto* bar = new TStatusBar(&window);
    bar->Panels = { TStatusPanel { 100, psText, QString() }, TStatusPanel { 50, psText, QString() } };
    window.show();
    QSizeGrip* grip = bar->findChild<QSizeGrip*>();
    ASSERT_TRUE(grip != nullptr && grip->isVisible());
    struct Case {
        int room; // the bar's width left of the grip
        int panel;
        bool whole;
    };
    const Case cases[] = {
        { 400, 1, true }, // the last panel reaches on to the grip
        { 149, 1, true }, // its border's last pixel at 148
        { 148, 1, false },
        { 120, 1, false },
        { 99, 0, true },
        { 98, 0, false },
        { 400, 2, false }, // no such panel
        { 400, -1, false },
    };
    for (const Case& c : cases) {
        bar->resize(c.room + grip->width(), 19);
        EXPECT_EQ(bar->panelWhole(c.panel), c.whole) << "panel " << c.panel << " in " << c.room;
    }

    bar->resize(148, 19);
    grip->hide(); // as in a maximized window: the panels reach to the bar's end
    EXPECT_FALSE(bar->panelWhole(1));
    bar->resize(149, 19);
    EXPECT_TRUE(bar->panelWhole(1));
    bar->hide();
    EXPECT_FALSE(bar->panelWhole(0));
}

} // namespace
