#include "widgets/StatusBar.h"

#include <QFont>
#include <QImage>
#include <QPainter>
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

} // namespace
