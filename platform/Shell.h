#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// Launching outside the viewer. User-interface thread only.
class IShell {
public:
    // Told once the opener of a document has ended: true when it opened the document (it ended
    // with status 0), false when it reported a failure. Runs on the user-interface thread.
    using OpenDone = std::function<void(bool opened)>;

    virtual ~IShell() = default;
    // Opens a local file or an address with the user's associated application. False when no
    // opener could be started at all (done is then never called); otherwise done is called
    // later, when the opener has ended, without blocking the caller meanwhile.
    virtual bool openDocument(const QString& pathOrUrl, OpenDone done) = 0;
    // Starts a program directly (no shell, no splitting), detached.
    virtual bool startProgram(const QString& program, const QStringList& arguments) = 0;
};

// Documents open through the desktop's opener, "xdg-open" found on PATH, run directly (no
// shell) with the document as its one argument: a local file as its absolute path, an address
// as it stands. The opener's exit status is watched without blocking; it is never killed, so
// an application that it runs in the foreground outlives the viewer.
class DesktopShell : public IShell {
public:
    bool openDocument(const QString& pathOrUrl, OpenDone done) override;
    bool startProgram(const QString& program, const QStringList& arguments) override;
};

// What the opener is given for a document: a local file's absolute path, or the address in
// its encoded form. Empty for an empty text.
QByteArray openerArgument(const QString& pathOrUrl);
