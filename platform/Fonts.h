#pragma once

#include <QStringList>

// The designed faces ("ＭＳ Ｐゴシック" of the main window, "Tahoma" of the dialogs) do not exist
// on Linux. Where one is missing, Qt's font matching takes the first installed family of
// japaneseFontFamilies() instead, so Japanese captions keep a proportional Gothic face.
// Call once after the application object exists and before the first window is built; it
// does not load the font database.
void installFontSubstitutions();

// The substitutes, best first: IPA P Gothic, IPA Gothic, Noto Sans CJK JP.
QStringList japaneseFontFamilies();
