#include "app/MainUnit.h"
#include "platform/FileNames.h"

#include "view/StatusTexts.h"
#include "view/ViewState.h"
#include "view/ViewTools.h"
#include "view/WindowFrame.h"
#include "widgets/CornerNote.h"

#include <QTimer>

namespace {
constexpr int kFactsPanel = 3;
constexpr int kSizePanel = 4;
constexpr int kPlacePanel = 6;
// How long the place shows in full screen.
constexpr int kPlaceInfoMs = 2000;
constexpr int kPlaceInfoMargin = 8;
} // namespace

void TMainForm::ShowCurrent()
{
    // Only a decoded entry is shown. Nothing is shown for an index outside the list, for an
    // entry never decoded (an opening whose chosen file was not found leaves one current), or
    // for the entry the loader is decoding: a handler run inside a step's wait for the loader
    // (leaving full screen, say) would read it while the loader writes it. The waiting step
    // shows that entry once the loader is done with it.
    if (FCurrent < 0 || size_t(FCurrent) >= FEntries.size() || loaderHolds(FCurrent) || !isCached(FCurrent))
        return;
    const ImageEntry& entry = *FEntries[size_t(FCurrent)];
    RefreshGrid();

    // Shares the cached bitmap's pixels; a later release of the cache entry leaves it intact.
    // A turned entry shows a turned copy, made once for as long as it is shown.
    if (entry.Turns == 0) {
        m_view->turned = QImage();
        Image1->setPicture(*entry.Bitmap);
    } else {
        if (m_view->turnedFrom != entry.Bitmap->cacheKey() || m_view->turnedBy != entry.Turns
            || m_view->turned.isNull()) {
            m_view->turned = turnedPicture(*entry.Bitmap, entry.Turns);
            m_view->turnedFrom = entry.Bitmap->cacheKey();
            m_view->turnedBy = entry.Turns;
        }
        Image1->setPicture(m_view->turned);
    }

    const bool across = entry.Turns % 2 != 0;
    ShowFacts(entry, across ? entry.Height : entry.Width, across ? entry.Width : entry.Height);
    ApplyDisplayRule();
    // After the display rule, which may have sized the window: whether the place panel is seen
    // is the window's as the step leaves it.
    ShowPlace();
}

void TMainForm::ShowFacts(const ImageEntry& entry, qint32 width, qint32 height)
{
    setWindowTitle(QStringLiteral("Vtro - ") + shownFileName(entry.FileName));
    const QLocale locale = QLocale::system();
    StatusBar1->setPanelText(kFactsPanel, fileFactsText(entry.FileTime, entry.FileSize, locale));
    StatusBar1->setPanelText(kSizePanel, dimensionsText(width, height));
    StatusBar1->setHint(
        hintText(shownFileName(entry.FileName), entry.FileTime, entry.FileSize, width, height, locale));
    ShowPhotoRecord(entry, width, height);
}

void TMainForm::ShowPlace()
{
    const bool shown = FCurrent >= 0 && size_t(FCurrent) < FEntries.size();
    const QString text = shown
        ? placeText(FCurrent, qint32(FEntries.size()), Image1->zoom(), FEntries[size_t(FCurrent)]->Turns)
        : QString();
    StatusBar1->setPanelText(kPlacePanel, text);
    // The corner stands in for the panel wherever the panel cannot be seen: in full screen,
    // which hides the status bar, and in a window too narrow for the panels (the designed six,
    // at their texts' widths, already fill the window's first width). Layout first, so the bar
    // has the window's width as the step left it.
    layoutNow(this);
    if (!FFullScreenInfo || text.isEmpty() || StatusBar1->panelWhole(kPlacePanel)) {
        if (PlaceInfo)
            PlaceInfo->hide();
        return;
    }
    if (!PlaceInfo) {
        // Over the picture's area, the scroll box less its scroll bars.
        PlaceInfo = new TCornerNote(ScrollBox1, ScrollBox1->viewport(), kPlaceInfoMargin);
        PlaceInfo->setObjectName(QStringLiteral("PlaceInfo"));
        PlaceInfo->setAutoFillBackground(true);
        PlaceInfo->setMargin(4);
        QPalette colours = PlaceInfo->palette();
        colours.setColor(QPalette::Window, QColor(0, 0, 0, 160));
        colours.setColor(QPalette::WindowText, Qt::white);
        PlaceInfo->setPalette(colours);
        PlaceInfoTimer = new QTimer(this);
        PlaceInfoTimer->setSingleShot(true);
        PlaceInfoTimer->setInterval(kPlaceInfoMs);
        connect(PlaceInfoTimer, &QTimer::timeout, PlaceInfo, &QWidget::hide);
    }
    PlaceInfo->showText(text);
    PlaceInfoTimer->start(kPlaceInfoMs); // the whole time again, whatever ran before
}

void TMainForm::ShowNoFacts()
{
    setWindowTitle(QStringLiteral("Vtro"));
    StatusBar1->setPanelText(kFactsPanel, QString());
    StatusBar1->setPanelText(kSizePanel, QString());
    StatusBar1->setHint(QString());
    ShowPlace();
}

void TMainForm::ApplyDisplayRule()
{
    // The first that holds.
    if (FFullScreen) {
        FitIfLarger();
        Image1->setAlign(alClient);
    } else if (Pop_FitToDesktop->isChecked()) {
        SizeWindowToImage();
    } else if (Pop_FitToWindowOnlyBig->isChecked()) {
        FitIfLarger();
    } else if (Pop_NoFit->isChecked()) {
        ShowActualSize();
    } else if (Pop_FitToWindow->isChecked()) {
        StretchToPanel();
    }
}
