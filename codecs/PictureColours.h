#pragma once

// A decoded picture in the display's colours. A picture file may embed an ICC profile (a
// camera's Adobe RGB, a phone's Display P3, a raw converter's ProPhoto): its pixel values mean
// colours of that space, and shown as they are on an sRGB screen they look dull. Such a
// picture is converted once, where it is decoded, from its profile to the display's; the
// cache then holds the converted bitmap.
//
// Untagged pictures are left as they are, and so is a picture whose profile is the display's
// own (an sRGB-tagged photo on an sRGB screen): neither costs more than finding that out,
// a read of the file's head.
//
// The transform is Qt's (QColorSpace, QColorTransform): it reads matrix and tone-curve
// profiles, versions 2 and 4, which is what cameras, phones and editors embed (sRGB, Adobe RGB,
// Display P3, ProPhoto). A profile Qt cannot use (a table-based one, a grey or CMYK one, a
// damaged one) counts as no profile: the picture keeps its values.
//
// When it happens: the one decode path (cache/Decoding.h) reads the file's profile before the
// decode and opens a ColoursWhileDecoding for it. A decode whose rows come out in order (the JPEG
// reader's plain and banded ways, codecs/JpegDecode.h) then hands its finished rows to a
// RowColourConverter, whose helper threads convert them while the rest decodes: the
// conversion costs about three times the decode's own processor time, so after the decode it
// would be waited for, beside it it mostly is not. Every other way (the upright JPEG decode,
// CMYK, the plug-in, BMP, the start's early decode) is converted after its decode by
// convertToDisplayColours, as its picture is stored. Either way every row is converted once.
//
// Threads: any thread; the functions share nothing but Qt's colour tables, which Qt guards. A
// ColoursWhileDecoding is its thread's own; a RowColourConverter is made, finished and
// destroyed on one thread and fed from any.

#include <QByteArray>
#include <QColorSpace>
#include <QImage>
#include <QString>
#include <cstddef>
#include <memory>

// The ICC profile a JPEG stream embeds before its first scan: the payloads of its APP2
// "ICC_PROFILE" segments joined in the order of their sequence numbers (1 to the count each
// one gives). Empty when there is none, or when the chunks make no whole profile (a number
// missing, given twice or beyond the count, counts that differ): libjpeg's rule.
// needMore is set when the data ends before the first scan, with chunks still to come.
QByteArray jpegIccProfile(const unsigned char* data, std::size_t size, bool* needMore = nullptr);

// The colour space the picture file at path embeds: a JPEG's ICC profile, read from the head
// of the file, or the profile a BMP's version 5 header points to. The file is opened through
// openPictureFile (codecs/PictureFile.h), so this never blocks. Invalid when the file has
// none that Qt can use, cannot be read, or is neither.
QColorSpace pictureFileColourSpace(const QString& path);

// Whether a picture in source must be converted to be shown on display: source is valid and
// is not the display's own space.
bool needsColourConversion(const QColorSpace& source, const QColorSpace& display);

// Converts picture's pixels in place from source to display (nothing when
// needsColourConversion says no), on up to `threads` threads (the calling one and helpers,
// each taking a band of rows), and tags it with display. 24-bit (R, G, B or B, G, R) and
// 32-bit pictures keep their buffer, so no memory of the picture's size is needed; other
// formats go through Qt's own conversion of the whole picture.
void convertToDisplayColours(
    QImage& picture, const QColorSpace& source, const QColorSpace& display, int threads = 1);

// While one lives on a thread, the JPEG decodes there whose rows come out in order convert
// them from source to display as they decode (RowColourConverter, below; `threads` are the
// threads the decode and the conversion may take together, and with 1 the conversion is left
// to after the decode) and come out tagged with display, which tells the decode path they are
// done. Where needsColourConversion says no, the scope asks nothing. The innermost scope
// counts.
class ColoursWhileDecoding {
public:
    ColoursWhileDecoding(const QColorSpace& source, const QColorSpace& display, int threads);
    ~ColoursWhileDecoding();
    ColoursWhileDecoding(const ColoursWhileDecoding&) = delete;
    ColoursWhileDecoding& operator=(const ColoursWhileDecoding&) = delete;
    // The innermost scope of this thread that asks for a conversion; null where none does.
    static const ColoursWhileDecoding* current();

    const QColorSpace& source() const { return m_source; }
    const QColorSpace& display() const { return m_display; }
    int threads() const { return m_threads; }

private:
    QColorSpace m_source;
    QColorSpace m_display;
    int m_threads;
    const ColoursWhileDecoding* m_outer;
};

// The conversion of one picture's rows as its decode finishes them, in place, with the
// transform and in the chunks convertToDisplayColours uses, so the pixels are the same.
// `helpers` threads start at once and wait for rows; the decode hands over each finished range
// (rowsDecoded), from whichever of its threads wrote it; finish() is called once the decode
// has returned. Destroyed unfinished (a failed decode), it stops its helpers after the chunk
// each is on and joins them: the picture is left part converted, for the caller to drop.
//
// A picture in a format other than 24-bit or 32-bit RGB is converted whole by finish().
// Without memory for a helper's strip or a thread, fewer helpers start; without any, finish()
// converts it all on the calling thread.
class RowColourConverter {
public:
    // picture must not be shared, and must outlive the converter; its buffer is fixed from here.
    RowColourConverter(QImage& picture, const QColorSpace& source, const QColorSpace& display, int helpers);
    ~RowColourConverter();
    RowColourConverter(const RowColourConverter&) = delete;
    RowColourConverter& operator=(const RowColourConverter&) = delete;

    // How many rows a decode gathers before it hands them over (about 128 K pixels).
    int chunkRows() const;
    // Rows [first, last) are decoded and will not be written again: they are queued for the
    // helpers. A row handed over before is not queued again. Any thread.
    void rowsDecoded(int first, int last) noexcept;
    // The decode has returned: this thread converts, beside the helpers, what is queued and
    // every row never handed over, joins the helpers and tags the picture with display.
    void finish();

private:
    struct State;
    std::unique_ptr<State> m_state;
};
