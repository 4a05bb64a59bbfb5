#pragma once

// The first picture's decode, started before the window exists.
//
// Opening the picture named on the command line waits for its decode, and before that for
// Qt to start and the window to be built. The entry point therefore starts the decode of
// that file by its format's reader on a thread of its own at once, and LoadCurrent takes the result
// instead of decoding the file a second time: the same picture, or the same error, sooner.
//
// LoadCurrent takes a result only for the very file it decodes by its format's reader: the
// same path, the file unchanged since (device, inode, size and modification time); a
// reader's decode of another file drops it. The entry point drops what nobody took once
// the window's create event is over (the opening took the plug-in way, or found no such
// entry). A dropped decode is waited for and freed, so nothing of it outlives the opening.
//
// The early decode keeps to the budget of every other decode: it is measured against the
// window's own memory status (the tighter of the machine and the control group), asked when
// it starts, and the picture it hands over must still fit the budget of LoadCurrent's decode.
//
// Threads: start, take and drop on the user-interface thread (start before the application
// object exists); the decode runs on its own thread and touches nothing else.

#include <QImage>
#include <QString>
#include <QtGlobal>
#include <optional>

class IMemoryStatus;

// Starts decoding path (absolute) with its format's reader (codecs/PictureFormats.h), measured
// against the memory that memory reports now (asked here, on the calling thread). Does
// nothing when a decode was started already, or when the format's reader belongs to the
// user-interface thread, the format is not of the default ring, or the path has no format.
void startEarlyDecode(const QString& path, IMemoryStatus& memory);

// For LoadCurrent's decode by a format's reader, whose decode would measure against availableBytes: the
// early picture of path, waiting for it if it is not done yet; its error is rethrown here.
// nullopt when there is none for path (after which any other early decode is dropped), and
// when the picture does not fit the pixel budget of availableBytes together with its own
// bytes (which that decode would have had free): it is dropped, and LoadCurrent's own decode
// refuses the file as any decode does.
std::optional<QImage> takeEarlyDecode(const QString& path, quint64 availableBytes);

// Drops an early decode nobody took.
void dropEarlyDecode();
