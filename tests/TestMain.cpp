#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Qt's offscreen platform; with the screens a configuration file describes where a run
    // names one.
    QByteArray platform = "offscreen";
    if (const QByteArray screens = qgetenv("VANTIRO_TEST_SCREENS"); !screens.isEmpty())
        platform += ":configfile=" + screens;
    qputenv("QT_QPA_PLATFORM", platform);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
