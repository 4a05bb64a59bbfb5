#include "platform/StartUp.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <fontconfig/fontconfig.h>

StartUpWarmUp::~StartUpWarmUp()
{
    endFontConfiguration();
    endSessionBus();
}

void StartUpWarmUp::beginFontConfiguration()
{
    if (!m_fonts.joinable())
        m_fonts = std::thread([] { FcInit(); });
}

void StartUpWarmUp::endFontConfiguration()
{
    if (m_fonts.joinable())
        m_fonts.join();
}

void StartUpWarmUp::beginSessionBus()
{
    if (m_bus.joinable() || QGuiApplication::platformName() != QLatin1String("xcb")
        || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return;
    m_bus = std::thread([] { QDBusConnection::sessionBus(); });
}

void StartUpWarmUp::endSessionBus()
{
    if (m_bus.joinable())
        m_bus.join();
}
