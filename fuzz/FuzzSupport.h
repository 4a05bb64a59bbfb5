#pragma once

// Shared by the fuzz targets: Qt's warnings about refused images are expected on hostile
// input and would only flood the fuzzer's output.

#include <QtGlobal>

inline void silenceQt()
{
    static bool done = false;
    if (!done) {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        done = true;
    }
}

// The free memory every target pretends to have: large enough for every seed, small enough
// that the pixel budget keeps single inputs far below the fuzzer's memory limit.
constexpr quint64 fuzzAvailableBytes = quint64(64) << 20;
