#pragma once

// The language of the captions: the program's own texts are written in Japanese in the code
// and rendered in English by the translation of translations/vantiro_en.ts, which the build
// turns into a resource. Qt's own labels (dialog buttons, the file dialogs) follow the same
// language. User-interface thread only; installed once at start, before any window is built.

#include <QString>
#include <QStringList>

class TIniFile;

enum class CaptionLanguage { Japanese, English };

// [Option] Language= of a settings file, "auto" when it has none.
QString languageSetting(const TIniFile& ini);

// The language that [Option] Language= (setting: "auto", "ja" or "en", any case; anything
// else counts as "auto") chooses on a desktop whose preferred languages are uiLanguages (as
// QLocale::uiLanguages() gives them, the most preferred first): "ja" and "en" choose
// themselves; "auto" takes the first preferred language that is Japanese or English, and
// English when none is.
CaptionLanguage chooseCaptionLanguage(const QString& setting, const QStringList& uiLanguages);

// Installs the translations of language, the program's and Qt's, in place of those installed
// before. Japanese is the texts as written, with Qt's Japanese labels; English is the
// program's English translation, with Qt's own English labels. Returns false, leaving the
// captions as they were, when a translation is not to be had.
bool installCaptionLanguage(CaptionLanguage language);

// The language installed last; Japanese before any installation.
CaptionLanguage installedCaptionLanguage();

// The help folder of the installed language: the "en" folder inside root for English when
// it exists, else root itself.
QString helpDirFor(const QString& root, CaptionLanguage language);
