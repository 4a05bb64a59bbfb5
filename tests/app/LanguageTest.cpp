// The captions' language: chosen by the setting or the desktop, installed for the program's
// texts and Qt's own labels alike, and an English rendering for every Japanese text of the code.

#include "app/Language.h"

#include "TestSupport.h"

#include "app/MainUnit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

constexpr auto Ja = CaptionLanguage::Japanese;
constexpr auto En = CaptionLanguage::English;

TEST(CaptionLanguageChoice, TheSettingElseTheFirstJapaneseOrEnglishDesktopLanguageElseEnglish)
{
    struct Case {
        const char* setting;
        QStringList desktop;
        CaptionLanguage chosen;
    };
    const Case cases[] = {
        { "auto", { "ja-JP", "ja" }, Ja },
        { "auto", { "ja" }, Ja },
        { "auto", { "en-US", "en" }, En },
        { "auto", { "en-GB" }, En },
        { "auto", { "de-DE", "de" }, En },
        { "auto", { "C" }, En },
        { "auto", {}, En },
        // LANGUAGE=fr:ja:en: French is not to be had, Japanese comes before English.
        { "auto", { "fr-FR", "ja-JP", "en-US" }, Ja },
        { "auto", { "fr-FR", "en-US", "ja-JP" }, En },
        { "AUTO", { "ja-JP" }, Ja },
        { "ja", { "en-US" }, Ja },
        { " JA ", { "de-DE" }, Ja },
        { "en", { "ja-JP" }, En },
        { "En", { "ja-JP" }, En },
        // Anything else is the desktop's choice.
        { "fr", { "ja-JP" }, Ja },
        { "", { "ja_JP.UTF-8" }, Ja },
        { "japanese", { "en-US" }, En },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            std::string("setting \"") + c.setting + "\", desktop " + c.desktop.join(u' ').toStdString());
        EXPECT_EQ(chooseCaptionLanguage(QString::fromLatin1(c.setting), c.desktop), c.chosen);
    }
}

class InstalledCaptions : public ::testing::Test {
protected:
    void TearDown() override { installCaptionLanguage(Ja); }
    TestServices ts;
};

TEST_F(InstalledCaptions, TheWindowAndQtsOwnLabelsFollowTheInstalledLanguage)
{
    struct Case {
        CaptionLanguage language;
        const char* open;
        const char* fileMenu;
        const char* hideMenu;
        const char* showMenu;
        const char* restore;
        const char* cancel; // a label of Qt's own dialogs
    };
    const Case cases[] = {
        { Ja, "開く(&O)", "ファイル(&F)", "メニューの非表示(&M)", "メニューの表示(&M)",
            "ウィンドウを元のサイズに戻す", "キャンセル" },
        { En, "&Open", "&File", "Hide the &menu", "Show the &menu", "Restore the window", "Cancel" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language == Ja ? "Japanese" : "English");
        ASSERT_TRUE(installCaptionLanguage(c.language));
        EXPECT_EQ(installedCaptionLanguage(), c.language);
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8(c.cancel));
        auto form = CreateForm(ts.services);
        EXPECT_EQ(form->Pop_Open->text(), QString::fromUtf8(c.open));
        EXPECT_EQ(form->Menu_Open->text(), QString::fromUtf8(c.open));
        EXPECT_EQ(form->Menu_File->title(), QString::fromUtf8(c.fileMenu));
        EXPECT_EQ(form->Pop_ShowMenu->text(), QString::fromUtf8(c.hideMenu));
        // The captions the window compares are those it shows: hiding the menu bar reads back
        // as hidden, full screen as full screen.
        form->Pop_ShowMenuClick(form->Pop_ShowMenu);
        EXPECT_EQ(form->Menu_ShowMenu->text(), QString::fromUtf8(c.showMenu));
        EXPECT_FALSE(form->commandState().menuBarWanted);
        form->Pop_ShowMenuClick(form->Pop_ShowMenu);
        EXPECT_TRUE(form->commandState().menuBarWanted);
        TCommandState state = form->commandState();
        state.fullScreen = FullScreenItem::Restore;
        form->setCommandState(state);
        EXPECT_EQ(form->Pop_FullScreen->text(), QString::fromUtf8(c.restore));
        EXPECT_EQ(form->commandState().fullScreen, FullScreenItem::Restore);
    }
}

TEST_F(InstalledCaptions, TheHelpOfEnglishIsItsFolderEnWhereThereIsOne)
{
    const QString root = ts.dir.filePath(QStringLiteral("help"));
    ASSERT_TRUE(QDir().mkpath(root));
    EXPECT_EQ(helpDirFor(root, En), root);
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/en")));
    EXPECT_EQ(helpDirFor(root, En), root + QStringLiteral("/en"));
    EXPECT_EQ(helpDirFor(root, Ja), root);
}

// The %1-style markers of a text, as a set.
QSet<QString> placeholders(const QString& text)
{
    static const QRegularExpression marker(QStringLiteral("%\\d+"));
    QSet<QString> found;
    for (const QRegularExpressionMatch& m : marker.globalMatch(text))
        found.insert(m.captured());
    return found;
}

// The access letters of a caption: "&" before a character other than "&".
int accessLetters(const QString& text)
{
    int count = 0;
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) == u'&') {
            count += text.at(i + 1) != u'&';
            ++i;
        }
    }
    return count;
}

TEST(Translations, EveryTextOfTheCodeHasAFinishedEnglishRenderingWithItsMarkersAndAccessLetter)
{
    // lupdate brings a copy of the shipped translation up to date with the code as it is: a
    // text added or changed without its English shows as unfinished.
    QTemporaryDir tmp;
    const QString ts = tmp.filePath(QStringLiteral("vantiro_en.ts"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VANTIRO_SOURCE_DIR "/translations/vantiro_en.ts"), ts));
    QFile::setPermissions(ts, QFile::ReadOwner | QFile::WriteOwner);
    QStringList arguments { QStringLiteral("-no-obsolete"), QStringLiteral("-locations"),
        QStringLiteral("none"), QStringLiteral("-silent") };
    for (const char* room : { "app", "cache", "codecs", "dialogs", "platform", "view", "widgets" })
        arguments << QStringLiteral(VANTIRO_SOURCE_DIR "/") + QString::fromLatin1(room);
    arguments << QStringLiteral("-ts") << ts;
    QProcess lupdate;
    lupdate.start(QStringLiteral(VANTIRO_LUPDATE), arguments);
    ASSERT_TRUE(lupdate.waitForFinished(120000));
    ASSERT_EQ(lupdate.exitCode(), 0) << lupdate.readAllStandardError().toStdString();

    QFile file(ts);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(file.readAll());
    QString context;
    QString source;
    int messages = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"name") {
            context = xml.readElementText();
        } else if (xml.name() == u"source") {
            source = xml.readElementText();
        } else if (xml.name() == u"translation") {
            ++messages;
            const QString type = xml.attributes().value(QStringLiteral("type")).toString();
            const QString english = xml.readElementText();
            SCOPED_TRACE((context + QStringLiteral(": ") + source).toStdString());
            EXPECT_TRUE(type.isEmpty()) << "translation " << type.toStdString();
            EXPECT_FALSE(english.trimmed().isEmpty());
            EXPECT_EQ(placeholders(english), placeholders(source)) << english.toStdString();
            EXPECT_EQ(accessLetters(english), accessLetters(source)) << english.toStdString();
            // English text only: no Japanese letters or full-width punctuation left behind.
            EXPECT_FALSE(english.contains(
                QRegularExpression(QStringLiteral("[\\x{3000}-\\x{9fff}\\x{ff00}-\\x{ffef}]"))))
                << english.toStdString();
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_GT(messages, 0);
}

} // namespace
