/*
 * Builds the record panel's list of captions and values. photoRecordRows writes the file's six
 * rows first and then appends the camera values that are not empty, while orientationText words
 * the recorded orientation together with the view's turn. Captions and phrases are translated at
 * the time of the call, in the "PhotoPanel" context.
 */
#include "view/PhotoRecordRows.h"

#include "view/StatusTexts.h"

#include <QCoreApplication>

namespace {

QString text(const char* source)
{
    return QCoreApplication::translate("PhotoPanel", source);
}

} // namespace

QString orientationText(int recorded, int turns)
{
    // The position is the recorded value, with 0 for none, so the order must stay. The macro only
    // marks the strings for translation; text() looks them up when used.
    static const char* const kRecorded[] = {
        QT_TRANSLATE_NOOP("PhotoPanel", "記録なし"),
        QT_TRANSLATE_NOOP("PhotoPanel", "標準"),
        QT_TRANSLATE_NOOP("PhotoPanel", "左右反転"),
        QT_TRANSLATE_NOOP("PhotoPanel", "180°回転"),
        QT_TRANSLATE_NOOP("PhotoPanel", "上下反転"),
        QT_TRANSLATE_NOOP("PhotoPanel", "左右反転、反時計回りに90°回転"),
        QT_TRANSLATE_NOOP("PhotoPanel", "時計回りに90°回転"),
        QT_TRANSLATE_NOOP("PhotoPanel", "左右反転、時計回りに90°回転"),
        QT_TRANSLATE_NOOP("PhotoPanel", "反時計回りに90°回転"),
    };
    // A value outside 1 to 8 reads as not recorded, which also keeps the index inside the array.
    const int index = recorded >= 1 && recorded <= 8 ? recorded : 0;
    QString out = recorded >= 1 && recorded <= 8
        ? QStringLiteral("%1 (%2)").arg(recorded).arg(text(kRecorded[index]))
        : text(kRecorded[0]);
    // The remainder of a negative number is negative in C++, hence the second step: -1 becomes 3
    // and reads 270°, 5 becomes 1 and reads 90°, and 4 becomes 0 and adds nothing.
    const int quarters = ((turns % 4) + 4) % 4;
    if (quarters != 0)
        out += text("、表示で時計回りに%1°").arg(90 * quarters);
    return out;
}

QList<TPhotoRow> photoRecordRows(
    const TPhotoFileFacts& facts, const TPhotoRecord& record, const QLocale& locale)
{
    // "/a/b.jpg" gives "b.jpg" in "/a", and "/b.jpg" gives "b.jpg" in "/". Without a slash the
    // folder is empty, but its row stays.
    const qsizetype slash = facts.fileName.lastIndexOf(QLatin1Char('/'));
    const QString name = slash >= 0 ? facts.fileName.mid(slash + 1) : facts.fileName;
    const QString folder = slash > 0 ? facts.fileName.left(slash)
        : slash == 0                 ? QStringLiteral("/")
                                     : QString();

    QList<TPhotoRow> rows {
        { text("ファイル名"), name },
        { text("フォルダ"), folder },
        { text("ファイルサイズ"), text("%1 バイト").arg(locale.toString(facts.fileSize)) },
        { text("更新日時"), timeStampText(facts.fileTime, locale) },
        { text("画像サイズ"), dimensionsText(facts.width, facts.height) },
        { text("向き"), orientationText(record.orientation, facts.turns) },
    };
    const struct {
        const char* caption;
        // Refers to the strings in record without copying them; the array does not outlive the
        // call.
        const QString& value;
    } camera[] = {
        { QT_TRANSLATE_NOOP("PhotoPanel", "撮影日時"), record.dateTaken },
        { QT_TRANSLATE_NOOP("PhotoPanel", "メーカー"), record.make },
        { QT_TRANSLATE_NOOP("PhotoPanel", "機種"), record.model },
        { QT_TRANSLATE_NOOP("PhotoPanel", "レンズ"), record.lens },
        { QT_TRANSLATE_NOOP("PhotoPanel", "露出時間"), record.exposureTime },
        { QT_TRANSLATE_NOOP("PhotoPanel", "絞り値"), record.aperture },
        { QT_TRANSLATE_NOOP("PhotoPanel", "ISO感度"), record.iso },
        { QT_TRANSLATE_NOOP("PhotoPanel", "焦点距離"), record.focalLength },
        { QT_TRANSLATE_NOOP("PhotoPanel", "35mm換算"), record.focalLength35 },
        { QT_TRANSLATE_NOOP("PhotoPanel", "フラッシュ"), record.flash },
        { QT_TRANSLATE_NOOP("PhotoPanel", "位置 (GPS)"), record.position },
    };
    for (const auto& row : camera) {
        if (!row.value.isEmpty())
            rows.append({ text(row.caption), row.value });
    }
    return rows;
}
