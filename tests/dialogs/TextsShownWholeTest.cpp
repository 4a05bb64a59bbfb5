// The dialogs' texts at their longest are shown whole, in the fonts this system has. CTest
// runs these cases under the C locale and again under ja_JP.UTF-8 (dialogs.ja_JP.*), with the
// Japanese captions, and under en_US.UTF-8 with the English ones (dialogs.en_US.*).

#include "dialogs/OptionUnit.h"

#include "TestSupport.h"

#include "dialogs/VersionUnit.h"

#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <clocale>
#include <gtest/gtest.h>

namespace {

class TextsShownWhole : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (localeMissing())
            GTEST_SKIP() << "locale " << qgetenv("LC_ALL").constData() << " is not available";
    }
    TestServices ts;
};

TEST_F(TextsShownWhole, TheOptionsPercentageHolds100PercentAndStaysBeforeItsSentence)
{
    TOptionForm dialog(nullptr, ts.services);
    dialog.MemoryTrackBar->setValue(100);
    QLabel& label = *dialog.MemoryLabel;
    ASSERT_EQ(label.text(), QStringLiteral("100%"));
    const QFontMetrics metrics(label.font());
    EXPECT_LE(metrics.horizontalAdvance(label.text()), label.contentsRect().width());
    EXPECT_LE(metrics.height(), label.contentsRect().height());
    EXPECT_GE(label.width(), 62);
    // The sentence reads on in order, without overlaps: Label2, the percentage, Label3.
    const int textLeft = label.geometry().right() + 1 - metrics.horizontalAdvance(label.text());
    EXPECT_LT(dialog.Label2->geometry().right(), textLeft);
    EXPECT_LT(label.geometry().right(), dialog.Label3->geometry().left());
    EXPECT_LE(dialog.Label3->geometry().right(), dialog.width() - 1);
}

TEST_F(TextsShownWhole, EveryOptionsCaptionIsWholeAndClearOfTheControlAfterIt)
{
    TOptionForm dialog(nullptr, ts.services);
    dialog.MemoryTrackBar->setValue(100);
    // A label's text within the label; the label inside its parent and left of what follows it
    // on its line (null: the parent's edge).
    struct Line {
        const QLabel* label;
        const QWidget* next;
    };
    const Line lines[] = {
        { dialog.Label1, nullptr },
        { dialog.Label6, dialog.SlideShowUpDown },
        { dialog.Label2, dialog.MemoryLabel },
        { dialog.Label3, nullptr },
        { dialog.Label5, dialog.DelayUpDown },
    };
    for (const Line& line : lines) {
        const QLabel& label = *line.label;
        SCOPED_TRACE(label.objectName().toStdString() + ": " + label.text().toStdString());
        ASSERT_FALSE(label.text().isEmpty());
        const QFontMetrics metrics(label.font());
        EXPECT_LE(metrics.horizontalAdvance(label.text()), label.contentsRect().width());
        EXPECT_LE(metrics.height(), label.contentsRect().height() + 2);
        const int end = line.next ? line.next->geometry().left() : label.parentWidget()->width();
        if (line.next == dialog.MemoryLabel) {
            // The percentage is right-aligned in its label: the sentence ends where its text starts.
            const QFontMetrics big(dialog.MemoryLabel->font());
            EXPECT_LT(label.geometry().right(),
                dialog.MemoryLabel->geometry().right() + 1
                    - big.horizontalAdvance(dialog.MemoryLabel->text()));
        } else {
            EXPECT_LT(label.geometry().right(), end);
        }
        if (line.next) {
            EXPECT_LE(line.next->geometry().right(), line.next->parentWidget()->width() - 1);
        }
    }
    // The group's title within its frame, the button's caption within the button.
    const QFontMetrics metrics(dialog.font());
    EXPECT_LT(metrics.horizontalAdvance(dialog.GroupBox1->title()), dialog.GroupBox1->width() - 16);
    EXPECT_LT(QFontMetrics(dialog.SetBtn->font()).horizontalAdvance(dialog.SetBtn->text()),
        dialog.SetBtn->width() - 8);
    EXPECT_FALSE(dialog.windowTitle().isEmpty());
}

TEST_F(TextsShownWhole, TheAboutBoxShowsAnAddressOfManyLinesWhole)
{
    // A help folder deep enough for the address to wrap onto more than three lines.
    ts.services.helpDir = QStringLiteral(
        "/home/someone/projects/image-viewers/vantiro-checkout/build-release/share/vantiro/help");
    TAboutBox box(nullptr, ts.services);
    QLabel& comments = *box.Comments;
    const int lines = comments.heightForWidth(comments.width()) / QFontMetrics(comments.font()).lineSpacing();
    ASSERT_GT(lines, 3) << "the fixture's address is not long enough";
    EXPECT_GE(comments.height(), comments.heightForWidth(comments.width()));
    EXPECT_EQ(comments.width(), 177);
    // Inside the panel's bevel, the panel above the OK button, the button inside the box.
    EXPECT_LT(comments.geometry().bottom(), box.Panel1->height() - 1);
    EXPECT_LT(box.Panel1->geometry().bottom(), box.OKButton->geometry().top());
    EXPECT_LE(box.OKButton->geometry().bottom(), box.height() - 1);
    EXPECT_EQ(box.width(), 298);
    EXPECT_GE(box.height(), 213);
    // No hint of its own.
    EXPECT_TRUE(comments.toolTip().isEmpty());
}

} // namespace
