#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>
#include <optional>

// Window-system sizes that the window sizing rules need.
class ISystemMetrics {
public:
    virtual ~ISystemMetrics() = default;
    virtual int frameX() = 0; // SM_CXFRAME: width of one side frame
    virtual int frameY() = 0; // SM_CYFRAME: height of the bottom frame
    virtual int menuHeight() = 0; // SM_CYMENU
    virtual int captionHeight() = 0; // SM_CYCAPTION: the rest of the top decoration
    virtual QRect workArea() = 0; // the primary screen's available geometry
    virtual QSize screenSize() = 0; // the primary screen's size
};

// Frame and caption from the window manager: the decorations of a shown window where there is
// one, else on X11 the frame the manager announces for a new window before it is mapped
// (asked once), else from the style. Screens from QGuiApplication's primary screen.
class QtSystemMetrics : public ISystemMetrics {
public:
    int frameX() override;
    int frameY() override;
    int menuHeight() override;
    int captionHeight() override;
    QRect workArea() override;
    QSize screenSize() override;

private:
    std::optional<QMargins> frame();
    bool m_probed = false;
    std::optional<QMargins> m_probedFrame;
};
