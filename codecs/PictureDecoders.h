#pragma once

// The readers of picture files: the BMP way, the JPEG class and the image plug-in up to its
// DIB blocks, as free functions of a path. They know nothing of the window or its entries;
// cache/Decoding.h chooses among them and stores the result.
//
// Every file is opened through openPictureFile (codecs/PictureFile.h): a name that is not a
// regular file is an error before anything is read, and no open ever blocks.
//
// Every decode checks the pixel budget (codecs/PixelBudget.h) against availableBytes before
// it allocates the picture. Failures are Exceptions with a Japanese message that names the
// file and says what failed. The plug-in's own refusals are not errors
// (PluginOutcome::Refused).
//
// The JPEG warning rule (codecs/TurboJpeg.h): a JPEG that decodes with a warning about
// damaged data (truncated, junk before a marker, a bad code) is shown as far as it decoded,
// the rest black; every other failure is an error.
//
// Threads: every function on any thread, one decode per call; what must run on the
// user-interface thread is the table's business (codecs/PictureFormats.h).

#include "codecs/GlobalMemory.h"
#include "codecs/PictureFile.h"
#include "codecs/PixelBudget.h"
#include "codecs/PluginLibrary.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <optional>

// The path as the system spells it, and the file opened through PictureFile: the one place
// where a path of the program becomes a name the system opens.
QByteArray systemFileName(const QString& path);
PictureFile openPictureFile(const QString& path);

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

// A decode someone waits for: while one of these lives, the JPEG class's decodes on this
// thread may use up to `threads` threads, in up to four bands (codecs/JpegBands.h), for the
// same picture; the program gives the processors it may use (platform/Processors.h). Without
// one a decode keeps to its own thread, as the read-ahead, which nobody waits for, should: the
// bands cost about half as much processor time again. The innermost scope counts.
//
// A waiter that has work of its own to do first gives `alonePixels`: a picture of fewer pixels
// takes neither bands nor the helper that maps its pages ahead of the decoder. One thread
// decodes such a picture before the waiter needs it, and helper threads would only take
// processor time from the waiter's own work.
class WaitedDecode {
public:
    explicit WaitedDecode(int threads, std::uint64_t alonePixels = 0);
    ~WaitedDecode();
    WaitedDecode(const WaitedDecode&) = delete;
    WaitedDecode& operator=(const WaitedDecode&) = delete;
    // The threads a decode on this thread may use: 1 outside every WaitedDecode.
    static int threads();
    // Whether a picture of `pixels` pixels takes no helper thread (as above): false outside
    // every WaitedDecode.
    static bool alone(std::uint64_t pixels);

private:
    int m_outerThreads;
    std::uint64_t m_outerAlonePixels;
};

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
    // the info block. A path that names something other than a regular file never reaches
    // the plug-in: that throws Exception, like any file that cannot be read.
    PluginOutcome open(const QStringList& dirs, const QString& path);

    // Hands the bits block over, unlocked; info() stays. bits() is null afterwards.
    GlobalBlock takeBits();

    const BITMAPINFO* info() const { return static_cast<const BITMAPINFO*>(m_info); }
    std::size_t infoSize() const { return m_infoSize; }
    void* bits() const { return m_bits; }
    std::size_t bitsSize() const { return m_bitsSize; }

private:
    PluginLibrary m_library;
    std::optional<PictureFile> m_file;
    HLOCAL m_infoHandle = nullptr;
    HLOCAL m_bitsHandle = nullptr;
    void* m_info = nullptr;
    void* m_bits = nullptr;
    std::size_t m_infoSize = 0;
    std::size_t m_bitsSize = 0;
};

// The DIB transfer of the plug-in's blocks: 24-bit pictures stay 24-bit, every other bit
// count becomes 32-bit, and a top-down DIB gives the same upright picture. A header that its
// blocks contradict is refused like GetPicture failing (nullopt); a consistent picture over
// the pixel budget throws Exception. path only names the file in messages.
std::optional<QImage> dibPicture(const BITMAPINFO* info, std::size_t infoSize, const void* bits,
    std::size_t bitsSize, const QString& path, quint64 availableBytes);
// The same with the blocks of a decode that succeeded. Plain 24- and 32-bit bits (our
// plug-in's colour output) become the picture's buffer instead of being copied. The bits
// block leaves the decode either way (takeBits); the info block stays for its destructor.
std::optional<QImage> dibPicture(PluginDecode& decode, const QString& path, quint64 availableBytes);
