// The decode of the current entry on the user-interface thread, which the opening and the
// steps wait for. User-interface thread only.

#include "app/MainUnit.h"

#include "cache/Decoding.h"
#include "codecs/WaitedDecode.h"
#include "platform/Exceptions.h"
#include "platform/MemoryStatus.h"
#include "platform/Processors.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace {

// The hourglass for the length of a decode on the user-interface thread, restored on every
// way out.
class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

void TMainForm::LoadCurrent()
{
    const WaitCursor hourglass;
    // The user waits for this decode: it may take more than one core.
    const WaitedDecode waited(usableProcessors());
    if (FCurrent < 0 || std::size_t(FCurrent) >= FEntries.size() || !FEntries[std::size_t(FCurrent)])
        throw Exception(QCoreApplication::translate(
            "Errors", "%1 を開けません。フォルダーの一覧にこのファイルが見つかりません。")
                            .arg(OpenDialog1->FileName));
    ImageEntry& entry = *FEntries[std::size_t(FCurrent)];
    // The empty bitmap exists before the file is looked at: a failed decode leaves it, and the
    // entry counts as cached.
    entry.Bitmap = std::make_unique<QImage>();
    entry.DecodeFailed = false;
    DecodeRequest request;
    request.pluginDirs = m_services.pluginDirs;
    request.availableBytes = availableBytesOf(*m_services.memory);
    request.takeEarlyDecode = true;
    request.displayColours = m_services.displayColours;
    request.colourThreads = usableProcessors();
    decodeEntry(entry, request, runHere);
}
