#pragma once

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
