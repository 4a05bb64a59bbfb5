/*
 * Builds the usage text from fixed blocks and two paragraphs whose format lists come from the
 * picture format code. The lists go in before a paragraph is wrapped, because their length decides
 * where the lines break. The option table stays outside the wrapping, which would squeeze its runs
 * of blanks into one.
 */
#include "app/Usage.h"

#include "codecs/PictureFormats.h"

#include <QStringList>

namespace {

constexpr int kLineLength = 79;

// A paragraph broken into lines at blanks, none longer than kLineLength unless one word is.
QString wrapped(const QString& paragraph)
{
    QStringList lines;
    QString line;
    for (const QString& word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The 1 is the joining blank: a line of 70 takes a word of 8 (79) but not one of 9 (80).
        // The check for an empty line keeps an overlong word from leaving a blank line before it.
        if (!line.isEmpty() && line.size() + 1 + word.size() > kLineLength) {
            lines << line;
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    // The loop stores a line only when the next word does not fit, so the last one is still
    // pending here.
    lines << line;
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// "PNG (.png), GIF (.gif), ... and AVIF (.avif)": the rows that are off until named.
QString furtherFormats()
{
    QStringList rows;
    for (const PictureFormat& format : pictureFormats()) {
        if (format.onByDefault)
            continue;
        QStringList extensions;
        for (const char* extension : format.extensions) {
            // A null entry would otherwise become an empty string and leave a stray comma in the
            // joined list.
            if (extension != nullptr)
                extensions << QString::fromLatin1(extension);
        }
        rows << QStringLiteral("%1 (%2)").arg(
            QString::fromLatin1(format.kind), extensions.join(QStringLiteral(", ")));
    }
    // No row gives an empty string and a single row stands alone; takeLast below needs a list that
    // is not empty. Three rows give "A, B and C".
    if (rows.size() < 2)
        return rows.join(QString());
    const QString last = rows.takeLast();
    return rows.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

} // namespace

QString usageText()
{
    const QString kinds
        = listPictureFormats([](const PictureFormat& f) { return QString::fromLatin1(f.kind); },
            QStringLiteral(", "), QStringLiteral(" or "));
    const QString extensions = listPictureFormats(
        [](const PictureFormat& f) { return pictureExtensions(f, QStringLiteral(", ")); },
        QStringLiteral(", "), QStringLiteral(" and "));
    return QStringLiteral("Usage: vantiro [FILE]\n"
                          "       vantiro -h | --help | --version\n"
                          "\n")
        + wrapped(QStringLiteral("Shows the %1 picture FILE and steps through every %2 file of its folder. "
                                 "While a viewer runs, starting vantiro FILE hands FILE to it and ends with "
                                 "status 1.")
                      .arg(kinds, extensions))
        + QLatin1Char('\n')
        + wrapped(QStringLiteral("%1 files join the folder's ring when the settings' [Option] Formats names "
                                 "their extensions (see the manual page).")
                      .arg(furtherFormats()))
        + QStringLiteral("\n"
                         "  -h, --help  print this text and exit\n"
                         "  --version   print the version and exit\n"
                         "\n"
                         "To open a file named -h, --help or --version, give it with a folder: ./--help\n");
}
