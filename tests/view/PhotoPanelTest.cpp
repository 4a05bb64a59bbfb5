// The record panel through I on the offscreen platform: beside the picture in the window
// (the picture's area narrower by its width, nothing else moved), over the picture in full
// screen, filled from the shown file's Exif off the user-interface thread and following each
// step; whether it shows is kept in the settings file.

#include "ViewFixture.h"

#include "codecs/PhotoRecord.h"
#include "platform/ProfileFile.h"
#include "widgets/PhotoPanel.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <exiv2/exiv2.hpp>

namespace {

// A JPEG whose Exif names its camera; the model tells the files apart.
void writeCameraJpeg(const QString& path, const char* model)
{
    writeJpeg(path, 64, 48);
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->exifData()["Exif.Image.Make"] = "Kamerawerk";
    image->exifData()["Exif.Image.Model"] = model;
    image->exifData()["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 125);
    image->writeMetadata();
}

class PhotoPanelTest : public ViewForm {
protected:
    void SetUp() override
    {
        ViewForm::SetUp();
        listPictures(2);
        for (int i = 0; i < 2; ++i) {
            const QString path = dir.filePath(QStringLiteral("%1.jpg").arg(i));
            writeCameraJpeg(path, i == 0 ? "First Body" : "Second Body");
            form->FEntries[size_t(i)]->FileName = path;
        }
        form->ShowCurrent();
        QApplication::processEvents();
    }

    void key(int code)
    {
        QKeyEvent down(QEvent::KeyPress, code, Qt::NoModifier);
        deliver(form->ScrollBox1, &down);
        QKeyEvent up(QEvent::KeyRelease, code, Qt::NoModifier);
        deliver(form->ScrollBox1, &up);
        QApplication::processEvents();
    }

    // The value of the row of that caption once the record has been read; "-" for no row.
    QString shownValue(const QString& caption)
    {
        const QDeadlineTimer deadline(30000);
        while (form->PhotoPanel1->reading() && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_FALSE(form->PhotoPanel1->reading());
        for (const TPhotoRow& row : form->PhotoPanel1->rows()) {
            if (row.caption == caption)
                return row.value;
        }
        return QStringLiteral("-");
    }

    QTemporaryDir dir;
};

TEST_F(PhotoPanelTest, IShowsTheRecordBesideThePictureAndHidesIt)
{
    const QRect pictureArea = form->Panel1->geometry();
    EXPECT_EQ(form->PhotoPanel1, nullptr); // never shown: never made

    key(Qt::Key_I);
    ASSERT_NE(form->PhotoPanel1, nullptr);
    EXPECT_TRUE(form->PhotoPanel1->isVisible());
    EXPECT_FALSE(form->PhotoPanel1->overlay());
    EXPECT_EQ(shownValue(QStringLiteral("機種")), "First Body");
    EXPECT_EQ(shownValue(QStringLiteral("メーカー")), "Kamerawerk");
    EXPECT_EQ(shownValue(QStringLiteral("露出時間")), "1/125 s");
    EXPECT_EQ(shownValue(QStringLiteral("ファイル名")), "0.jpg");
    EXPECT_EQ(shownValue(QStringLiteral("画像サイズ")), "64 x 48");
    EXPECT_EQ(shownValue(QStringLiteral("レンズ")), "-"); // not recorded: no row
    // Beside the picture: the picture's area gives up the panel's width, and no more.
    const QRect beside = form->Panel1->geometry();
    EXPECT_EQ(beside.topLeft(), pictureArea.topLeft());
    EXPECT_EQ(beside.height(), pictureArea.height());
    EXPECT_EQ(beside.width(), pictureArea.width() - form->PhotoPanel1->width());
    EXPECT_EQ(form->PhotoPanel1->geometry().left(), beside.right() + 1);

    // A step shows the next file's record, and a turn its turned size.
    key(Qt::Key_Space);
    EXPECT_EQ(shownValue(QStringLiteral("機種")), "Second Body");
    key(Qt::Key_R);
    EXPECT_EQ(shownValue(QStringLiteral("画像サイズ")), "48 x 64");

    key(Qt::Key_I);
    EXPECT_FALSE(form->PhotoPanel1->isVisible());
    QApplication::processEvents();
    EXPECT_EQ(form->Panel1->geometry(), pictureArea);
    EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join('\n').toStdString();
}

TEST_F(PhotoPanelTest, InFullScreenThePanelLiesOverThePicture)
{
    key(Qt::Key_I);
    key(Qt::Key_Return);
    ASSERT_TRUE(form->FFullScreen);
    QApplication::processEvents();
    EXPECT_TRUE(form->PhotoPanel1->overlay());
    EXPECT_EQ(form->PhotoPanel1->parentWidget(), form->Panel1);
    EXPECT_TRUE(form->PhotoPanel1->isVisible());
    // The picture has the whole screen.
    EXPECT_EQ(form->Panel1->width(), form->width());
    EXPECT_TRUE(form->Panel1->rect().contains(form->PhotoPanel1->geometry()));
    EXPECT_EQ(shownValue(QStringLiteral("機種")), "First Body");

    key(Qt::Key_Return);
    ASSERT_FALSE(form->FFullScreen);
    QApplication::processEvents();
    EXPECT_FALSE(form->PhotoPanel1->overlay());
    EXPECT_NE(form->PhotoPanel1->parentWidget(), form->Panel1);
    EXPECT_EQ(form->Panel1->width(), form->width() - form->PhotoPanel1->width());
}

TEST_F(PhotoPanelTest, WhetherItShowsIsKeptInTheSettingsFile)
{
    const QString settings = ts.services.settingsPath;
    const auto kept = [&] {
        return TIniFile(settings).ReadString(
            QStringLiteral("Window"), QStringLiteral("RecordPanel"), QStringLiteral("-"));
    };
    // Never shown: the file does not gain the key.
    form->WriteSettings();
    EXPECT_EQ(kept(), "-");
    key(Qt::Key_I);
    form->WriteSettings();
    EXPECT_EQ(kept(), "1");

    auto again = CreateForm(ts.services);
    EXPECT_TRUE(again->FPhotoPanel);
    ASSERT_NE(again->PhotoPanel1, nullptr);
    again->TogglePhotoPanel();
    again->WriteSettings();
    EXPECT_EQ(kept(), "0");
}

} // namespace

namespace {

// Sized to the picture, the window holds the picture at its own size beside the panel.
TEST_F(PhotoPanelTest, AWindowSizedToThePictureMakesRoomForThePanel)
{
    listPictures({ QSize(400, 300) });
    form->Pop_FitToDesktopClick(form.get());
    form->ShowCurrent();
    QApplication::processEvents();
    const int alone = form->width();
    key(Qt::Key_I);
    QApplication::processEvents();
    EXPECT_EQ(form->width(), alone + form->PhotoPanel1->width());
    EXPECT_EQ(form->Image1->Picture().size(), QSize(400, 300));
    EXPECT_GE(form->ScrollBox1->viewport()->width(), 400);
}

} // namespace
