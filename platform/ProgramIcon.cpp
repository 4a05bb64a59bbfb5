#include "platform/ProgramIcon.h"

#include <QImage>
#include <QImageReader>
#include <QString>

// The resources live in a static library: nothing would pull their object file into the
// program unless it is named, so register them on first use. (Q_INIT_RESOURCE must stand
// outside every namespace.)
static void registerResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(vantiro);
        return true;
    }();
    (void)done;
}

static const QString& iconPath()
{
    static const QString path = QStringLiteral(":/vantiro/vantiro.png");
    return path;
}

// Read with the PNG reader named: a reader left to find the format itself loads every image
// format plug-in installed first (TIFF, WebP, MNG and their libraries), a few milliseconds
// the window's first seconds do not need.
QPixmap programPixmap()
{
    registerResources();
    QImageReader reader(iconPath(), "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

QIcon programIcon()
{
    return QIcon(programPixmap());
}
