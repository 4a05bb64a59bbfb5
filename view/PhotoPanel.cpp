#include "app/MainUnit.h"

#include "platform/FileNames.h"
#include "view/PhotoRecordRows.h"
#include "widgets/PhotoPanel.h"

#include <QBoxLayout>

// The record panel: I shows and hides it; it stands beside the picture in the window, so the
// picture's area is narrower by its width, and over the picture in full screen. Hidden (the
// default), it is not made at all and costs a step nothing.

void TMainForm::TogglePhotoPanel()
{
    SetPhotoPanelVisible(!FPhotoPanel);
    if (!FEntries.empty())
        ShowCurrent();
}

void TMainForm::SetPhotoPanelVisible(bool Visible)
{
    FPhotoPanel = Visible;
    if (Visible && !PhotoPanel1) {
        PhotoPanel1 = new TPhotoPanel(centralWidget());
        PhotoPanel1->hide();
    }
    placePhotoPanel();
    if (!Visible && PhotoPanel1)
        PhotoPanel1->clear();
}

void TMainForm::placePhotoPanel()
{
    if (!PhotoPanel1)
        return;
    if (!FPhotoPanel) {
        PhotoPanel1->hide();
        return;
    }
    QWidget* home = FFullScreen ? Panel1 : centralWidget();
    if (PhotoPanel1->parentWidget() != home) {
        PhotoPanel1->setOverlay(false);
        PhotoPanel1->setParent(home);
    }
    if (FFullScreen) {
        PhotoPanel1->setOverlay(true);
    } else if (auto* row = centralWidget()->findChild<QBoxLayout*>(QStringLiteral("PictureRow"))) {
        row->addWidget(PhotoPanel1, 0);
    }
    PhotoPanel1->show();
}

int TMainForm::photoPanelWidth() const
{
    return PhotoPanel1 && FPhotoPanel && !FFullScreen ? PhotoPanel1->width() : 0;
}

void TMainForm::ShowPhotoRecord(const ImageEntry& entry, qint32 width, qint32 height)
{
    if (!FPhotoPanel || !PhotoPanel1)
        return;
    TPhotoFileFacts facts;
    facts.fileName = shownFileName(entry.FileName);
    facts.fileSize = quint32(entry.FileSize);
    facts.fileTime = entry.FileTime;
    facts.width = width;
    facts.height = height;
    facts.turns = entry.Turns;
    const QLocale locale = QLocale::system();
    PhotoPanel1->showFile(fileNameToBytes(entry.FileName),
        [facts, locale](const TPhotoRecord& record) { return photoRecordRows(facts, record, locale); });
}
