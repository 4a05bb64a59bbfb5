#include "platform/Fonts.h"

#include <QFont>

QStringList japaneseFontFamilies()
{
    return { QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans CJK JP") };
}

void installFontSubstitutions()
{
    // Substitutes count only for a family that is not installed, and the matcher tries them
    // in order, so no lookup of what exists is needed here.
    const QStringList families = japaneseFontFamilies();
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"), families);
    QFont::insertSubstitutions(QStringLiteral("Tahoma"), families);
}
