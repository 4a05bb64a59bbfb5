#pragma once

// The About box "バージョン情報", shown by TMainForm::VtroA1Click (dialogs/HelpCommands.cpp).
// User-interface thread only.

#include "dialogs/EnterKey.h"
#include "platform/Services.h"

#include <QDialog>
#include <QMargins>
#include <QString>
#include <memory>

class QFrame;
class QLabel;
class QPushButton;

namespace About {
// The project's copyright line, shown by Copyright, in the captions' language.
QString CopyrightLine();
// The project has no home page yet: its address is the bundled help's start topic.
inline const QString HomeTopic = QStringLiteral("top.html");
// The address that Comments shows and opens: HomeTopic in helpDir, as a local file URL.
QString webAddress(const QString& helpDir);
} // namespace About

class TAboutBox : public TEnterOnReleaseDialog {
    Q_OBJECT
public:
    // Builds the box from its layout, the whole window (frame included) centred on the screen. The address
    // opens through services.shell; services.helpDir locates it.
    TAboutBox(QWidget* Owner, const TServices& services);
    ~TAboutBox() override;

    // ---- components, in declaration order ----
    QFrame* Panel1 = nullptr;
    QLabel* ProgramIcon = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* Version = nullptr;
    QLabel* Copyright = nullptr;
    QLabel* Comments = nullptr;
    QPushButton* OKButton = nullptr;

    // Opens the web address and closes the box.
    void CommentsClick(QObject* Sender);

    QString webAddress() const { return m_address; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Enter presses OK when it is released, so that no stray release reaches the main
    // window's keys after the box has closed. Esc does nothing: the box closes with OK or the
    // caption's close button.
    void keyPressEvent(QKeyEvent* event) override;
    void enterReleased() override;
    void moveEvent(QMoveEvent* event) override;

private:
    // Puts the whole window, m_frame included, in the middle of the screen.
    void centreOnScreen();

    std::shared_ptr<IShell> m_shell;
    QString m_address;
    QMargins m_frame; // the frame's extents, as last known
};
