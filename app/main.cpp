#include "app/MainUnit.h"
#include "platform/ErrorGuard.h"

#include <QApplication>

// Placeholder entry point: the single-instance hand-off is filled in by the shell subsystem.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QString());
    std::unique_ptr<TMainForm> form;
    guarded([&] {
        form = CreateForm(TServices::system(QApplication::arguments()));
        form->show();
        QApplication::exec();
    });
    form.reset();
    return 0;
}
