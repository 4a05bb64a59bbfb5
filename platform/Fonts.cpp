#include "platform/Fonts.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QHash>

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

QString installedFace(const QString& face)
{
    static QHash<QString, QString> decided;
    const auto known = decided.constFind(face);
    if (known != decided.cend())
        return *known;
    // The plain list of families: no alias resolution, which would ask fontconfig again.
    const QStringList installed = QFontDatabase::families();
    QString family = face;
    if (!installed.contains(face, Qt::CaseInsensitive)) {
        for (const QString& substitute : japaneseFontFamilies()) {
            if (installed.contains(substitute, Qt::CaseInsensitive)) {
                family = substitute;
                break;
            }
        }
    }
    decided.insert(face, family);
    return family;
}

QFont mainWindowFont()
{
    QFont font(installedFace(QStringLiteral("ＭＳ Ｐゴシック")));
    font.setPixelSize(12);
    return font;
}

void installMenuBarFont()
{
    QApplication::setFont(mainWindowFont(), "QMenuBar");
}
