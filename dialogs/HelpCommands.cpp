#include "app/MainUnit.h"
#include "dialogs/VersionUnit.h"
#include "platform/ErrorGuard.h"

#include <QCoreApplication>

// Help, the About box and opening the current image outside the viewer.

void TMainForm::Pop_HelpClick(QObject*)
{
    if (m_services.help)
        m_services.help->displayToc(this, QStringLiteral("top.html"));
}

void TMainForm::VtroA1Click(QObject*)
{
    TAboutBox box(this, m_services);
    if (m_services.runModal)
        m_services.runModal(box);
    else
        box.exec();
}

void TMainForm::Pop_ExecClick(QObject*)
{
    // Only a shown entry is launched: none after an opening that found no chosen file.
    if (FEntries.empty() || FCurrent < 0 || FCurrent >= qint32(FEntries.size()) || !isCached(FCurrent))
        return;
    const QString& fileName = FEntries[size_t(FCurrent)]->FileName;
    if (FExtApp.isEmpty()) {
        // The opener may fail after it has started (no application for the file's type): that
        // is reported when it ends, like a failure to start it at all.
        const QString failure
            = QCoreApplication::translate("Errors", "%1 を開くアプリケーションを起動できません。")
                  .arg(fileName);
        if (!m_services.shell->openDocument(fileName, [failure](bool opened) {
                if (!opened)
                    showException(failure);
            }))
            throw Exception(failure);
        return;
    }
    // FExtApp is the program, whole; the image's path is its one argument. No shell is
    // involved, so blanks in either need no quoting.
    if (!m_services.shell->startProgram(FExtApp, QStringList { fileName }))
        throw Exception(QCoreApplication::translate("Errors", "%1 を起動できません。").arg(FExtApp));
}
