#pragma once

// The main window. One object holds all state of the viewer. The class is the map of the
// program: each section below belongs to one subsystem, names the file that defines its
// members, and holds the fields that subsystem owns, with the files that write them.

#include "app/CommandState.h"
#include "cache/ImageEntry.h"
#include "cache/ThumbnailMaker.h"
#include "codecs/PictureFormats.h"
#include "platform/MemoryStatus.h"
#include "platform/MemoryWatch.h"
#include "platform/Services.h"
#include "platform/SingleInstance.h"
#include "platform/Synchronize.h"
#include "platform/Trash.h"
#include "widgets/IdleDriver.h"
#include "widgets/OpenDialog.h"
#include "widgets/PictureControl.h"
#include "widgets/ScrollBox.h"
#include "widgets/StatusBar.h"
#include "widgets/Timer.h"

#include <QAction>
#include <QImage>
#include <QMainWindow>
#include <QMargins>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QThread>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class TCornerNote;
class QTimer;
class TMainForm;
class TLoadJpeg;
class TThumbnailGrid;
class TPhotoPanel;
enum class InputWhen;
enum class GridMove;

// The main window, set before its constructor body runs; the loader thread reaches the
// window only through it.
extern TMainForm* MainForm;

// Builds the main window and runs its create event: an error inside FormCreate is shown and
// ends only the create event, and the window stays.
std::unique_ptr<TMainForm> CreateForm(TServices services);

class TMainForm : public QMainWindow {
    Q_OBJECT

    // ==== app/MainForm.cpp: construction, the create and destroy events, the context menu ====
public:
    explicit TMainForm(TServices services, QWidget* owner = nullptr);
    ~TMainForm() override;
    void FormCreate(QObject* Sender);
    void FormDestroy(QObject* Sender);
    // Runs FormDestroy once, at the start of the destructor.
    void destroyOnce();
    const TServices& services() const { return m_services; }

    // The components. app/MainForm.cpp builds them, app/Commands.cpp the menus and their items.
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
    // The view tools, after the designed items of the pop-up menu and of the View menu.
    QAction* N20 = nullptr;
    QAction* Pop_ZoomIn = nullptr;
    QAction* Pop_ZoomOut = nullptr;
    QAction* Pop_EndZoom = nullptr;
    QAction* Pop_TurnRight = nullptr;
    QAction* Pop_TurnLeft = nullptr;
    QAction* Pop_Trash = nullptr;
    QAction* Pop_PutBack = nullptr;
    QAction* Pop_Copy = nullptr;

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
    QAction* N21 = nullptr;
    QAction* Menu_ZoomIn = nullptr;
    QAction* Menu_ZoomOut = nullptr;
    QAction* Menu_EndZoom = nullptr;
    QAction* Menu_TurnRight = nullptr;
    QAction* Menu_TurnLeft = nullptr;
    QAction* Menu_Trash = nullptr;
    QAction* Menu_PutBack = nullptr;
    QAction* Menu_Copy = nullptr;
    QMenu* Menu_Help = nullptr;
    QAction* Vantiro1 = nullptr;
    QAction* VtroA1 = nullptr;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void buildComponents();
    // Sets every event of the components to its handler, or (on false) cuts them all off and
    // gives the scroll box its own procedure back; the view state's end cuts them.
    void setComponentEvents(bool on);
    TServices m_services;
    bool m_destroyed = false;
    bool m_componentEvents = false;

    // ==== app/Commands.cpp: the command table, both menus, the items' state ====
public:
    void Pop_OpenClick(QObject* Sender);
    void Pop_CloseClick(QObject* Sender);
    // The display state the items show, read from the pop-up menu, which holds it.
    TCommandState commandState() const;
    // Sets every item of both menus to show state: the fit check marks, the enabled slide
    // show, the show/hide-menu and full-screen captions. The only writer of the items' state.
    void setCommandState(const TCommandState& state);
    // Reads the state, lets change alter it and shows the result.
    template <class Change> void changeCommandState(Change change)
    {
        TCommandState state = commandState();
        change(state);
        setCommandState(state);
    }

private:
    void buildMenus();

    // ==== app/Settings.cpp: the settings file ====
public:
    void ReadSettings();
    void WriteSettings();

    // The configuration. ReadSettings reads it, the options dialog (dialogs/OptionCommand.cpp)
    // edits it, WriteSettings stores it.
    float FMemoryThreshold = 0; // read by the idle pass and the steps (cache/)
    qint32 FTimeDelay = 0; // the quiet time before read-ahead, read by cache/Idle.cpp
    QString FExtApp; // read by Pop_ExecClick (dialogs/HelpCommands.cpp)
    // [Option] Formats as read, written back as it was; and the extensions it turns on beside
    // the default ones, which the image test of the openings (cache/OpenFolder.cpp) and the Open
    // dialog's filter take.
    QString FFormats;
    PictureFormatChoice FPictureFormats;

    // The first show keeps a window standing at the stored place inside the work area.
    void setVisible(bool visible) override;

private:
    // Whether the window stands at the place the last run stored, until its first show; the
    // first sizing's move to the origin takes the window from it.
    bool m_storedPlace = false;

    struct PendingListing;
    std::shared_ptr<PendingListing> m_listing;
    // Wakes this thread for WaitForListing when the listing's thread has ended.
    std::shared_ptr<WakeSignal> m_listingSignal;
    // Drops a pending listing unused, waiting for its thread.
    void dropListing();

    // ==== cache/OpenFolder.cpp: opening and the four routes ====
public:
    void LoadFolder();
    // The command line's route, for its first argument as the user typed it.
    void OpenCommandLine(const QString& argument);
    void WMCopyData(const COPYDATASTRUCT* data);
    void WMDropFiles(const QStringList& fileNames);
    // For a file of a format that has a reader but is not turned on: a box that names the
    // setting and offers, as its default button, to turn the file's extension on (added to
    // [Option] Formats); true when the user took it, the format being on then.
    bool OfferFormat(const QString& path);

    // The listed folder. Filled only by LoadFolder (and FinishListing, its deferred end);
    // emptied by the destroy event and the destructor (app/MainForm.cpp).
    std::vector<std::unique_ptr<ImageEntry>> FEntries;

    // The opening of the picture decoding early (cache/EarlyDecode.h) shows it before its
    // folder is listed: the folder is listed and sorted on a thread of its own meanwhile, and
    // until that ends FEntries holds the chosen file's entry alone. Whatever needs the folder
    // (a step, Delete and its undoing, the read-ahead, the cache map) waits for the listing
    // first, as a step onto an undecoded entry waits for its decode.
    bool listingPending() const { return m_listing != nullptr; }
    // Puts a pending listing in place, waiting for it to end: the entries, the current index
    // and the cached run as LoadFolder would have left them, the chosen entry (and its picture)
    // kept. Raises LoadFolder's error when the chosen file is not among the entries. Does
    // nothing when no listing is pending.
    void WaitForListing();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    // ==== cache/LoadCurrent.cpp: decoding the current entry, waited for ====
public:
    // Decodes the current entry through the decode path (cache/Decoding.h), on this thread;
    // the hourglass shows meanwhile. A current index outside the list throws Exception.
    void LoadCurrent();

    // ==== cache/Idle.cpp: idle read-ahead, release, the memory probe ====
public:
    void ApplicationEvents1Idle(QObject* Sender, bool& Done);
    void ReleaseBehind();
    // Refreshes FMemStatus; returns the free fraction.
    double ProbeMemory();
    // Waits until no loader runs, serving its synchronous calls meanwhile.
    void WaitForLoader();
    // Puts the idle driver to sleep until free memory changes what a pass would show or do.
    void sleepUntilMemoryMatters();

    // The cached run in ring order, for the status bar's map (view/Gauges.cpp). Moved by the
    // read-ahead and the release here, by the steps (cache/Navigation.cpp) and reset by
    // LoadFolder.
    qint32 FCacheStart = 0;
    qint32 FCacheEnd = 0;
    // Set here when a loader starts, cleared by the loader as its last step
    // (cache/TLoadJpegThreadUnit.cpp); the one field shared between threads.
    std::atomic<bool> FLoading { false };
    qint32 FLoadingIndex = 0; // the entry the loader holds; set here
    // The last memory probe: ProbeMemory and the first probe in the construction write it;
    // the gauges and the loader read it.
    MEMORYSTATUSEX FMemStatus;
    // Loader thread objects that may not have been freed yet. Only the user-interface thread
    // touches the list.
    std::vector<QPointer<QThread>> m_loaders;
    // Notified by a loader when it queues a synchronous call and when it ends, so a wait for
    // the loader wakes at once. Each loader holds its own reference.
    std::shared_ptr<WakeSignal> m_loaderSignal = std::make_shared<WakeSignal>();
    // Wakes the idle driver when the memory watch (started by the first rest) finds figures
    // that matter; the watch goes before its signal.
    std::shared_ptr<WakeSignal> m_memorySignal = std::make_shared<WakeSignal>();
    std::unique_ptr<MemoryWatch> m_memoryWatch;

private:
    // Depth of the waits for the loader now running (navigation, WaitForLoader). Idle passes
    // inside a wait do nothing: the idle event belongs to the quiet moments of the message
    // loop, and a handler that processes pending messages while it waits is not one.
    int m_loaderWaits = 0;

    // ==== cache/Navigation.cpp: the two steps, and the queries every subsystem asks ====
public:
    // Whether entry i has a bitmap (an empty one counts: its file did not decode).
    bool isCached(int i) const;
    // Whether entry i takes its place in the cached run that the read-ahead and the releases
    // walk: it is cached, or the loader's decode of it failed (ImageEntry::DecodeFailed).
    bool inCachedRun(int i) const;
    // Whether the loader thread holds entry i now: it writes that entry's bitmap and sizes
    // until it clears FLoading, so the user-interface thread must not read them meanwhile.
    bool loaderHolds(int i) const;
    void ScrollBox1MouseWheelDown(
        QObject* Sender, Qt::KeyboardModifiers Shift, QPoint MousePos, bool& Handled);
    void ScrollBox1MouseWheelUp(QObject* Sender, Qt::KeyboardModifiers Shift, QPoint MousePos, bool& Handled);

    // The shown entry: moved by the steps here, set by LoadFolder.
    qint32 FCurrent = 0;
    // When the last step ended, for the idle pass's quiet time; set here and by the construction.
    quint32 FLastNavTick = 0;

    // ==== cache/TrashEntries.cpp: the current entry to the trash, and back ====
public:
    // Moves the current file to the desktop's trash, takes its entry out of the ring and shows
    // the next one; a file removed meanwhile leaves the ring the same way, with nothing to put
    // back. A file that cannot be trashed throws Exception naming it; nothing changes.
    void TrashCurrent();
    // Puts the last trashed file back where it was, its entry back in its place of the ring,
    // and shows it. Trashed files the trash no longer holds as this viewer left them (emptied,
    // or their name taken since) are forgotten on the way to the last one it does hold.
    // Throws Exception naming the file when it cannot go back.
    void RestoreTrashed();

    // The trashed entries, the last at the back; at most 100 are remembered.
    struct TTrashedEntry {
        std::unique_ptr<ImageEntry> entry;
        int index = 0; // its place in the ring
        TrashedFile trashed; // where the file lies in the trash, and its record
    };
    std::deque<TTrashedEntry> FTrashed;

private:
    void showAfterChange();

    // ==== cache/StepTo.cpp: the step onto any entry ====
public:
    // Makes entry k current and shows it, as a step does: decoded on the spot when it is not
    // cached, the cached run kept where k is on it or beside it and started anew at k
    // otherwise. An index outside the ring does nothing. Errors as LoadCurrent's.
    void StepTo(int k);

    // ==== view/ShowCurrent.cpp ====
public:
    void ShowCurrent();
    // The title, the file's facts, the picture's size (width x height, as shown) and the hint.
    void ShowFacts(const ImageEntry& entry, qint32 width, qint32 height);
    // The window as before the first picture: the bare title, no facts, no hint.
    void ShowNoFacts();
    // The place panel: the shown entry's place in the ring, and the zoom and turn while there
    // are any; wherever the panel cannot be seen (full screen hides the status bar, a narrow
    // window cuts the panel off), the same for two seconds in a corner of the picture (while
    // FFullScreenInfo). After a step, a zoom or a turn, once the window is sized for it.
    void ShowPlace();
    // [Option] FullScreenInfo (on unless 0), read by ReadSettings.
    bool FFullScreenInfo = true;
    // The place's text in the corner, and the time it stays (view/ShowCurrent.cpp).
    TCornerNote* PlaceInfo = nullptr;
    QTimer* PlaceInfoTimer = nullptr;
    // The display rule for the picture control's picture: full screen, else the fit mode.
    void ApplyDisplayRule();

    // ==== view/FirstPicture.cpp: the first opening's preview ====
public:
    // For the first opening (LoadFolder's, of the command line's file): paints the start's
    // preview of the current entry (cache/EarlyDecode.h) as a stand-in for its picture, with
    // the picture's facts, when the preview is done before the full decode, the fit mode
    // scales the picture and the preview covers what the window shows of it. True when it
    // did: the entry stays without a bitmap, and FinishFirstPicture decodes and shows it once
    // the full decode has ended. False, with nothing changed, where LoadCurrent must decode.
    bool ShowFirstPreview();
    // The rest of the first opening, queued when the full early decode has ended: the current
    // entry decoded (taking that decode) and shown, if it is still the one the preview stood
    // in for and nothing has decoded it since (a step away and back did); else the early decode
    // is dropped. Errors as LoadCurrent's.
    void FinishFirstPicture();
    // Whether a preview stands in for the first picture, its decode still to come.
    bool firstPicturePending() const { return !m_firstPending.isEmpty(); }

private:
    QString m_firstPending; // the file whose preview stands in, while its decode is to come
    // Wakes this thread for FinishFirstPicture when the early decode has ended.
    std::shared_ptr<WakeSignal> m_firstPictureSignal;

    // ==== view/FitModes.cpp: the fit modes and window sizing ====
public:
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
    // The frame's extents counted around the window (view/WindowFrame.h, countedFrame).
    QMargins countedWindowFrame() const;

    // The window-system sizes the sizing works with, set once by the construction
    // (app/MainForm.cpp).
    qint32 FExtraHeight = 0;
    qint32 FExtraWidth = 0;
    qint32 FFrameY = 0;
    qint32 FFrameX = 0;
    qint32 FMenuHeight = 0;
    qint32 FCaptionHeight = 0;
    qint32 FMinClientWidth = 0;

    // ==== view/Gauges.cpp ====
public:
    void UpdateMemoryText();
    // Whether the status bar would show new memory figures otherwise than shown ones (another
    // memory text or gauge); the rule holds only values, so any thread may run it.
    MemoryWatch::Matters memoryShownDiffers() const;
    void StatusBar1DrawPanel(TStatusBar* StatusBar, int Panel, const QRect& Rect, QPainter& Canvas);
    void ApplicationEvents1ShowHint(QString& HintStr, bool& CanShow, THintInfo& HintInfo);

    // ==== view/FullScreen.cpp: full screen, menu hiding, slide show ====
public:
    void Pop_FullScreenClick(QObject* Sender);
    void EnterFullScreen();
    void LeaveFullScreen();
    void Pop_ShowMenuClick(QObject* Sender);
    void SetMenuBarVisible(bool Visible);
    void Pop_SlideShowClick(QObject* Sender);
    void Timer1Timer(QObject* Sender);
    bool stayOnTop() const;

    // Written here: the window's bounds before full screen, and whether it is on.
    qint32 FSavedLeft = 0;
    qint32 FSavedTop = 0;
    qint32 FSavedHeight = 0;
    qint32 FSavedWidth = 0;
    bool FFullScreen = false;
    // What else leaving full screen puts back: the frame's extents before it went (which the
    // window sizing, view/FitModes.cpp, counts until the window is framed again), and whether
    // the window was maximized, over which normal bounds.
    QMargins FSavedFrame;
    bool FSavedMaximized = false;
    QRect FSavedNormalGeometry;

    // ==== view/Input.cpp: keyboard and mouse, the input table (view/Input.h) ====
public:
    // Runs the input table's rows for Input at When, in table order; returns whether a row
    // handled it (the wheel's rows report it).
    bool runInput(InputWhen When, int Input, QObject* Sender, QPoint Drag = QPoint());
    // Key is a Qt::Key value; Shift is not looked at. Runs the rows of the key's release.
    void FormKeyUp(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    // The same for a press, auto-repeated ones included.
    void FormKeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    void ScrollBox1MouseMove(QObject* Sender);
    // Runs the rows of a button pressed over the picture area.
    void ScrollBoxWndProc(QEvent* Message);
    // Runs the rows of a double click on the picture.
    void Image1DblClick(QObject* Sender);
    // Notes where the pointer is, and runs the drag rows while a drag is under way.
    void trackPointer(const QMouseEvent* mouse);

    // The scroll box's own event procedure, which ScrollBoxWndProc passes messages on to;
    // stored by FormCreate (app/MainForm.cpp).
    std::function<void(QEvent*)> FOldScrollBoxWndProc;

protected:
    void keyReleaseEvent(QKeyEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    // ==== view/ViewTools.cpp: zoom, pan, turn, trash, copy ====
public:
    // One zoom step: in (direction > 0) or out, around the pointer when it is over the
    // picture, else around the middle of the view.
    void ZoomStep(int direction);
    // Back to the fit mode's own display.
    void EndZoom();
    // Moves a picture larger than the view by move (logical pixels): the zoomed picture, or
    // the scroll box's content.
    void PanBy(QPoint move);
    // Turns the shown picture by quarters (positive: clockwise) in the view only.
    void TurnBy(int quarters);
    // Puts the shown picture on the clipboard, as an image and as its file's address.
    void CopyToClipboard();
    // The view tools' menu items (app/Commands.cpp), each doing what its key does.
    void Pop_ZoomInClick(QObject* Sender);
    void Pop_ZoomOutClick(QObject* Sender);
    void Pop_EndZoomClick(QObject* Sender);
    void Pop_TurnRightClick(QObject* Sender);
    void Pop_TurnLeftClick(QObject* Sender);
    void Pop_TrashClick(QObject* Sender);
    void Pop_PutBackClick(QObject* Sender);
    void Pop_CopyClick(QObject* Sender);

    // ==== view/Grid.cpp: the thumbnail grid ====
public:
    // Shows the grid in place of the picture, the current entry selected.
    void ShowGrid();
    // Back to the picture, stepping onto the grid's selected entry.
    void LeaveGrid();
    bool gridShown() const;
    // The grid shows the ring as it is now (after an opening, a trash or a put-back).
    void RefreshGrid();
    void GridMoveBy(GridMove move);
    void GridCellSize(int steps);
    // Trashes the selected entry, or puts the last trashed one back, as the picture's keys do.
    void GridTrash();
    void GridRestore();

    // Made by the first ShowGrid, in Panel1 beside the scroll box; hidden while the picture
    // shows. The maker goes before the grid (a member, the grid a child widget).
    TThumbnailGrid* Grid1 = nullptr;
    std::unique_ptr<ThumbnailMaker> m_thumbnails;

private:
    void buildGrid();

    // ==== view/PhotoPanel.cpp: the camera's record beside the picture (widgets/PhotoPanel.h) ====
public:
    // I: shows or hides the panel, and shows the current picture again in the area left.
    void TogglePhotoPanel();
    void SetPhotoPanelVisible(bool Visible);
    // Puts the panel where it goes: a column beside the picture in the window, over the
    // picture in full screen; hidden while not wanted.
    void placePhotoPanel();
    // The width the panel takes from the window's picture area; 0 while hidden or over it.
    int photoPanelWidth() const;
    // Fills the panel for the shown entry (its size as shown); nothing while it is hidden.
    void ShowPhotoRecord(const ImageEntry& entry, qint32 width, qint32 height);

    // Made by the first showing; [Window] RecordPanel in the settings file (app/Settings.cpp).
    TPhotoPanel* PhotoPanel1 = nullptr;
    bool FPhotoPanel = false;

    // ==== dialogs/OptionCommand.cpp, dialogs/HelpCommands.cpp ====
public:
    void Pop_OptionClick(QObject* Sender);
    void Pop_HelpClick(QObject* Sender);
    void VtroA1Click(QObject* Sender);
    void Pop_ExecClick(QObject* Sender);

    // ==== view/ViewState.h, view/ViewState.cpp: the view subsystem's own state ====
private:
    struct ViewState;
    static ViewState* createViewState(TMainForm* form);
    static void destroyViewState(ViewState* state);
    // The last member: it goes first, and its destructor cuts the components' events off
    // from the handlers (setComponentEvents) before any other field goes.
    std::unique_ptr<ViewState, void (*)(ViewState*)> m_view { createViewState(this), destroyViewState };
};
