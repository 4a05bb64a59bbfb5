#include "platform/ErrorGuard.h"

#include "platform/FileNames.h"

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

void showException(const QString& text)
{
    // A message may name a file whose name is not UTF-8: its kept bytes show as replacement
    // characters.
    const QString message = shownFileName(text);
    if (sink()) {
        sink()(message);
        return;
    }
    QMessageBox::critical(QApplication::activeWindow(), QStringLiteral("Vantiro"), message);
}
