#pragma once

// The longest texts of the status bar's panels, and the widening that makes room for them.
// The designed widths are the smallest; a panel grows where its longest text, in the font the
// bar has here, needs more.

#include <QLocale>
#include <QString>

class QFontMetrics;
class TStatusBar;

// Panel 0 with memory figures of six digits.
QString longestMemoryText();
// The gauge's text at its longest: "100% available".
QString longestGaugeText();
// Panel 3 at its widest in these metrics: the widest time stamp of the locale (every month,
// two-digit days and hours, morning and afternoon) with the longest kB count (seven digits).
QString longestFileFactsText(const QLocale& locale, const QFontMetrics& metrics);

// The place panel's text at its longest: a ring of 99999 at 1600 % and 270°.
QString longestPlaceText();

// Widens panels 0, 1 (the gauge), 3 and 6 (the place) of the main window's status bar for
// those texts.
void fitStatusPanels(TStatusBar& bar, const QLocale& locale);
