#pragma once

#include <QIcon>
#include <QPixmap>

// The program's own icon (48 × 48), from the resources compiled into the program.
QIcon programIcon();
QPixmap programPixmap();
