#pragma once

#include <QString>
#include <QStringList>

// Launching outside the viewer.
class IShell {
public:
    virtual ~IShell() = default;
    // Opens a local file or an address with the user's associated application.
    virtual bool openDocument(const QString& pathOrUrl) = 0;
    // Starts a program directly (no shell, no splitting), detached.
    virtual bool startProgram(const QString& program, const QStringList& arguments) = 0;
};

class DesktopShell : public IShell {
public:
    bool openDocument(const QString& pathOrUrl) override;
    bool startProgram(const QString& program, const QStringList& arguments) override;
};
