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
// The preview. A large picture's full decode can outlast Qt's start by far. Where the
// format has a preview reader (a JPEG, codecs/JpegPreview.h) and the process may use enough
// processors for both, the picture is also decoded at a reduced scale on threads of its own,
// beside the full decode. The window's first opening may paint it (waitForEarlyPreview) until
// the full decode ends, which whenEarlyDecodeEnds tells; nothing else ever sees it. With few
// processors there is no preview: its threads would slow the full decode and Qt's start.
//
// Threads: start, take, drop and the preview's functions on the user-interface thread (start
// before the application object exists); the decodes run on their own threads and touch
// nothing else, but for the notice.

#include "codecs/PicturePreview.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

class IMemoryStatus;

// The threads a preview beside the full decode takes when the process may use `processors`
// processors: two, where the full decode's bands leave that many beside one for Qt's start;
// else 0 (no preview), as a preview on one thread takes about as long as the full decode in
// bands.
int earlyPreviewThreads(int processors);

// Starts decoding path (absolute) with its format's reader (codecs/PictureFormats.h), measured
// against the memory that memory reports now (asked here, on the calling thread), and its
// preview as above with processors (the count the process may use) and cover (the screen's
// size in device pixels, empty when not known). Does nothing when a decode was started
// already, or when the format's reader belongs to the user-interface thread, the format is not
// of the default ring, or the path has no format.
void startEarlyDecode(const QString& path, IMemoryStatus& memory);
void startEarlyDecode(const QString& path, IMemoryStatus& memory, int processors, QSize cover);

// For the first opening of path: the early preview of path when it is done before the full
// decode, waiting for whichever of the two ends first; nullopt when there is none for path
// (or the file changed), when the full decode ended first, or when the preview could not be
// made. Taken once.
std::optional<PicturePreview> waitForEarlyPreview(const QString& path);

// Calls notice once the full early decode has ended: on the decode's thread as it ends (so
// notice must only post to the user-interface thread), or at once on this thread when it has
// ended already or there is none. A later call replaces an earlier notice.
void whenEarlyDecodeEnds(std::function<void()> notice);
// Forgets the notice: once this returns it is not called.
void cancelEarlyDecodeNotice();

// For tests: while held, an early decode that ends waits before it counts as ended (its
// preview does not), so the preview's time on screen can be looked at.
void holdEarlyDecodes(bool held);

// For LoadCurrent's decode by a format's reader, whose decode would measure against availableBytes: the
// early picture of path, waiting for it if it is not done yet; its error is rethrown here.
// nullopt when there is none for path (after which any other early decode is dropped), and
// when the picture does not fit the pixel budget of availableBytes together with its own
// bytes (which that decode would have had free): it is dropped, and LoadCurrent's own decode
// refuses the file as any decode does.
std::optional<QImage> takeEarlyDecode(const QString& path, quint64 availableBytes);

// Drops an early decode nobody took.
void dropEarlyDecode();
// Whether an early decode was started and neither taken nor dropped since.
bool earlyDecodeKept();
// Whether the kept early decode is of path (the file unchanged since it started).
bool earlyDecodeOf(const QString& path);
