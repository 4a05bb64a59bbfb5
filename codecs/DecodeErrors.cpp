/*
 * Turns a decoding failure into an exception object whose text names the file. The functions build
 * and return it; throwing is left to the caller, as decodeHeifData does. Each text is looked up in
 * the translation context "Errors" with the Japanese source string as its key, so rewording one
 * here detaches it from any existing translation. Placeholders are filled after the lookup, which
 * lets a translation reorder them.
 */
#include "codecs/DecodeErrors.h"

#include "codecs/PixelBudget.h"
#include "codecs/TurboJpeg.h"

#include <QCoreApplication>

Exception cannotOpenError(const QString& path)
{
    return Exception(QCoreApplication::translate(
        "Errors", "%1 を開けません。ファイルがないか、読み取りが許可されていません。")
                         .arg(path));
}

Exception cannotReadError(const QString& path)
{
    return Exception(
        QCoreApplication::translate("Errors", "%1 を読み込めません。ファイルを読み取れませんでした。")
            .arg(path));
}

Exception notRegularError(const QString& path)
{
    return Exception(QCoreApplication::translate(
        "Errors", "%1 を読み込めません。通常のファイルではありません（フォルダーや FIFO、デバイスなど）。")
                         .arg(path));
}

Exception fileTooLargeError(const QString& path)
{
    return Exception(
        QCoreApplication::translate("Errors", "%1 はファイルが大きすぎて読み込めません。").arg(path));
}

EPictureTooLarge tooLargeError(const QString& path, qint64 width, qint64 height)
{
    // One byte a pixel, no extra bytes and unlimited memory leave only the pixel limit to refuse
    // the size. The signs are tested before the casts, since a height of -5 would become
    // 18446744073709551611; such a size counts as not within the limit.
    const bool withinLimit = width > 0 && height > 0
        && pictureFits(std::uint64_t(width), std::uint64_t(height), 1, 0, UINT64_MAX);
    return EPictureTooLarge(
        QCoreApplication::translate("Errors", "%1 は画像が大きすぎて読み込めません（%2 × %3）。")
            .arg(path)
            .arg(width)
            .arg(height),
        withinLimit);
}

Exception outOfMemoryError(const QString& path)
{
    return Exception(
        QCoreApplication::translate("Errors", "%1 を読み込めません。メモリが足りません。").arg(path));
}

Exception notJpegError(const QString& path, const std::string& detail)
{
    // The full stop is held back so that the detail's brackets can go in before it. The detail is
    // formatted apart from the path, so percent signs in either cannot disturb the other.
    QString text
        = QCoreApplication::translate("Errors", "%1 を読み込めません。JPEG ファイルとして正しくありません")
              .arg(path);
    if (!detail.empty())
        text += QCoreApplication::translate("Errors", "（%1）").arg(QString::fromStdString(detail));
    return Exception(text + QCoreApplication::translate("Errors", "。"));
}

Exception unsupportedJpegError(const QString& path, const JpegHeader& header)
{
    QString kind;
    switch (header.unsupported) {
    case JpegUnsupported::Precision:
        kind = QCoreApplication::translate("Errors", "%1 ビット").arg(header.precision);
        break;
    case JpegUnsupported::Lossless:
        kind = QCoreApplication::translate("Errors", "ロスレス");
        break;
    // None shares this wording. There is no default, so a value without a case would leave the
    // brackets in the message empty.
    case JpegUnsupported::Hierarchical:
    case JpegUnsupported::None:
        kind = QCoreApplication::translate("Errors", "階層型");
        break;
    }
    // One arg call fills both places in a single pass, so a file name containing "%2" stays as it
    // is.
    return Exception(QCoreApplication::translate(
        "Errors", "%1 を読み込めません。この種類の JPEG（%2）には対応していません。")
                         .arg(path, kind));
}

Exception tooManyScansError(const QString& path)
{
    return Exception(QCoreApplication::translate(
        "Errors", "%1 を読み込めません。JPEG のスキャンが多すぎて、読み込みに時間がかかりすぎます。")
                         .arg(path));
}

Exception truncatedJpegError(const QString& path)
{
    return Exception(
        QCoreApplication::translate("Errors", "%1 を読み込めません。JPEG ファイルが途中で切れています。")
            .arg(path));
}

Exception notBmpError(const QString& path)
{
    return Exception(
        QCoreApplication::translate("Errors", "%1 を読み込めません。BMP ファイルとして正しくありません。")
            .arg(path));
}

Exception truncatedBmpError(const QString& path)
{
    return Exception(
        QCoreApplication::translate("Errors", "%1 を読み込めません。BMP ファイルが途中で切れています。")
            .arg(path));
}

Exception notPictureError(const QString& path, const QString& kind, const QString& detail)
{
    QString text
        = QCoreApplication::translate("Errors", "%1 を読み込めません。%2 ファイルとして正しくありません")
              .arg(path, kind);
    // A null string counts as empty too, so the default argument gives a plain sentence without
    // brackets.
    if (!detail.isEmpty())
        text += QCoreApplication::translate("Errors", "（%1）").arg(detail);
    return Exception(text + QCoreApplication::translate("Errors", "。"));
}

// The HEIF reader uses this both when libheif cannot be loaded and when libheif reports an
// unsupported codec.
Exception noReaderError(const QString& path, const QString& kind)
{
    return Exception(QCoreApplication::translate(
        "Errors", "%1 を読み込めません。%2 ファイルを読む部品がインストールされていません。")
                         .arg(path, kind));
}
