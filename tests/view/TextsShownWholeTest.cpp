// Every text of the status bar at its longest fits its place, in the fonts this system has.
// CTest runs these cases under the C locale and again under ja_JP.UTF-8 (view.ja_JP.*).

#include "ViewFixture.h"

#include "view/GaugeGeometry.h"
#include "view/StatusPanels.h"
#include "view/StatusTexts.h"

#include <QFontMetrics>
#include <clocale>
#include <limits>

namespace {

class TextsShownWhole : public ViewForm {
protected:
    void SetUp() override
    {
        if (localeMissing())
            GTEST_SKIP() << "locale " << qgetenv("LC_ALL").constData() << " is not available";
        ViewForm::SetUp();
    }

    void expectFits(int panel, const QString& text) const
    {
        const QFontMetrics metrics(form->StatusBar1->font());
        const QRect place = form->StatusBar1->panelTextRect(panel);
        EXPECT_LE(metrics.horizontalAdvance(text), place.width())
            << "panel " << panel << ": " << text.toStdString() << " in " << place.width() << " pixels";
    }
};

TEST_F(TextsShownWhole, EveryStatusPanelHoldsItsLongestTextAndKeepsItsDesignedWidth)
{
    // The figures as the window writes them: six-digit memory sizes, the longest file size.
    ts.memory->total = 999999ull << 20;
    ts.memory->avail = ts.memory->total.load();
    form->ProbeMemory();
    listPictures({ { 64, 48 } });
    form->FEntries[0]->FileSize = std::numeric_limits<qint32>::max();
    form->ShowCurrent();
    form->UpdateMemoryText();

    expectFits(0, form->StatusBar1->panelText(0));
    EXPECT_EQ(form->StatusBar1->panelText(0), longestMemoryText());
    expectFits(1, gaugeBar(ts.memory->avail, ts.memory->total, 0, 100).text);
    expectFits(3, form->StatusBar1->panelText(3));
    const QFontMetrics metrics(form->StatusBar1->font());
    expectFits(3, longestFileFactsText(QLocale::system(), metrics));
    // Kilobyte counts of seven digits, with the sign of a size past 2 GB.
    expectFits(
        3, fileFactsText(form->FEntries[0]->FileTime, std::numeric_limits<qint32>::min(), QLocale::system()));

    // The place panel holds the place of a ring of five digits, zoomed and turned.
    expectFits(6, longestPlaceText());

    const int designed[] = { 160, 100, 150, 180, 250, 50, 100 };
    for (int i = 0; i < 7; ++i)
        EXPECT_GE(form->StatusBar1->Panels[i].Width, designed[i]) << "panel " << i;
    // Panels whose texts fit stay as designed.
    EXPECT_EQ(form->StatusBar1->Panels[2].Width, 150);
    EXPECT_EQ(form->StatusBar1->Panels[4].Width, 250);
}

} // namespace
