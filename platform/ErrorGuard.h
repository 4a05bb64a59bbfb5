#pragma once

#include "platform/Exceptions.h"

#include <QString>
#include <functional>

// The application's error display: an error box captioned "Vantiro" with the message.
// Tests replace it with a recorder; setErrorSink(nullptr) restores the message box.
using ErrorSink = std::function<void(const QString& message)>;
void setErrorSink(ErrorSink sink);
void showException(const QString& message);

// Runs one handler body. An error that escapes it ends that operation and is shown; the
// program goes on. No exception ever crosses a Qt frame, so every entry point from Qt
// (event, slot, timer, socket) runs its body through this guard.
template <class F> void guarded(F&& body)
{
    try {
        body();
    } catch (const Exception& e) {
        showException(e.Message());
    } catch (const std::exception& e) {
        showException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        showException(QString());
    }
}
