// The captions as the program shows them on a real X server: started as the program starts
// (the language chosen from the settings and the desktop's, the fonts installed), the window
// opened on argv[1], the options dialog shown by its command, a file of a format that is off
// offered (argv[2]); one line for each text of the menus, the status bar, the options dialog
// and that box:
//     <where> TAB <text> TAB whole|cut
// "whole" when the place the text is drawn in holds it in the font it is drawn in.

#include "app/Language.h"
#include "app/MainUnit.h"
#include "dialogs/OptionUnit.h"
#include "platform/Fonts.h"
#include "platform/ProfileFile.h"
#include "platform/Services.h"
#include "widgets/StatusBar.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTextStream>

namespace {

QTextStream out(stdout);

void line(const QString& where, const QString& text, bool whole)
{
    out << where << '\t' << QString(text).replace(u'\n', u' ') << '\t' << (whole ? "whole" : "cut") << '\n';
}

// A caption as drawn: without its access-letter marks, the key column apart.
QString drawn(const QString& caption)
{
    QString text = caption.section(u'\t', 0, 0);
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(u'&').replace(u'\x01', u'&');
    return text;
}

void menu(QMenu& m)
{
    m.ensurePolished();
    m.adjustSize();
    const QFontMetrics metrics(m.font());
    for (QAction* action : m.actions()) {
        if (action->isSeparator())
            continue;
        const int need = metrics.horizontalAdvance(drawn(action->text()))
            + (action->text().contains(u'\t') ? metrics.horizontalAdvance(action->text().section(u'\t', 1))
                                              : 0);
        line(QStringLiteral("menu ") + action->objectName(), action->text(),
            m.actionGeometry(action).width() >= need);
    }
}

void label(const QString& where, const QLabel& l)
{
    const QFontMetrics metrics(l.font());
    bool whole = metrics.horizontalAdvance(l.text()) <= l.contentsRect().width();
    // Nothing else of its parent lies over it.
    for (const QWidget* other :
        l.parentWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (other != &l && other->isVisible() && other->geometry().intersects(l.geometry()))
            whole = false;
    }
    line(where, l.text(), whole);
}

void button(const QString& where, const QAbstractButton& b)
{
    line(where, b.text(), QFontMetrics(b.font()).horizontalAdvance(drawn(b.text())) < b.width());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    installCaptionLanguage(chooseCaptionLanguage(
        languageSetting(TIniFile(programSettingsPath())), QLocale::system().uiLanguages()));
    installFontSubstitutions();
    installMenuBarFont();

    TServices services
        = TServices::system({ QString::fromLocal8Bit(argv[0]), QString::fromLocal8Bit(argv[1]) });
    services.runModal = [](QDialog& dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
            box->show();
            QApplication::processEvents();
            const QLabel* text = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            if (text)
                line(QStringLiteral("box text"), text->text(),
                    text->heightForWidth(text->width()) <= text->height());
            for (QAbstractButton* b : box->buttons())
                button(
                    b == box->defaultButton() ? QStringLiteral("box default") : QStringLiteral("box button"),
                    *b);
            box->escapeButton()->click();
        } else if (auto* options = qobject_cast<TOptionForm*>(&dialog)) {
            options->show();
            QApplication::processEvents();
            line(QStringLiteral("options title"), options->windowTitle(), true);
            for (const QLabel* l : options->findChildren<QLabel*>()) {
                if (!l->objectName().isEmpty() && !l->text().isEmpty())
                    label(QStringLiteral("options ") + l->objectName(), *l);
            }
            line(QStringLiteral("options GroupBox1"), options->GroupBox1->title(),
                QFontMetrics(options->GroupBox1->font()).horizontalAdvance(options->GroupBox1->title())
                    < options->GroupBox1->width() - 16);
            button(QStringLiteral("options SetBtn"), *options->SetBtn);
            options->close();
        }
        return 0;
    };
    auto form = CreateForm(services);
    form->show();
    form->OpenCommandLine(QString::fromLocal8Bit(argv[1]));
    QApplication::processEvents();

    for (QAction* item : form->MainMenu1->actions())
        line(QStringLiteral("menu bar ") + item->menu()->objectName(), item->text(),
            form->MainMenu1->actionGeometry(item).width()
                >= QFontMetrics(form->MainMenu1->font()).horizontalAdvance(drawn(item->text())));
    menu(*form->PopupMenu1);
    menu(*form->Menu_File);
    menu(*form->Menu_View);
    menu(*form->Menu_Help);

    const QFontMetrics status(form->StatusBar1->font());
    for (int i = 0; i < form->StatusBar1->Panels.size(); ++i) {
        const QString text = form->StatusBar1->panelText(i);
        if (!text.isEmpty())
            line(QStringLiteral("status %1").arg(i), text,
                status.horizontalAdvance(text) <= form->StatusBar1->panelTextRect(i).width());
    }

    // The options dialog as its command shows it, with the settings' values in it.
    form->Pop_OptionClick(form->Pop_Option);

    form->OpenCommandLine(QString::fromLocal8Bit(argv[2]));
    QApplication::processEvents();
    out.flush();
    form.reset();
    return 0;
}
