#pragma once

// The main window. One object holds all state of the viewer; its members are defined in the
// folder of the subsystem they belong to, as the sections below say.

#include "cache/ImageEntry.h"
#include "platform/MemoryStatus.h"
#include "platform/Services.h"
#include "platform/SingleInstance.h"
#include "platform/Synchronize.h"
#include "widgets/IdleDriver.h"
#include "widgets/OpenDialog.h"
#include "widgets/PictureControl.h"
#include "widgets/ScrollBox.h"
#include "widgets/StatusBar.h"
#include "widgets/Timer.h"

#include <QAction>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class TMainForm;
class TLoadJpeg;

// The main window, set before its constructor body runs; the loader thread reaches the
// window only through it.
extern TMainForm* MainForm;

// Builds the main window and runs its create event, as the application's form creation does:
// an error inside FormCreate is shown and ends only the create event.
std::unique_ptr<TMainForm> CreateForm(TServices services);

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(TServices services, QWidget* owner = nullptr);
    ~TMainForm() override;

    // ---- app/MainForm.cpp: construction, create and destroy events, message routing ----
    void FormCreate(QObject* Sender);
    void FormDestroy(QObject* Sender);
    // Runs FormDestroy once, at the start of the destructor.
    void destroyOnce();

    // ---- app/Commands.cpp: both menus from one command table ----
    void Pop_OpenClick(QObject* Sender);
    void Pop_CloseClick(QObject* Sender);

    // ---- app/Settings.cpp: the settings file ----
    void ReadSettings();
    void WriteSettings();

    // ---- cache/OpenFolder.cpp: opening and the four routes ----
    void LoadFolder();
    void WMCopyData(const COPYDATASTRUCT* data);
    void WMDropFiles(const QStringList& fileNames);

    // ---- cache/Decoding.cpp: decoding the current entry ----
    void LoadCurrent();

    // ---- cache/Idle.cpp: idle read-ahead, release, the memory probe ----
    void ApplicationEvents1Idle(QObject* Sender, bool& Done);
    void ReleaseBehind();
    // Refreshes FMemStatus; returns the free fraction.
    double ProbeMemory();
    // Waits until no loader runs, serving its synchronous calls meanwhile.
    void WaitForLoader();

    // ---- cache/Navigation.cpp: the two steps, and the queries every subsystem asks ----
    // Whether entry i has a bitmap (an empty one counts: its file did not decode).
    bool isCached(int i) const;
    // Whether the loader thread holds entry i now: it writes that entry's bitmap and sizes
    // until it clears FLoading, so the user-interface thread must not read them meanwhile.
    bool loaderHolds(int i) const;
    void ScrollBox1MouseWheelDown(
        QObject* Sender, Qt::KeyboardModifiers Shift, QPoint MousePos, bool& Handled);
    void ScrollBox1MouseWheelUp(QObject* Sender, Qt::KeyboardModifiers Shift, QPoint MousePos, bool& Handled);

    // ---- view/ShowCurrent.cpp ----
    void ShowCurrent();

    // ---- view/FitModes.cpp ----
    void Pop_FitToWindowClick(QObject* Sender);
    void Pop_NoFitClick(QObject* Sender);
    void Pop_FitToDesktopClick(QObject* Sender);
    void Pop_FitToWindowOnlyBigClick(QObject* Sender);
    void StretchToPanel();
    void ShowActualSize();
    void FitIfLarger();
    void SizeWindowToImage();
    // Client area as this program means it: below the menu bar, status bar included.
    int clientWidth() const;
    int clientHeight() const;
    void setClientWidth(int width);
    void setClientHeight(int height);

    // ---- view/Gauges.cpp ----
    void UpdateMemoryText();
    void StatusBar1DrawPanel(TStatusBar* StatusBar, int Panel, const QRect& Rect, QPainter& Canvas);
    void ApplicationEvents1ShowHint(QString& HintStr, bool& CanShow, THintInfo& HintInfo);

    // ---- view/FullScreen.cpp ----
    void Pop_FullScreenClick(QObject* Sender);
    void EnterFullScreen();
    void LeaveFullScreen();
    void Pop_ShowMenuClick(QObject* Sender);
    void SetMenuBarVisible(bool Visible);
    void Pop_SlideShowClick(QObject* Sender);
    void Timer1Timer(QObject* Sender);
    void Image1DblClick(QObject* Sender);
    bool stayOnTop() const;

    // ---- view/Input.cpp ----
    // Key is a Qt::Key value; Shift is not looked at.
    void FormKeyUp(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    void ScrollBox1MouseMove(QObject* Sender);
    void ScrollBoxWndProc(QEvent* Message);

    // ---- dialogs/OptionCommand.cpp, dialogs/HelpCommands.cpp ----
    void Pop_OptionClick(QObject* Sender);
    void Pop_HelpClick(QObject* Sender);
    void VtroA1Click(QObject* Sender);
    void Pop_ExecClick(QObject* Sender);

    const TServices& services() const { return m_services; }

    // ---- components (app/MainForm.cpp builds them, app/Commands.cpp the menus) ----
    TStatusBar* StatusBar1 = nullptr;
    QWidget* Panel1 = nullptr;
    TScrollBox* ScrollBox1 = nullptr;
    TImage* Image1 = nullptr;
    TOpenDialog* OpenDialog1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    TApplicationEvents* ApplicationEvents1 = nullptr;
    QMenuBar* MainMenu1 = nullptr;
    TTimer* Timer1 = nullptr;

    QAction* Pop_Open = nullptr;
    QAction* Pop_Close = nullptr;
    QAction* N3 = nullptr;
    QAction* Pop_FitToWindow = nullptr;
    QAction* Pop_FitToWindowOnlyBig = nullptr;
    QAction* Pop_NoFit = nullptr;
    QAction* Pop_FitToDesktop = nullptr;
    QAction* N10 = nullptr;
    QAction* Pop_ShowMenu = nullptr;
    QAction* Pop_Exec = nullptr;
    QAction* Pop_FullScreen = nullptr;
    QAction* Pop_SlideShow = nullptr;
    QAction* N2 = nullptr;
    QAction* Pop_Option = nullptr;
    QAction* N5 = nullptr;
    QAction* Pop_Help = nullptr;

    QMenu* Menu_File = nullptr;
    QAction* Menu_Open = nullptr;
    QAction* Menu_Close = nullptr;
    QAction* N11 = nullptr;
    QAction* E1 = nullptr;
    QMenu* Menu_View = nullptr;
    QAction* Menu_Option = nullptr;
    QAction* N4 = nullptr;
    QAction* Menu_FitToWindow = nullptr;
    QAction* Menu_FitToWindowOnlyBig = nullptr;
    QAction* Menu_NoFit = nullptr;
    QAction* Menu_FitToDesktop = nullptr;
    QAction* N6 = nullptr;
    QAction* Menu_ShowMenu = nullptr;
    QAction* N1 = nullptr;
    QAction* Menu_FullScreen = nullptr;
    QMenu* Menu_Help = nullptr;
    QAction* Vantiro1 = nullptr;
    QAction* VtroA1 = nullptr;

    // ---- fields, in declaration order ----
    std::vector<std::unique_ptr<ImageEntry>> FEntries;
    qint32 FCurrent = 0;
    float FMemoryThreshold = 0;
    quint32 FLastNavTick = 0;
    qint32 FSavedLeft = 0;
    qint32 FSavedTop = 0;
    qint32 FSavedHeight = 0;
    qint32 FSavedWidth = 0;
    bool FFullScreen = false;
    qint32 FExtraHeight = 0;
    qint32 FExtraWidth = 0;
    qint32 FFrameY = 0;
    qint32 FFrameX = 0;
    qint32 FMenuHeight = 0;
    qint32 FCaptionHeight = 0;
    qint32 FMinClientWidth = 0;
    MEMORYSTATUSEX FMemStatus;
    qint32 FTimeDelay = 0;
    qint32 FLoadingIndex = 0;
    qint32 FCacheStart = 0;
    qint32 FCacheEnd = 0;
    QString FExtApp;
    std::atomic<bool> FLoading { false };
    std::function<void(QEvent*)> FOldScrollBoxWndProc;

protected:
    void keyReleaseEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

public:
    // ---- private state of the subsystems (each adds only to its own block) ----
    // cache/
    // Loader thread objects that may not have been freed yet (cache/Idle.cpp). Only the
    // user-interface thread touches the list.
    std::vector<QPointer<QThread>> m_loaders;
    // Notified by a loader when it queues a synchronous call and when it ends, so a wait for
    // the loader wakes at once. Each loader holds its own reference.
    std::shared_ptr<WakeSignal> m_loaderSignal = std::make_shared<WakeSignal>();
    // Depth of the waits for the loader now running (navigation, WaitForLoader). Idle passes
    // inside a wait do nothing, as the class library runs no idle event while a handler
    // processes pending messages.
    int m_loaderWaits = 0;

    // view/ (view/ViewState.h)
    struct ViewState;
    static ViewState* createViewState(TMainForm* form);
    static void destroyViewState(ViewState* state);
    std::unique_ptr<ViewState, void (*)(ViewState*)> m_view { createViewState(this), destroyViewState };

    // dialogs/

private:
    void buildComponents();
    void buildMenus();

    TServices m_services;
    bool m_destroyed = false;
};
