// The further formats (those [Option] Formats turns on) as --help, the manual page and the help
// pages name them are exactly the format table's: a new row fails here until each names it.

#include "app/Usage.h"

#include "codecs/PictureFormats.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

using Named = QMap<QString, QSet<QString>>; // kind -> extensions without the dot

// The table's rows that are off by default.
Named furtherRows()
{
    Named rows;
    for (const PictureFormat& format : pictureFormats()) {
        if (format.onByDefault)
            continue;
        // A kind's first row creates its set here, so several table rows of one kind share one set
        // and a kind without extensions still appears as a key.
        QSet<QString>& extensions = rows[QString::fromLatin1(format.kind)];
        for (const char* extension : format.extensions) {
            // A null slot of the extension array is skipped; mid(1) drops the leading dot, so
            // ".avif" is kept as "avif".
            if (extension != nullptr)
                extensions << QString::fromLatin1(extension).mid(1);
        }
    }
    return rows;
}

// "AVIF: avif; GIF: gif; ...", for the failure messages.
std::string shown(const Named& named)
{
    QStringList rows;
    for (auto row = named.cbegin(); row != named.cend(); ++row) {
        QStringList extensions(row.value().begin(), row.value().end());
        extensions.sort();
        rows << row.key() + QStringLiteral(": ") + extensions.join(QLatin1Char(' '));
    }
    return rows.join(QStringLiteral("; ")).toStdString();
}

QSet<QString> allExtensions(const Named& named)
{
    QSet<QString> all;
    for (const QSet<QString>& extensions : named)
        all.unite(extensions);
    return all;
}

QString source(const char* file)
{
    // The path is fixed at compile time to the source tree. A file that cannot be opened fails the
    // test without stopping it: the text is then empty, and the captures taken from it fail too.
    QFile f(QStringLiteral(VANTIRO_SOURCE_DIR "/") + QString::fromLatin1(file));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file;
    return QString::fromUtf8(f.readAll());
}

// The kinds of a list such as "PNG, GIF and HEIC/HEIF" (or "PNG、GIF、HEIC/HEIF"): each entry
// stands for the table's kind among the names it joins with "/".
QSet<QString> kindsOfList(const QString& list)
{
    // The blanks around a separator go with it. A comma directly before "and" would leave "and
    // HEIC" as an entry, so the lists must read "GIF and HEIC" without that comma.
    static const QRegularExpression separators(QStringLiteral("\\s*(?:,|、| and )\\s*"));
    const Named rows = furtherRows();
    QSet<QString> kinds;
    for (const QString& entry : list.split(separators, Qt::SkipEmptyParts)) {
        // The whole entry is the fallback: a name the table lacks stays in the set and makes the
        // caller's comparison fail instead of dropping out. With HEIC as the table's kind,
        // "HEIC/HEIF" becomes "HEIC".
        QString kind = entry.trimmed();
        for (const QString& name : entry.split(QLatin1Char('/'))) {
            if (rows.contains(name.trimmed()))
                kind = name.trimmed();
        }
        kinds << kind;
    }
    return kinds;
}

QSet<QString> words(const QString& text)
{
    // Quotes separate as well, so the quoted arguments of a manual page macro come apart into bare
    // extensions.
    const QStringList list
        = text.split(QRegularExpression(QStringLiteral("[\\s,、\"]+")), Qt::SkipEmptyParts);
    return QSet<QString>(list.begin(), list.end());
}

// The first capture of pattern in text.
QString captured(const QString& text, const QString& pattern, const char* what)
{
    const QRegularExpressionMatch match = QRegularExpression(pattern).match(text);
    // Not fatal: without a match the capture is a null string, and the caller's comparison goes on
    // with an empty set.
    EXPECT_TRUE(match.hasMatch()) << what << ": " << pattern.toStdString();
    return match.captured(1);
}

TEST(FormatDocs, HelpTextNamesEachFurtherRowWithItsExtensions)
{
    // Joins wrapped lines, so that an entry broken across two is still found. The newline becomes
    // a single blank, so the second line must not be indented.
    const QString help = usageText().replace(QLatin1Char('\n'), QLatin1Char(' '));
    const Named rows = furtherRows();
    for (auto row = rows.cbegin(); row != rows.cend(); ++row) {
        QStringList extensions;
        // Goes back to the table because the sets of furtherRows() have lost its order and the
        // dots, which the help text must give: ".heic" and ".heif" of a kind HEIC read "HEIC
        // (.heic, .heif)".
        for (const PictureFormat& format : pictureFormats()) {
            if (QString::fromLatin1(format.kind) != row.key())
                continue;
            for (const char* extension : format.extensions) {
                if (extension != nullptr)
                    extensions << QString::fromLatin1(extension);
            }
        }
        const QString named = row.key() + QStringLiteral(" (") + extensions.join(QStringLiteral(", ")) + ')';
        EXPECT_TRUE(help.contains(named)) << named.toStdString();
    }
    // The other direction: a kind that the help lists and the table lacks fails here. The
    // bracketed extensions go first, since their commas would split the list: "GIF (.gif), PNG
    // (.png)" becomes "GIF, PNG".
    EXPECT_EQ(kindsOfList(captured(help, QStringLiteral("status 1\\.\\s+(.*?) files join"), "--help")
                              .remove(QRegularExpression(QStringLiteral(" \\([^)]*\\)")))),
        QSet<QString>(rows.keyBegin(), rows.keyEnd()));
    for (const QString& line : usageText().split('\n'))
        EXPECT_LE(line.size(), 79) << line.toStdString();
}

// Each document's list of the further kinds, its example setting and its table of kinds and
// extensions.
TEST(FormatDocs, ManualPageAndHelpPagesNameExactlyTheTablesFurtherRows)
{
    const Named rows = furtherRows();
    const QSet<QString> kinds(rows.keyBegin(), rows.keyEnd());
    const QSet<QString> extensions = allExtensions(rows);

    const QString manual = source("data/vantiro.1");
    EXPECT_EQ(
        kindsOfList(captured(manual, QStringLiteral("\\n([^\\n]*) files join the folder's ring"), "manual")),
        kinds);
    EXPECT_EQ(words(captured(manual, QStringLiteral("for example\\n\\.BR \"([^\"]*)\""), "manual example")),
        extensions);
    Named manualRows;
    // Takes a kind at the end of one line and the bracketed extensions of the .RB line after it.
    // The kind is one run of word characters, so a name with "/" would not match.
    static const QRegularExpression entry(
        QStringLiteral("\\n(?:and )?(?:Each entry turns on that one extension: )?"
                       "(\\w+)\\n\\.RB \\( ([^)]*)\\)"));
    // The setting's own entry, up to the next one.
    const QString setting
        = captured(manual, QStringLiteral("(?s)\\n(\\.BR Formats \" \\(.*?)\\n\\.(?:TP|SH)"), "Formats=");
    for (auto m = entry.globalMatch(setting); m.hasNext();) {
        const QRegularExpressionMatch match = m.next();
        manualRows[match.captured(1)] = words(match.captured(2));
    }
    EXPECT_EQ(manualRows, rows) << "the Formats setting's entries: " << shown(manualRows) << " for "
                                << shown(rows);

    for (const char* page : { "help/opening.html", "help/en/opening.html" }) {
        SCOPED_TRACE(page);
        const QString html = source(page);
        EXPECT_EQ(kindsOfList(captured(html,
                      QStringLiteral("(?:もの）です。[^。]*?。|are shown too\\. )([^。]*?)(?: のファイルは| "
                                     "files are shown only)"),
                      page)),
            kinds);
        EXPECT_EQ(words(captured(html, QStringLiteral("\\nFormats=([^<]*)</pre>"), page)), extensions);
        Named tableRows;
        // The extensions come first and the kind second, hence the swapped captures below. Header
        // cells (th) do not match, but another table of two plain cells a row would add to
        // tableRows.
        static const QRegularExpression row(QStringLiteral("<tr><td>([^<]*)</td><td>(\\w+)[^<]*</td></tr>"));
        for (auto m = row.globalMatch(html); m.hasNext();) {
            const QRegularExpressionMatch match = m.next();
            tableRows[match.captured(2)] = words(match.captured(1));
        }
        EXPECT_EQ(tableRows, rows) << "the table of further formats: " << shown(tableRows) << " for "
                                   << shown(rows);
    }
}

} // namespace
