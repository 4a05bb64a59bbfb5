#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

// The designed faces ("ＭＳ Ｐゴシック" of the main window, "Tahoma" of the dialogs) do not exist
// on Linux. Where one is missing, the first installed family of japaneseFontFamilies() stands
// in for it, so Japanese captions keep a proportional Gothic face.

// The substitutes, best first: IPA P Gothic, IPA Gothic, Noto Sans CJK JP.
QStringList japaneseFontFamilies();

// Makes Qt's font matching take the substitutes for a font that names a designed face. Call
// once after the application object exists and before the first window is built; it does not
// load the font database.
void installFontSubstitutions();

// The family to name in place of the designed face `face`: the face itself where it is
// installed, else the first installed substitute, else the face as it is (Qt's matching then
// finds something). A font that names an installed family is found at once; one that names a
// missing face sends Qt's matching to fontconfig for a sorted list of every font, for the
// missing face and again for the substitute, for every new size and script: several
// milliseconds of the first layout. Loads the font database (as the first text would);
// decided once per face. User-interface thread only.
QString installedFace(const QString& face);

// The main window's font: its designed face "ＭＳ Ｐゴシック" (through installedFace), 12 pixels.
QFont mainWindowFont();

// Makes the main window's font the application's menu bar font. The window's menu bar shows
// in that font anyway (it takes its window's font), and the menu bar height of the system
// metrics measures a bar in the menu bar font: so the measure is the window's real bar, and
// it loads no font that nothing else shows (a missing face's fallback fonts and glyphs, 3 ms
// of the start). Call after the application object exists, before the first window is built.
void installMenuBarFont();
