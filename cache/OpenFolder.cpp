// Opening a file: listing its folder, and the routes that lead there (the Open command's
// route is in app/Commands.cpp; the create event in app/MainForm.cpp runs the command line's).
// User-interface
// thread only.

#include "app/MainUnit.h"

#include "app/Commands.h"
#include "cache/EarlyDecode.h"
#include "codecs/PictureFormats.h"
#include "platform/DirectoryListing.h"
#include "platform/ErrorGuard.h"
#include "platform/Exceptions.h"
#include "platform/FileNames.h"
#include "platform/PathRules.h"
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include <cstring>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <utility>

namespace {

// Why the chosen path matches no entry of its folder's listing, naming the file.
QString notFoundMessage(const QString& chosen, const PictureFormatChoice& formats)
{
    if (!formats.takesPath(chosen))
        return QCoreApplication::translate("Errors", "%1 は %2 のファイルではないため、表示できません。")
            .arg(chosen,
                listPictureFormats(
                    [&](const PictureFormat& f) {
                        return QStringLiteral("%1 (%2)").arg(QLatin1String(f.kind),
                            pictureExtensions(f, QCoreApplication::translate("Errors", "、"), formats));
                    },
                    QCoreApplication::translate("Errors", "、"),
                    QCoreApplication::translate("Errors", " か "), formats));
    struct stat info;
    if (::stat(fileNameToBytes(chosen).constData(), &info) == 0)
        return QCoreApplication::translate("Errors", "%1 のあるフォルダーの一覧を読み取れません。")
            .arg(chosen);
    return QCoreApplication::translate("Errors", "%1 が見つかりません。").arg(chosen);
}

// Whether a regular file (or a link to one) has this name, asked with the name's own bytes.
bool isFile(const QString& path)
{
    struct stat info;
    return ::stat(fileNameToBytes(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// Whether path is a file that a reader of the table would show once its extension is on.
bool offersFormat(const QString& path, const PictureFormatChoice& formats)
{
    return !formats.takesPath(path) && pictureFormatOf(path) && isFile(path);
}

// A local file address's path as the bytes it names: its percent-encoding undone byte for
// byte. QUrl::toLocalFile() would decode them as UTF-8 and lose a name that is not.
QString localPath(const QUrl& url)
{
    QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        bytes.prepend("//" + host.toUtf8()); // as toLocalFile() names a file on another host
    return fileNameFromBytes(bytes);
}

QStringList localFiles(const QMimeData* mime)
{
    QStringList names;
    if (!mime || !mime->hasUrls())
        return names;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile())
            names << localPath(url);
    }
    return names;
}

} // namespace

// A folder's listing being made on a thread of its own (see listingPending).
struct TMainForm::PendingListing {
    QString chosen;
    QString folder;
    std::vector<DirectoryEntry> listing; // written by the thread, read after the join
    std::thread thread;

    ~PendingListing()
    {
        if (thread.joinable())
            thread.join();
    }
};

namespace {

std::unique_ptr<ImageEntry> entryFor(const QString& folder, const DirectoryEntry& found)
{
    auto entry = std::make_unique<ImageEntry>();
    entry->FileName = joinPath(folder, found.name);
    entry->FileSize = qint32(quint32(quint64(found.size)));
    entry->FileTime = fileDateTime(found.lastWriteTime);
    return entry;
}

// The chosen file's entry as its folder's listing will give it (the size and time of what a
// link names), or nullptr when it is no regular file.
std::unique_ptr<ImageEntry> chosenEntry(const QString& chosen)
{
    struct stat info;
    if (::stat(fileNameToBytes(chosen).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return nullptr;
    DirectoryEntry found;
    found.name = chosen;
    found.size = info.st_size;
    found.lastWriteTime = info.st_mtim.tv_sec;
    auto entry = entryFor(QString(), found);
    entry->FileName = chosen;
    return entry;
}

} // namespace

// Lists the chosen path's folder and shows the chosen file.
//
// When no entry is the chosen file (an empty or missing folder, a file that is not an image,
// a name that does not exist), the new listing is kept, FCurrent, FCacheStart and FCacheEnd
// are 0 (a valid index whenever the list is not empty), nothing new is shown, and an error
// naming the file is raised; for a file whose format is only turned off, the box of
// OfferFormat comes instead, and the folder is listed again when the user turns it on. The current entry then
// has no bitmap until the first step, which decodes the entry it moves to.
//
// The chosen file's early decode is shown without waiting for the listing (listingPending):
// the same outcome once the listing has been put in place.
void TMainForm::LoadFolder()
{
    // A loader may still be decoding into an entry of the old list: let it finish first,
    // serving its synchronous calls meanwhile. Handlers run by the wait may open another
    // file, so the chosen path is read only afterwards.
    WaitForLoader();
    dropListing();
    FEntries.clear();
    m_firstPending.clear();

    const QString chosen = OpenDialog1->FileName;
    const QString folder = folderPart(chosen);
    std::unique_ptr<ImageEntry> alone = earlyDecodeOf(chosen) ? chosenEntry(chosen) : nullptr;
    if (alone) {
        auto pending = std::make_shared<PendingListing>();
        pending->chosen = chosen;
        pending->folder = folder;
        if (!m_listingSignal) {
            m_listingSignal = std::make_shared<WakeSignal>();
            m_listingSignal->wakeEventLoop([this] { guarded([this] { WaitForListing(); }); });
        }
        try {
            // The window drops the listing, waiting for this thread, before its signal goes.
            pending->thread = std::thread(
                [job = pending.get(), formats = FPictureFormats, signal = m_listingSignal.get()] {
                    job->listing = listDirectory(joinPath(job->folder, QString()),
                        [&formats](const QString& name) { return formats.takesPath(name); });
                    signal->notify();
                });
            m_listing = std::move(pending);
        } catch (const std::system_error&) {
            alone.reset(); // no thread to be had: listed here
        }
    }
    if (alone) {
        FEntries.push_back(std::move(alone));
        FCurrent = 0;
        FCacheStart = 0;
        FCacheEnd = 0;
    } else {
        const std::vector<DirectoryEntry> listing = listDirectory(joinPath(folder, QString()),
            [this](const QString& name) { return FPictureFormats.takesPath(name); });
        FEntries.reserve(listing.size());
        for (const DirectoryEntry& found : listing)
            FEntries.push_back(entryFor(folder, found));

        qint32 current = -1;
        for (size_t i = 0; i < FEntries.size(); ++i) {
            if (FEntries[i]->FileName == chosen) {
                current = qint32(i);
                break;
            }
        }
        // Read-ahead may begin at the next idle moment; the quiet time is not restarted.
        if (!FEntries.empty())
            ApplicationEvents1->wake();
        if (current < 0) {
            FCurrent = 0;
            FCacheStart = 0;
            FCacheEnd = 0;
            if (!offersFormat(chosen, FPictureFormats))
                throw Exception(notFoundMessage(chosen, FPictureFormats));
            if (OfferFormat(chosen))
                LoadFolder();
            return;
        }

        FCurrent = current;
        FCacheStart = FCurrent;
        FCacheEnd = FCurrent;
    }
    // The first opening of a large picture may paint its preview now and decode it later.
    if (!ShowFirstPreview()) {
        LoadCurrent();
        ShowCurrent();
    }
    changeCommandState([](TCommandState& state) { state.slideShowReady = true; });
}

void TMainForm::WaitForListing()
{
    if (!m_listing)
        return;
    const std::shared_ptr<PendingListing> pending = std::exchange(m_listing, nullptr);
    pending->thread.join();

    // The chosen entry keeps its place in the new list, with whatever it holds by now (its
    // picture, or none yet while the preview stands in).
    std::unique_ptr<ImageEntry> kept;
    if (FEntries.size() == 1 && FEntries.front()->FileName == pending->chosen)
        kept = std::move(FEntries.front());
    FEntries.clear();
    FEntries.reserve(pending->listing.size());
    qint32 current = -1;
    for (const DirectoryEntry& found : pending->listing) {
        std::unique_ptr<ImageEntry> entry = entryFor(pending->folder, found);
        if (current < 0 && entry->FileName == pending->chosen) {
            current = qint32(FEntries.size());
            if (kept) {
                kept->FileSize = entry->FileSize;
                kept->FileTime = entry->FileTime;
                entry = std::move(kept);
            }
        }
        FEntries.push_back(std::move(entry));
    }
    if (!FEntries.empty())
        ApplicationEvents1->wake();
    if (current < 0) {
        // As LoadFolder leaves a listing without its chosen file: nothing of it shown.
        FCurrent = 0;
        FCacheStart = 0;
        FCacheEnd = 0;
        m_firstPending.clear();
        Image1->setPicture(QImage());
        ShowNoFacts();
        UpdateMemoryText();
        throw Exception(notFoundMessage(pending->chosen, FPictureFormats));
    }
    FCurrent = current;
    FCacheStart = FCurrent;
    FCacheEnd = FCurrent;
    // The cache map now has the whole ring to draw.
    UpdateMemoryText();
    StatusBar1->update();
}

void TMainForm::dropListing()
{
    m_listing.reset(); // waits for its thread
}

// An image is opened. A file that fails the image test (a .png that a file manager offers)
// opens nothing and is reported as the hand-off reports it, with the offer to turn its format
// on when it has a reader; a name that does not exist, or a
// folder, opens nothing without a word. The path is made absolute against our own working
// directory first, so the folder rule lists the folder the user meant.
void TMainForm::OpenCommandLine(const QString& argument)
{
    const QString path = absolutePath(argument);
    if (FPictureFormats.takesPath(path)) {
        OpenDialog1->FileName = path;
        LoadFolder();
    } else if (offersFormat(path, FPictureFormats)) {
        if (OfferFormat(path)) {
            OpenDialog1->FileName = path;
            LoadFolder();
        }
    } else if (isFile(path)) {
        throw Exception(notFoundMessage(path, FPictureFormats));
    }
}

bool TMainForm::OfferFormat(const QString& path)
{
    const PictureFormat* format = pictureFormatOf(path);
    if (!format)
        return false;
    const QString extension = QFileInfo(path).suffix().toLower();
    QMessageBox box(QMessageBox::Information, QStringLiteral("Vantiro"),
        notFoundMessage(path, FPictureFormats) + QStringLiteral("\n\n")
            + QCoreApplication::translate("Errors",
                "%1 のファイルは、設定ファイルの [Option] Formats= に「%2」を加えると表示できます。")
                  .arg(QLatin1String(format->kind), extension),
        QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("FormatBox"));
    QPushButton* turnOn = box.addButton(
        QCoreApplication::translate("Errors", "%1 を有効にして開く").arg(QLatin1String(format->kind)),
        QMessageBox::AcceptRole);
    QPushButton* close
        = box.addButton(QCoreApplication::translate("Errors", "閉じる"), QMessageBox::RejectRole);
    box.setDefaultButton(turnOn);
    box.setEscapeButton(close);
    if (m_services.runModal)
        m_services.runModal(box);
    else
        box.exec();
    if (box.clickedButton() != turnOn)
        return false;
    FFormats = FFormats.trimmed().isEmpty() ? extension : FFormats.trimmed() + QLatin1Char(' ') + extension;
    FPictureFormats = PictureFormatChoice::fromSetting(FFormats);
    OpenDialog1->Filter = Caption::OpenFilter(FPictureFormats);
    return true;
}

void TMainForm::WMCopyData(const COPYDATASTRUCT* data)
{
    if (!data || data->dwData != HandOffKind)
        return;
    // The text runs to the first zero byte, and never past the cbData bytes that arrived.
    QByteArray bytes;
    if (data->lpData && data->cbData > 0) {
        const char* text = static_cast<const char*>(data->lpData);
        const void* zero = std::memchr(text, 0, data->cbData);
        bytes = QByteArray(
            text, zero ? qsizetype(static_cast<const char*>(zero) - text) : qsizetype(data->cbData));
    }
    OpenDialog1->FileName = fileNameFromBytes(bytes);
    if (!OpenDialog1->FileName.isEmpty())
        LoadFolder();
}

void TMainForm::WMDropFiles(const QStringList& fileNames)
{
    // Only the last file of a drop is opened, whole however long its path.
    if (fileNames.isEmpty())
        return;
    const QString& name = fileNames.last();
    if (!FPictureFormats.takesPath(name))
        return;
    OpenDialog1->FileName = name;
    LoadFolder();
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event)
{
    if (!localFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TMainForm::dropEvent(QDropEvent* event)
{
    const QStringList names = localFiles(event->mimeData());
    if (names.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The drop is answered first and the file opened afterwards, as a posted drop message
    // would be, so the program the files came from does not wait for the decode.
    QMetaObject::invokeMethod(
        this, [this, names] { guarded([&] { WMDropFiles(names); }); }, Qt::QueuedConnection);
}
