#pragma once

// Decoding one image file into a bitmap: the three ways of TMainForm::LoadCurrent (BMP, the
// image plug-in, the JPEG class), as free functions that both the user-interface thread and
// the loader thread (cache/TLoadJpegThreadUnit.cpp) call.
//
// Which thread runs what (the loader's split):
//   loadBmpPicture            user-interface thread on both paths (the loader synchronizes)
//   PluginDecode::open, ~PluginDecode
//                             the decoding thread: loads the library, opens the file, calls
//                             IsSupported and GetPicture, locks the blocks; the destructor
//                             unlocks, frees, closes and unloads
//   applyDib                  user-interface thread (the loader synchronizes), while the
//                             PluginDecode that holds the blocks is alive (and, in the
//                             PluginDecode& form, waiting on the other thread: it is changed)
//   decodeJpegPicture         the decoding thread, with no synchronized step
//
// Every decode checks the pixel budget (codecs/PixelBudget.h) against availableBytes before
// it allocates the picture: pass the figure of the services' memory status where there is
// one (availableBytesOf); the default reads the system's figure. Failures are Exceptions
// with a Japanese message that names the file and says what failed. The plug-in's own
// refusals are not errors (PluginOutcome::Refused).
//
// The JPEG warning rule (codecs/TurboJpeg.h): a JPEG that decodes with a warning about
// damaged data (truncated, junk before a marker, a bad code) is shown as far as it decoded,
// the rest black; every other failure is an error.

#include "codecs/GlobalMemory.h"
#include "codecs/PixelBudget.h"
#include "codecs/PluginLibrary.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <cstddef>

struct ImageEntry;
class IMemoryStatus;

// The available physical memory as the services report it.
quint64 availableBytesOf(IMemoryStatus& memory);

// Whether a path takes the BMP way: its lower-cased extension is ".bmp".
bool isBmpPath(const QString& path);

// The BMP way: the file read as BMP only. Throws Exception on failure.
QImage loadBmpPicture(const QString& path, quint64 availableBytes = systemAvailableBytes());
// The same from bytes in memory; path only names the file in messages.
QImage loadBmpData(const QByteArray& data, const QString& path, quint64 availableBytes);

// The JPEG class: the full-size picture in 24-bit colour (QImage::Format_RGB888), decoded
// straight into the picture's buffer. Throws Exception on failure.
QImage decodeJpegPicture(const QString& path, quint64 availableBytes = systemAvailableBytes());
// The same from bytes in memory; path only names the file in messages.
QImage decodeJpegData(
    const unsigned char* data, std::size_t size, const QString& path, quint64 availableBytes);

enum class PluginOutcome {
    NotLoaded, // no usable plug-in: the JPEG class decodes instead
    Refused, // the plug-in declined or failed: the entry keeps its empty bitmap, silently
    Picture, // info() and bits() hold the locked result
};

// The plug-in way up to the DIB transfer, and its clean-up. One object is one decode.
class PluginDecode {
public:
    PluginDecode() = default;
    // In this order: unlocks the bits, then the info; frees the bits, then the info; closes
    // the file; unloads the library.
    ~PluginDecode();
    PluginDecode(const PluginDecode&) = delete;
    PluginDecode& operator=(const PluginDecode&) = delete;

    // Loads the library from dirs, opens path (read-only), calls IsSupported with the path
    // and the descriptor (-1 when the open failed), then GetPicture, and locks the bits and
    // the info block.
    PluginOutcome open(const QStringList& dirs, const QString& path);

    // Hands the bits block over, unlocked; info() stays. bits() is null afterwards.
    GlobalBlock takeBits();

    const BITMAPINFO* info() const { return static_cast<const BITMAPINFO*>(m_info); }
    std::size_t infoSize() const { return m_infoSize; }
    void* bits() const { return m_bits; }
    std::size_t bitsSize() const { return m_bitsSize; }

private:
    PluginLibrary m_library;
    int m_file = -1;
    HLOCAL m_infoHandle = nullptr;
    HLOCAL m_bitsHandle = nullptr;
    void* m_info = nullptr;
    void* m_bits = nullptr;
    std::size_t m_infoSize = 0;
    std::size_t m_bitsSize = 0;
};

// The DIB transfer into entry.Bitmap (created when null): 24-bit pictures stay 24-bit, every
// other bit count becomes 32-bit. Sets entry.Height to the number of rows (the absolute value
// of biHeight, so a top-down DIB gives a positive height) and entry.Width to biWidth. A header
// that its blocks contradict is refused like GetPicture failing: the bitmap, Height and Width
// are left as they were, and false is returned. A consistent picture over the pixel budget
// throws Exception.
bool applyDib(ImageEntry& entry, const BITMAPINFO* info, std::size_t infoSize, const void* bits,
    std::size_t bitsSize, quint64 availableBytes = systemAvailableBytes());
// The same with the blocks of a decode that succeeded. Plain 24- and 32-bit bits (our
// plug-in's colour output) become the bitmap's buffer instead of being copied: the fast form,
// for both threads. The bits block leaves the decode either way (takeBits); the info block
// stays for its destructor.
bool applyDib(ImageEntry& entry, PluginDecode& decode, quint64 availableBytes = systemAvailableBytes());
