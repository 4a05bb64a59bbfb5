/*
 * Chooses the language of the captions and swaps the translators that render it. languageSetting
 * reads the stored wish, chooseCaptionLanguage settles it against the desktop's languages, and
 * installCaptionLanguage loads what the result needs and records it. The translators and the
 * record are file-wide and have no lock. An installation affects later lookups only: strings
 * already translated stay as they are.
 */
#include "app/Language.h"

#include "platform/ProfileFile.h"
#include "platform/Services.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTranslator>
#include <memory>

namespace {

CaptionLanguage g_installed = CaptionLanguage::Japanese;
// Owned here for the life of the program once installed.
std::unique_ptr<QTranslator> g_program;
std::unique_ptr<QTranslator> g_qt;

// The language of a name such as "ja", "ja-JP", "ja_JP.UTF-8" or "en-Latn-US".
QString languageOf(const QString& name)
{
    // Cuts at the first separator, so "en-Latn-US" gives "en"; a name without one is taken whole.
    const qsizetype end = name.indexOf(QRegularExpression(QStringLiteral("[-_.@]")));
    return (end < 0 ? name : name.left(end)).toLower();
}

void removeTranslator(std::unique_ptr<QTranslator>& translator)
{
    if (translator) {
        QCoreApplication::removeTranslator(translator.get());
        translator.reset();
    }
}

// Qt's Japanese labels: a copy beside the executable when one is shipped, else Qt's own.
std::unique_ptr<QTranslator> qtJapanese()
{
    auto translator = std::make_unique<QTranslator>();
    const QString name = QStringLiteral("qtbase_ja");
    // The second folder is tried only when the first load fails.
    if (translator->load(name, executableDir() + QStringLiteral("/translations"))
        || translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return translator;
    return nullptr;
}

} // namespace

QString languageSetting(const TIniFile& ini)
{
    return ini.ReadString(QStringLiteral("Option"), QStringLiteral("Language"), QStringLiteral("auto"));
}

CaptionLanguage chooseCaptionLanguage(const QString& setting, const QStringList& uiLanguages)
{
    const QString chosen = setting.trimmed().toLower();
    if (chosen == QLatin1String("ja"))
        return CaptionLanguage::Japanese;
    if (chosen == QLatin1String("en"))
        return CaptionLanguage::English;
    // The order decides: "de-DE", "ja-JP", "en-US" gives Japanese, as German matches neither test
    // and is passed over.
    for (const QString& name : uiLanguages) {
        const QString language = languageOf(name);
        if (language == QLatin1String("ja"))
            return CaptionLanguage::Japanese;
        if (language == QLatin1String("en"))
            return CaptionLanguage::English;
    }
    return CaptionLanguage::English;
}

bool installCaptionLanguage(CaptionLanguage language)
{
    // Loaded into locals first, so a failed load returns before the installed translators are
    // touched.
    std::unique_ptr<QTranslator> program;
    std::unique_ptr<QTranslator> qt;
    if (language == CaptionLanguage::English) {
        program = std::make_unique<QTranslator>();
        if (!program->load(QStringLiteral(":/translations/vantiro_en.qm")))
            return false;
    } else {
        // Without Qt's Japanese labels the program's own texts are still Japanese.
        qt = qtJapanese();
    }
    removeTranslator(g_program);
    removeTranslator(g_qt);
    g_program = std::move(program);
    g_qt = std::move(qt);
    // One of the two at most is set: g_program for English, g_qt for Japanese.
    if (g_program)
        QCoreApplication::installTranslator(g_program.get());
    if (g_qt)
        QCoreApplication::installTranslator(g_qt.get());
    g_installed = language;
    return true;
}

CaptionLanguage installedCaptionLanguage()
{
    return g_installed;
}

QString helpDirFor(const QString& root, CaptionLanguage language)
{
    // A plain file named "en" does not count, and root is returned unchecked.
    const QString english = root + QStringLiteral("/en");
    return language == CaptionLanguage::English && QFileInfo(english).isDir() ? english : root;
}
