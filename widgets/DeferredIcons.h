#pragma once

#include <QProxyStyle>

// The application's style, with the menu bar's extension arrows read when first drawn.
//
// A menu bar asks the style for its extension button's icon when it is made, and the style
// reads that icon from Qt's resources through QImageReader, which, to find a reader for a PNG,
// loads every image format plug-in installed (TIFF, WebP, MNG and the libraries they need):
// 5 ms of the start on two processors, for a button shown only in a window too narrow for its
// menus. This style hands out an icon that asks the underlying style on its first paint or
// pixmap, and is the same icon from then on. Everything else is the underlying style's.
//
// Thread: user interface (a style).
class DeferredIconStyle : public QProxyStyle {
public:
    // Wraps a new instance of the style named key (QStyle::name() of the style Qt chose).
    explicit DeferredIconStyle(const QString& key);

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
        const QWidget* widget = nullptr) const override;
};

// Installs DeferredIconStyle as the application's style, in place of the one Qt chose.
void installDeferredIconStyle();
