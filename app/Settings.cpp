#include "app/MainUnit.h"

#include "app/Commands.h"
#include "codecs/PictureFormats.h"
#include "platform/ProfileFile.h"
#include "view/WindowSizing.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <limits>

// The settings file: read once during construction, written once by the destroy event.

namespace {

// Where the program places its own window: on X. A Wayland compositor places windows itself
// and tells no client where they are; the offscreen platform has no desktop to remember.
bool placesItsWindow()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

QList<QRect> workAreas()
{
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    return areas;
}

} // namespace

void TMainForm::ReadSettings()
{
    const TIniFile ini(m_services.settingsPath);
    // A write killed before its new file took the old one's place left that file beside it.
    ini.RemoveStrayTemporaries();

    const qint32 top = ini.ReadInteger(QStringLiteral("Window"), QStringLiteral("Top"), 0);
    const qint32 left = ini.ReadInteger(QStringLiteral("Window"), QStringLiteral("Left"), 0);
    move(left, top);
    // NOTE: the window system chooses the first position of the window, which replaces the
    // stored edges; without this Qt would pin the window to them.
    setAttribute(Qt::WA_Moved, false);
    // Where the window is placed by the program, the place it had at the last teardown is its
    // place from here on, so that the first picture's sizing starts from it (and a picture too
    // large for the work area takes the window to the origin). The window does not exist yet:
    // Qt takes the move as the frame's corner, which is what was stored. The first show keeps
    // the window, as sized by then, inside the work area.
    if (placesItsWindow()
        && !ini.ReadString(QStringLiteral("Window"), QStringLiteral("Top"), QString()).isEmpty()) {
        move(left, top);
        m_storedPlace = true;
    }

    switch (ini.ReadInteger(QStringLiteral("Window"), QStringLiteral("Fit"), 2)) {
    case kFitToWindow:
        Pop_FitToWindowClick(this);
        break;
    case kNoFit:
        Pop_NoFitClick(this);
        break;
    case kFitToDesktop:
        Pop_FitToDesktopClick(this);
        break;
    default:
        Pop_FitToWindowOnlyBigClick(this);
        break;
    }

    FTimeDelay = ini.ReadInteger(QStringLiteral("Buffer"), QStringLiteral("TimeDelay"), 500);
    // Rounded to single precision. A figure beyond its range (1e39) has no single-precision
    // value: it counts as the default, as text that does not convert does, so it is never
    // used as infinity nor written back as "INF".
    const double threshold = ini.ReadFloat(QStringLiteral("Buffer"), QStringLiteral("MemoryThreshold"), 0.2);
    FMemoryThreshold
        = std::fabs(threshold) <= double(std::numeric_limits<float>::max()) ? float(threshold) : 0.2f;
    // Seconds to milliseconds in unsigned 32-bit arithmetic, as the timer counts them.
    const qint32 seconds = ini.ReadInteger(QStringLiteral("SlideShow"), QStringLiteral("Interval"), 3);
    Timer1->setInterval(quint32(seconds) * 1000u);
    FExtApp = ini.ReadString(QStringLiteral("Option"), QStringLiteral("ExtApp"), QString());
    FFullScreenInfo = ini.ReadInteger(QStringLiteral("Option"), QStringLiteral("FullScreenInfo"), 1) != 0;
    FFormats = ini.ReadString(QStringLiteral("Option"), QStringLiteral("Formats"), QString());
    FPictureFormats = PictureFormatChoice::fromSetting(FFormats);
    if (ini.ReadInteger(QStringLiteral("Window"), QStringLiteral("RecordPanel"), 0) != 0)
        SetPhotoPanelVisible(true);
    OpenDialog1->Filter = Caption::OpenFilter(FPictureFormats);
}

void TMainForm::WriteSettings()
{
    TIniFile ini(m_services.settingsPath);

    // The pop-up's checked fit item; with none checked, fit to window.
    const qint32 fit = qMax(commandState().fitCode, qint32(kFitToWindow));
    ini.WriteInteger(QStringLiteral("Window"), QStringLiteral("Fit"), fit);
    ini.WriteInteger(QStringLiteral("Buffer"), QStringLiteral("TimeDelay"), FTimeDelay);
    ini.WriteFloat(QStringLiteral("Buffer"), QStringLiteral("MemoryThreshold"), double(FMemoryThreshold));
    ini.WriteInteger(
        QStringLiteral("SlideShow"), QStringLiteral("Interval"), qint32(Timer1->Interval() / 1000u));
    ini.WriteString(QStringLiteral("Option"), QStringLiteral("ExtApp"), FExtApp);
    // The further formats: a file that never named any does not gain the key.
    if (!FFormats.isEmpty() || ini.ValueExists(QStringLiteral("Option"), QStringLiteral("Formats")))
        ini.WriteString(QStringLiteral("Option"), QStringLiteral("Formats"), FFormats);
    // The record panel: a file that never had it shown does not gain the key.
    if (FPhotoPanel || ini.ValueExists(QStringLiteral("Window"), QStringLiteral("RecordPanel")))
        ini.WriteInteger(QStringLiteral("Window"), QStringLiteral("RecordPanel"), FPhotoPanel ? 1 : 0);
    if (placesItsWindow()) {
        // The frame's corner; in full screen, the one the window goes back to. Both edges in
        // one rewrite, so that no end of the program leaves one edge of another place.
        const QPoint corner = FFullScreen ? QPoint(FSavedLeft, FSavedTop) : frameGeometry().topLeft();
        ini.WriteValues({ { QStringLiteral("Window"), QStringLiteral("Top"), QString::number(corner.y()) },
            { QStringLiteral("Window"), QStringLiteral("Left"), QString::number(corner.x()) } });
    }
}

void TMainForm::setVisible(bool visible)
{
    // The first show, before the window system's window exists: a move is still the frame's.
    if (visible && m_storedPlace && !testAttribute(Qt::WA_WState_Created)) {
        const QMargins frame = countedWindowFrame();
        const QRect bounds(pos(), size().grownBy(frame));
        move(placeWithin(bounds, workAreas()));
    }
    if (visible)
        m_storedPlace = false;
    QMainWindow::setVisible(visible);
}
