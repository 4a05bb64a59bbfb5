#pragma once

// The background loader thread: decodes one ImageEntry at idle priority while the user looks
// at the current image.
//
// Which thread runs what:
//   user-interface thread: the constructor, the set-up calls (setFreeOnTerminate,
//     setStartPriority, FEntry), Resume, the destructor (through deleteLater, or
//     TMainForm::WaitForLoader), and the synchronized RunStep, which runs inside
//     CheckSynchronize while the loader thread waits for it: it runs each step that the
//     decode path (cache/Decoding.h) hands to the user-interface thread (UserInterfaceStep);
//   loader thread: Execute and everything the decode path does outside those steps: reading
//     FEntry's FileName, the plug-in's library, file and memory blocks, and the JPEG reader's
//     decode, which fills FEntry's bitmap, Height and Width on this thread.
//
// The entry belongs to the loader from the moment it is started until it clears the
// window's FLoading, its very last write; the user-interface thread keeps away from the
// entry meanwhile (no release, a step onto it waits). The user-interface thread must never
// block on the thread (QThread::wait) while FLoading is set: the loader may be inside
// Synchronize, waiting for that very thread. Errors on the loader end the decode silently;
// the entry is then left without a bitmap and marked (ImageEntry::DecodeFailed), so a step
// onto it decodes it on the spot and shows the error, while the read-ahead moves on.

#include "cache/Decoding.h"

#include <QColorSpace>
#include <QStringList>
#include <QThread>
#include <functional>
#include <memory>
#include <mutex>

class TMainForm;
class WakeSignal;
struct ImageEntry;

class TLoadJpeg : public QThread {
    Q_OBJECT
public:
    // Created suspended (constructed, not started) when CreateSuspended is true; otherwise
    // it starts at once. The window is taken from MainForm here, on the user-interface thread.
    explicit TLoadJpeg(bool CreateSuspended);
    ~TLoadJpeg() override;

    // Frees the object on the user-interface thread once Execute has returned.
    void setFreeOnTerminate(bool on);
    void setStartPriority(QThread::Priority priority) { m_priority = priority; }
    // Starts the suspended thread with the priority set.
    void Resume();

    ImageEntry* FEntry = nullptr; // the entry to decode, not owned; its Bitmap exists, empty

protected:
    void run() override;
    // The thread body (loader thread).
    void Execute();

private:
    // The synchronized method (user-interface thread): runs m_step.
    void RunStep();
    void Synchronize(void (TLoadJpeg::*method)());
    // Hands a step of the decode path to the user-interface thread (loader thread).
    void runOnUserInterface(
        UserInterfaceStep kind, const std::function<void()>& step, const PluginDecode* plugin);
    // Passes through m_ended (loader thread, at its end).
    void markEnded();

    TMainForm* m_form;
    std::shared_ptr<WakeSignal> m_wake;
    QStringList m_pluginDirs;
    quint64 m_availableBytes = UINT64_MAX;
    QColorSpace m_displayColours;
    QThread::Priority m_priority = QThread::InheritPriority;
    const std::function<void()>* m_step = nullptr; // the step RunStep runs
    bool m_freeOnTerminate = false;
    // Taken by the loader thread at its end and by the destructor, so the destruction is
    // ordered after the thread's last use of the object for every observer, thread checkers
    // included (the thread class's own hand-over is invisible to them).
    std::mutex m_ended;
};
