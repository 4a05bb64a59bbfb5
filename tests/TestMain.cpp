#include "app/Language.h"

#include <QApplication>
#include <cstdio>
#include <cstring>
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
    // The captions are the Japanese ones as written, unless the run asks for the English ones
    // (--captions=en), as the texts' rooms do once in each language.
    bool english = false;
    for (int i = 1; i < argc; ++i)
        english = english || std::strcmp(argv[i], "--captions=en") == 0;
    QApplication app(argc, argv);
    if (english && !installCaptionLanguage(CaptionLanguage::English)) {
        std::fputs("the English captions are not to be had\n", stderr);
        return 1;
    }
    return RUN_ALL_TESTS();
}
