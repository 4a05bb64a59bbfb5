#pragma once

// Decoding one image file into its entry: the one decode path that TMainForm::LoadCurrent
// (on the user-interface thread) and the loader thread (cache/TLoadJpegThreadUnit.cpp) both
// run. The format table (codecs/PictureFormats.h) chooses the way: the plug-in first where
// the format says so (codecs/PluginDecode.h), then the format's reader (codecs/JpegDecode.h,
// codecs/BmpDecode.h, codecs/QtImageDecode.h, codecs/HeifDecode.h).
//
// Which thread runs what:
//   the format's reader, where the table says it belongs to the user-interface thread (BMP),
//     and storing its picture: the user-interface thread on both paths (the loader
//     synchronizes: UserInterfaceStep::LoadBitmapFile)
//   PluginDecode::open, ~PluginDecode
//                             the decoding thread: loads the library, opens the file, calls
//                             IsSupported and GetPicture, locks the blocks; the destructor
//                             unlocks, frees, closes and unloads
//   applyDib                  user-interface thread (the loader synchronizes:
//                             UserInterfaceStep::ApplyDib), while the PluginDecode that holds
//                             the blocks is alive (and, in the PluginDecode& form, waiting on
//                             the other thread: it is changed)
//   every other reader (the JPEG reader, codecs/JpegDecode.h), and storing its picture
//                             the decoding thread, with no synchronized step
//
// Every decode checks the pixel budget against availableBytes before it allocates the
// picture: pass the figure of the services' memory status where there is one
// (availableBytesOf, platform/MemoryStatus.h). Failures are Exceptions with a message that names the file;
// the entry then keeps its empty bitmap.
//
// Pictures come out upright on every way, turned by the orientation of their file's Exif
// segment (codecs/Orientation.h), so Height and Width are those of the upright picture: the
// JPEG reader decodes upright (the early decode too, being that reader); the plug-in's
// picture, which the DIB transfer gives as the file stores it, is turned by decodeEntry once
// the synchronized step has returned, on the decoding thread. BMP files have no orientation.
//
// Pictures come out in the display's colours on every way: a picture whose file embeds a
// colour profile (or whose reader tagged it with one) is converted to request.displayColours,
// and the entry holds the converted bitmap (codecs/PictureColours.h). decodeEntry decides:
// it reads the file's profile from its head before the decode and opens a
// ColoursWhileDecoding for it, so the JPEG reader's plain and banded ways convert the rows
// while they decode, on helper threads beside the decode's (request.colourThreads in all);
// every other way's picture (the upright JPEG decode, CMYK, the plug-in, BMP, the start's
// early decode) is converted by decodeEntry after its way has stored it, on the decoding
// thread and its helpers. A picture already in the display's colours is left as it is.

#include "codecs/PixelBudget.h"
#include "codecs/PluginDecode.h"

#include <QColorSpace>
#include <QImage>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <functional>

struct ImageEntry;

// The steps of a decode that run on the user-interface thread.
enum class UserInterfaceStep {
    LoadBitmapFile, // a reader of the user-interface thread, and storing its picture
    ApplyDib, // the DIB transfer of the plug-in's blocks into the entry
};

// Runs step on the user-interface thread and returns once it has run there; an error raised
// by the step comes out of this call. plugin is the decode whose blocks ApplyDib hands over
// (null for LoadBitmapFile).
using RunOnUserInterface = std::function<void(
    UserInterfaceStep kind, const std::function<void()>& step, const PluginDecode* plugin)>;

// For a decode on the user-interface thread itself: runs the step at once.
void runHere(UserInterfaceStep kind, const std::function<void()>& step, const PluginDecode* plugin);

struct DecodeRequest {
    QStringList pluginDirs;
    quint64 availableBytes = 0;
    // LoadCurrent's decode only: the start's early decode of the same file
    // (cache/EarlyDecode.h) is taken instead of decoding the file again.
    bool takeEarlyDecode = false;
    // The display's colours (the services' displayColours), and the threads their conversion
    // may take; where it runs while the picture decodes, the decode's own threads count among
    // them (codecs/PictureColours.h).
    QColorSpace displayColours = QColorSpace(QColorSpace::SRgb);
    int colourThreads = 1;
};

// The decode of entry's file into entry, whose Bitmap exists, empty. The plug-in's refusal
// leaves the empty bitmap, silently; every failure throws Exception.
void decodeEntry(ImageEntry& entry, const DecodeRequest& request, const RunOnUserInterface& onUserInterface);

// Stores a decoded picture in the entry: the Bitmap (created when null), Height and Width.
void storePicture(ImageEntry& entry, QImage&& picture);

// The DIB transfer into the entry: the picture of dibPicture (codecs/PluginDecode.h)
// stored, and true; false, with the entry left as it was, when the transfer refuses the
// blocks. A picture over the pixel budget throws Exception.
bool applyDib(ImageEntry& entry, const BITMAPINFO* info, std::size_t infoSize, const void* bits,
    std::size_t bitsSize, quint64 availableBytes);
// The same with the blocks of a decode that succeeded (the fast form, for both threads).
bool applyDib(ImageEntry& entry, PluginDecode& decode, quint64 availableBytes);
