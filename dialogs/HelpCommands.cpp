#include "app/MainUnit.h"
#include "dialogs/VersionUnit.h"
#include "platform/Exceptions.h"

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
    if (FEntries.empty() || FCurrent < 0 || FCurrent >= qint32(FEntries.size()))
        return;
    const QString& fileName = FEntries[size_t(FCurrent)]->FileName;
    if (FExtApp.isEmpty()) {
        if (!m_services.shell->openDocument(fileName))
            throw Exception(QStringLiteral("%1 を開くアプリケーションを起動できません。").arg(fileName));
        return;
    }
    // FExtApp is the program, whole; the image's path is its one argument. No shell is
    // involved, so blanks in either need no quoting.
    if (!m_services.shell->startProgram(FExtApp, QStringList { fileName }))
        throw Exception(QStringLiteral("%1 を起動できません。").arg(FExtApp));
}
