#include "app/MainUnit.h"

#include "app/Commands.h"
#include "cache/EarlyDecode.h"
#include "platform/ErrorGuard.h"
#include "platform/Fonts.h"
#include "platform/ProgramIcon.h"
#include "view/Input.h"
#include "view/StatusPanels.h"

#include <QContextMenuEvent>
#include <QFont>
#include <QLayout>
#include <QVBoxLayout>
#include <exception>

TMainForm* MainForm = nullptr;

namespace {
// MainForm is set before anything of the window is constructed, as the base's argument.
QWidget* registerMainForm(TMainForm* form, QWidget* owner)
{
    MainForm = form;
    return owner;
}
} // namespace

std::unique_ptr<TMainForm> CreateForm(TServices services)
{
    auto form = std::make_unique<TMainForm>(std::move(services));
    TMainForm* f = form.get();
    // The window's own preparation for showing (the style's polish and the first layout) is
    // done before the create event opens the command line's picture: that opening waits for
    // the picture's decode, begun at the entry point, and the polish overlaps it. (The window
    // system's window is left to the show: made earlier, it would take a move before the
    // first map as the position inside the frame.)
    f->ensurePolished();
    if (QLayout* layout = f->layout())
        layout->activate();
    guarded([f] { f->FormCreate(f); });
    return form;
}

TMainForm::TMainForm(TServices services, QWidget* owner)
    : QMainWindow(registerMainForm(this, owner))
    , m_services(std::move(services))
{
    buildComponents();

    // The fields the construction sets itself; the settings and the first probe follow.
    FExtApp.clear();
    FMinClientWidth = 200;
    FCacheEnd = 0;
    FCacheStart = 0;
    FEntries.clear();
    FLastNavTick = m_services.clock->timeGetTime();

    // The window-system sizes, taken once: window sizing works with them from here on.
    ISystemMetrics& metrics = *m_services.metrics;
    FFrameY = metrics.frameY();
    FFrameX = metrics.frameX();
    FMenuHeight = metrics.menuHeight();
    FCaptionHeight = metrics.captionHeight();
    FExtraHeight = 2 * FFrameY + FMenuHeight + FCaptionHeight + StatusBar1->height();
    FExtraWidth = 2 * FFrameX;

    // The settings (running the stored fit command), then the first memory probe and its
    // text, so the status bar shows memory before any file is opened.
    ReadSettings();
    FFullScreen = false;
    FMemStatus.dwLength = 64;
    m_services.memory->GlobalMemoryStatusEx(FMemStatus);
    UpdateMemoryText();
}

TMainForm::~TMainForm()
{
    // The first picture's decode, if still to come, posts nothing to a window that is gone.
    if (firstPicturePending())
        cancelEarlyDecodeNotice();
    destroyOnce();
    // The destroy event may have stopped early (an unwritable settings file): a loader still
    // decoding must be done with its entry before the entries go with the window.
    WaitForLoader();
    // A listing still being made ends before its signal goes with the window.
    dropListing();
    FEntries.clear();
    MainForm = MainForm == this ? nullptr : MainForm;
}

void TMainForm::buildComponents()
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Vtro"));
    // The icon is read from its picture when the event loop first runs, while the window
    // system maps the new window: read here, it would hold up the first picture (2 to 4 ms).
    QMetaObject::invokeMethod(
        this, [this] { setWindowIcon(programIcon()); }, Qt::QueuedConnection);
    setFont(mainWindowFont());
    resize(952, 700);

    auto* client = new QWidget(this);
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel1 = new QWidget(client);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);

    ScrollBox1 = new TScrollBox(Panel1);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    panelLayout->addWidget(ScrollBox1);

    Image1 = new TImage;
    Image1->setObjectName(QStringLiteral("Image1"));
    ScrollBox1->setWidget(Image1);
    Image1->AutoSize = true;
    Image1->Center = true;
    Image1->setProportional(true);
    Image1->setStretch(true);
    Image1->setAlign(alClient);

    StatusBar1 = new TStatusBar(client);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    // The designed six, then the place panel of our own (view/ShowCurrent.cpp).
    const int widths[] = { 160, 100, 150, 180, 250, 50, 100 };
    for (int i = 0; i < 7; ++i) {
        TStatusPanel panel;
        panel.Width = widths[i];
        panel.Style = (i == 1 || i == 2) ? psOwnerDraw : psText;
        StatusBar1->Panels.append(panel);
    }
    // Room for each panel's longest text in the fonts this system has. The texts are measured
    // when the event loop first runs, before the window's first paint, while the window system
    // maps the new window: measured here, they would hold up the first picture (about 3 ms of
    // text layout). The panel widths change no size of the window.
    QMetaObject::invokeMethod(
        this, [this] { fitStatusPanels(*StatusBar1, QLocale::system()); }, Qt::QueuedConnection);
    StatusBar1->setFixedHeight(19);

    // The picture's area and, at its right, the record panel while it is shown
    // (view/PhotoPanel.cpp).
    auto* pictureRow = new QHBoxLayout;
    pictureRow->setObjectName(QStringLiteral("PictureRow"));
    pictureRow->setContentsMargins(0, 0, 0, 0);
    pictureRow->setSpacing(0);
    pictureRow->addWidget(Panel1, 1);
    layout->addLayout(pictureRow, 1);
    layout->addWidget(StatusBar1, 0);
    setCentralWidget(client);

    OpenDialog1 = new TOpenDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->Filter = Caption::OpenFilter();
    OpenDialog1->FilterIndex = 1;
    if (m_services.runOpenDialog)
        OpenDialog1->executeOverride = m_services.runOpenDialog;

    ApplicationEvents1 = new TApplicationEvents(this);
    ApplicationEvents1->setObjectName(QStringLiteral("ApplicationEvents1"));

    Timer1 = new TTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setEnabled(false);
    Timer1->setInterval(3000);

    buildMenus();

    setComponentEvents(true);
}

void TMainForm::setComponentEvents(bool on)
{
    if (on == m_componentEvents)
        return;
    m_componentEvents = on;
    const auto set = [on](auto& event, auto handler) {
        if (on)
            event = std::move(handler);
        else
            event = nullptr;
    };
    // Each event of the components, through the error guard.
    set(ApplicationEvents1->OnIdle,
        [this](bool& Done) { guarded([&] { ApplicationEvents1Idle(this, Done); }); });
    set(StatusBar1->OnDrawPanel, [this](TStatusBar* bar, int panel, const QRect& rect, QPainter& canvas) {
        guarded([&] { StatusBar1DrawPanel(bar, panel, rect, canvas); });
    });
    set(StatusBar1->OnShowHint, [this](QString& hint, bool& canShow, THintInfo& info) {
        guarded([&] { ApplicationEvents1ShowHint(hint, canShow, info); });
    });
    set(ScrollBox1->OnMouseMove, [this] { guarded([&] { ScrollBox1MouseMove(ScrollBox1); }); });
    set(Image1->OnMouseMove, [this] { guarded([&] { ScrollBox1MouseMove(Image1); }); });
    set(Image1->OnDblClick, [this] { guarded([&] { Image1DblClick(Image1); }); });
    set(ScrollBox1->OnMouseWheelDown, [this] {
        bool handled = false;
        guarded([&] { handled = runInput(InputWhen::WheelNotch, WheelTowardsUser, ScrollBox1); });
        return handled;
    });
    set(ScrollBox1->OnMouseWheelUp, [this] {
        bool handled = false;
        guarded([&] { handled = runInput(InputWhen::WheelNotch, WheelAwayFromUser, ScrollBox1); });
        return handled;
    });
    set(Timer1->OnTimer, [this] { guarded([&] { Timer1Timer(Timer1); }); });
    // The scroll box's hook, which the create event installs last, gives way to the box's own
    // procedure.
    if (!on)
        ScrollBox1->WindowProc = FOldScrollBoxWndProc;
}

void TMainForm::FormCreate(QObject*)
{
    // A file named on the command line. The path is made absolute against our own working
    // directory first, so the folder rule lists the folder the user meant. A file that fails to
    // open is reported only once drops and the scroll box's hook are in place: a bad file must
    // not cost the whole run its drops and its extra mouse buttons.
    std::exception_ptr openError;
    const QStringList& args = m_services.arguments;
    if (args.size() > 1) {
        try {
            OpenCommandLine(args.at(1));
        } catch (...) {
            openError = std::current_exception();
        }
    }
    // A target for dropped files.
    setAcceptDrops(true);
    // The scroll box's event procedure passes through our hook.
    FOldScrollBoxWndProc = ScrollBox1->WindowProc;
    ScrollBox1->WindowProc = [this](QEvent* message) { ScrollBoxWndProc(message); };
    if (openError)
        std::rethrow_exception(openError);
}

void TMainForm::destroyOnce()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    guarded([this] { FormDestroy(this); });
}

void TMainForm::FormDestroy(QObject*)
{
    if (m_services.help)
        m_services.help->closeAll();
    WriteSettings();
    // A loader may still be decoding into an entry: let it finish before the list goes.
    WaitForLoader();
    dropListing();
    FEntries.clear();
    setAcceptDrops(false);
}

void TMainForm::contextMenuEvent(QContextMenuEvent* event)
{
    PopupMenu1->popup(event->globalPos());
    event->accept();
}
