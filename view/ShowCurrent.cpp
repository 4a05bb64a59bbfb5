#include "app/MainUnit.h"
#include "platform/FileNames.h"

#include "view/StatusTexts.h"
#include "view/ViewState.h"
#include "view/ViewTools.h"

#include <QLabel>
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
}

void TMainForm::ShowFacts(const ImageEntry& entry, qint32 width, qint32 height)
{
    setWindowTitle(QStringLiteral("Vtro - ") + shownFileName(entry.FileName));
    const QLocale locale = QLocale::system();
    StatusBar1->setPanelText(kFactsPanel, fileFactsText(entry.FileTime, entry.FileSize, locale));
    StatusBar1->setPanelText(kSizePanel, dimensionsText(width, height));
    StatusBar1->setHint(
        hintText(shownFileName(entry.FileName), entry.FileTime, entry.FileSize, width, height, locale));
    ShowPlace();
    ShowPhotoRecord(entry, width, height);
}

void TMainForm::ShowPlace()
{
    const bool shown = FCurrent >= 0 && size_t(FCurrent) < FEntries.size();
    const QString text = shown
        ? placeText(FCurrent, qint32(FEntries.size()), Image1->zoom(), FEntries[size_t(FCurrent)]->Turns)
        : QString();
    StatusBar1->setPanelText(kPlacePanel, text);
    if (!FFullScreen || !FFullScreenInfo || text.isEmpty()) {
        if (PlaceInfo)
            PlaceInfo->hide();
        return;
    }
    if (!PlaceInfo) {
        PlaceInfo = new QLabel(ScrollBox1);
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
    PlaceInfo->setText(text);
    PlaceInfo->adjustSize();
    // The top right corner, clear of the picture's edge.
    PlaceInfo->move(ScrollBox1->width() - PlaceInfo->width() - kPlaceInfoMargin, kPlaceInfoMargin);
    PlaceInfo->show();
    PlaceInfo->raise();
    PlaceInfoTimer->start();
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
