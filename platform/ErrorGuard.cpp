#include "platform/ErrorGuard.h"

#include <QApplication>
#include <QMessageBox>

namespace {
ErrorSink& sink()
{
    static ErrorSink s;
    return s;
}
} // namespace

void setErrorSink(ErrorSink s)
{
    sink() = std::move(s);
}

void showException(const QString& message)
{
    if (sink()) {
        sink()(message);
        return;
    }
    QMessageBox::critical(QApplication::activeWindow(), QStringLiteral("Vantiro"), message);
}
