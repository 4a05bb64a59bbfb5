#include "cache/Decoding.h"

#include "cache/EarlyDecode.h"
#include "cache/ImageEntry.h"
#include "codecs/Orientation.h"
#include "codecs/PictureColours.h"
#include "codecs/PictureFormats.h"
#include "platform/Exceptions.h"
#include "platform/MemoryStatus.h"

#include <QCoreApplication>
#include <optional>

namespace {

bool storeIfTransferred(ImageEntry& entry, std::optional<QImage>&& picture)
{
    if (!picture)
        return false;
    storePicture(entry, std::move(*picture));
    return true;
}

} // namespace

void storePicture(ImageEntry& entry, QImage&& picture)
{
    if (!entry.Bitmap)
        entry.Bitmap = std::make_unique<QImage>();
    entry.Height = picture.height();
    entry.Width = picture.width();
    *entry.Bitmap = std::move(picture);
}

bool applyDib(ImageEntry& entry, const BITMAPINFO* info, std::size_t infoSize, const void* bits,
    std::size_t bitsSize, quint64 availableBytes)
{
    return storeIfTransferred(
        entry, dibPicture(info, infoSize, bits, bitsSize, entry.FileName, availableBytes));
}

bool applyDib(ImageEntry& entry, PluginDecode& decode, quint64 availableBytes)
{
    return storeIfTransferred(entry, dibPicture(decode, entry.FileName, availableBytes));
}

void runHere(UserInterfaceStep, const std::function<void()>& step, const PluginDecode*)
{
    step();
}

namespace {

// The plug-in's picture in the entry turned upright by its file's orientation
// (PluginDecode::fileOrientation, codecs/Orientation.h), with Height and Width the upright ones: the plug-in
// decodes the file as stored, whichever plug-in it is. Runs on the decoding thread (the loader holds the
// entry meanwhile, so the user-interface thread does not read it). When the memory for the turned picture
// cannot be had, the entry is left with an empty bitmap, as after any failed decode.
void turnUpright(ImageEntry& entry, int orientation)
{
    if (!entry.Bitmap || entry.Bitmap->isNull() || orientation == 1)
        return;
    QImage upright = orientedPicture(*entry.Bitmap, orientation);
    if (upright.isNull()) {
        storePicture(entry, QImage());
        throw Exception(QCoreApplication::translate("Errors", "%1 を読み込めません。メモリが足りません。")
                            .arg(entry.FileName));
    }
    storePicture(entry, std::move(upright));
}

// The picture in the entry converted to the display's colours, where it carries a profile:
// the one its reader tagged it with, else its file's. A picture converted while it decoded is
// tagged with the display's colours and left as it is.
void showInDisplayColours(ImageEntry& entry, const QColorSpace& fileColours, const DecodeRequest& request)
{
    if (!entry.Bitmap || entry.Bitmap->isNull())
        return;
    const QColorSpace tagged = entry.Bitmap->colorSpace();
    const QColorSpace source = tagged.isValid() ? tagged : fileColours;
    convertToDisplayColours(*entry.Bitmap, source, request.displayColours, request.colourThreads);
}

// The chooser: the plug-in first where the format says so, then the format's reader.
void decodeByItsWay(
    ImageEntry& entry, const DecodeRequest& request, const RunOnUserInterface& onUserInterface)
{
    const QString path = entry.FileName;
    const PictureFormat* listed = pictureFormatOf(path);
    const PictureFormat& format = listed ? *listed : fallbackPictureFormat();
    if (format.plugin) {
        // The blocks are unlocked and freed, the file closed and the library unloaded when
        // plugin goes out of scope: on this thread, after the DIB transfer has returned.
        PluginDecode plugin;
        switch (plugin.open(request.pluginDirs, path)) {
        case PluginOutcome::Picture:
            onUserInterface(
                UserInterfaceStep::ApplyDib, [&] { applyDib(entry, plugin, request.availableBytes); },
                &plugin);
            // Turned here, after the synchronized step has returned: on the loader, the loader
            // thread turns it.
            turnUpright(entry, plugin.fileOrientation());
            return;
        case PluginOutcome::Refused:
            return;
        case PluginOutcome::NotLoaded:
            break;
        }
    }
    if (format.userInterfaceThread) {
        onUserInterface(
            UserInterfaceStep::LoadBitmapFile,
            [&] { storePicture(entry, format.read(path, request.availableBytes)); }, nullptr);
        return;
    }
    std::optional<QImage> early
        = request.takeEarlyDecode ? takeEarlyDecode(path, request.availableBytes) : std::nullopt;
    storePicture(entry, early ? std::move(*early) : format.read(path, request.availableBytes));
}

} // namespace

void decodeEntry(ImageEntry& entry, const DecodeRequest& request, const RunOnUserInterface& onUserInterface)
{
    // The file's profile is read (from its head) before the decode, so that a way whose rows
    // come out in order converts them while it decodes.
    const QColorSpace fileColours = pictureFileColourSpace(entry.FileName);
    {
        const ColoursWhileDecoding whileDecoding(fileColours, request.displayColours, request.colourThreads);
        decodeByItsWay(entry, request, onUserInterface);
    }
    // Every way's picture passes here.
    showInDisplayColours(entry, fileColours, request);
}
