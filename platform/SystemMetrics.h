#pragma once

#include <QRect>
#include <QSize>

// Window-system sizes that the window sizing rules need.
class ISystemMetrics {
public:
    virtual ~ISystemMetrics() = default;
    virtual int frameX() = 0; // SM_CXFRAME: width of one side frame
    virtual int frameY() = 0; // SM_CYFRAME: height of the bottom frame
    virtual int menuHeight() = 0; // SM_CYMENU
    virtual int captionHeight() = 0; // SM_CYCAPTION
    virtual QRect workArea() = 0; // the primary screen's available geometry
    virtual QSize screenSize() = 0; // the primary screen's size
};

// Frame and caption from the window manager's decorations where a shown window reveals
// them, else from the style; screens from QGuiApplication's primary screen.
class QtSystemMetrics : public ISystemMetrics {
public:
    int frameX() override;
    int frameY() override;
    int menuHeight() override;
    int captionHeight() override;
    QRect workArea() override;
    QSize screenSize() override;
};
