// qt-step: the Qt Widgets floor of a step onto a cached picture, for the peer harness. Every
// picture named is decoded and fitted to the screen before the window shows (its launch figure
// means nothing); a Right key paints the next one, one drawImage of a screen-sized copy, and
// nothing else: no menu, no status bar, no title. Beside the reference viewer's cached step
// (plain Xlib, memcpy and XShmPutImage) it shows what Qt's own event and paint path adds.
//
//   qt-step FILE...
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <vector>

namespace {

class Steps : public QWidget {
public:
    std::vector<QImage> pictures;
    size_t current = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        if (!pictures.empty())
            painter.drawImage(0, 0, pictures[current]);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Right && !pictures.empty()) {
            current = (current + 1) % pictures.size();
            update();
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Steps steps;
    steps.setAttribute(Qt::WA_OpaquePaintEvent);
    const QSize screen = QGuiApplication::primaryScreen()->size();
    for (int i = 1; i < argc; ++i) {
        const QImage fitted = QImage(QString::fromLocal8Bit(argv[i]))
                                  .scaled(screen, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                  .convertToFormat(QImage::Format_RGB32);
        QImage canvas(screen, QImage::Format_RGB32);
        canvas.fill(Qt::black);
        QPainter(&canvas).drawImage(
            (screen.width() - fitted.width()) / 2, (screen.height() - fitted.height()) / 2, fitted);
        steps.pictures.push_back(canvas);
    }
    steps.showFullScreen();
    return app.exec();
}
