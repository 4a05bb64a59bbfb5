#include "platform/ProgramIcon.h"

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

QIcon programIcon()
{
    registerResources();
    return QIcon(iconPath());
}

QPixmap programPixmap()
{
    registerResources();
    return QPixmap(iconPath());
}
