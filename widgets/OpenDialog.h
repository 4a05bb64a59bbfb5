#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QWidget;

// The Open dialog: a file name (the chosen path) and a filter. Execute shows the dialog
// modally, starting at FileName; it returns true and sets FileName when the user confirms.
class TOpenDialog : public QObject {
    Q_OBJECT
public:
    explicit TOpenDialog(QObject* parent = nullptr);

    QString FileName;
    QString Filter;
    int FilterIndex = 1;
    QString Title;

    bool Execute(QWidget* parent);
    std::function<bool(QString& fileName)> executeOverride;
};
