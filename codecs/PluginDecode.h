#pragma once

// The plug-in's way: chosen for a format whose row says so (codecs/PictureFormats.h) when an
// image plug-in loads from the program's plug-in folders; when none loads, the format's own
// reader decodes instead. The plug-in decodes the file into two memory blocks, a BITMAPINFO
// and the DIB's bits, as the file stores the picture; the DIB transfer below makes them a
// picture, and the file's orientation (read from the file the decode already holds open)
// turns it upright. The plug-in's own refusals are not errors (PluginOutcome::Refused).
//
// Threads: open() and the destructor on the decoding thread; the DIB transfer wherever its
// caller says (cache/Decoding.h).

#include "codecs/GlobalMemory.h"
#include "codecs/PictureFile.h"
#include "codecs/PixelBudget.h"
#include "codecs/PluginLibrary.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <optional>

enum class PluginOutcome {
    NotLoaded, // no usable plug-in: the format's reader decodes instead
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

    // The orientation of the opened file (1 to 8, codecs/JpegMarkers.h), read from its first
    // bytes through the descriptor the decode holds: 1 when it has none or is no JPEG.
    int fileOrientation() const;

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
