#include "widgets/PictureScaling.h"

#include "platform/HelperTeam.h"
#include "platform/Processors.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

enum class Layout { RGB, BGR, XRGB, Grey, Indexed, Other };

Layout layoutOf(const QImage& image)
{
    switch (image.format()) {
    case QImage::Format_RGB888:
        return Layout::RGB;
    case QImage::Format_BGR888:
        return Layout::BGR;
    case QImage::Format_RGB32:
        return Layout::XRGB;
    case QImage::Format_Grayscale8:
        return Layout::Grey;
    case QImage::Format_Indexed8:
        return image.hasAlphaChannel() ? Layout::Other : Layout::Indexed;
    default:
        return Layout::Other;
    }
}

int bytesPerPixel(Layout layout)
{
    switch (layout) {
    case Layout::RGB:
    case Layout::BGR:
        return 3;
    case Layout::XRGB:
        return 4;
    default:
        return 1;
    }
}

// The opaque colour table of an indexed picture, filled to 256 entries.
std::vector<QRgb> colourTable(const QImage& image)
{
    std::vector<QRgb> table(256, qRgb(0, 0, 0));
    const QList<QRgb> colours = image.colorTable();
    for (qsizetype i = 0; i < colours.size() && i < 256; ++i)
        table[size_t(i)] = colours[i] | 0xff000000u;
    return table;
}

// Source index of each target index, sampled at the target pixel's centre.
std::vector<int> nearestIndices(int sourceLength, int targetLength)
{
    std::vector<int> indices(static_cast<size_t>(targetLength));
    for (int i = 0; i < targetLength; ++i)
        indices[size_t(i)] = int((2 * qint64(i) + 1) * sourceLength / (2 * qint64(targetLength)));
    return indices;
}

QImage qtScaled(const QImage& source, QSize size, Qt::TransformationMode mode)
{
    const QImage::Format format
        = source.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (mode == Qt::FastTransformation)
        return source.scaled(size, Qt::IgnoreAspectRatio, mode).convertToFormat(format);
    return source.convertToFormat(format).scaled(size, Qt::IgnoreAspectRatio, mode);
}

} // namespace

namespace {

struct FastPlan {
    const QImage* source;
    uchar* target; // the target's pixels, written row by row by the threads
    qsizetype targetStride;
    int targetWidth;
    Layout layout;
    std::vector<int> xs; // byte offset of each target column's source pixel
    std::vector<int> ys; // source row of each target row
    std::vector<QRgb> table;
};

// One target row of the nearest-neighbour sampling: count pixels from source row s, the
// source pixel of each at the byte offsets xoff.
void sampleRow(Layout layout, const uchar* s, const int* xoff, int count, const QRgb* table, QRgb* d)
{
    switch (layout) {
    case Layout::RGB:
        for (int tx = 0; tx < count; ++tx) {
            const uchar* p = s + xoff[tx];
            d[tx] = 0xff000000u | (uint(p[0]) << 16) | (uint(p[1]) << 8) | p[2];
        }
        break;
    case Layout::BGR:
        for (int tx = 0; tx < count; ++tx) {
            const uchar* p = s + xoff[tx];
            d[tx] = 0xff000000u | (uint(p[2]) << 16) | (uint(p[1]) << 8) | p[0];
        }
        break;
    case Layout::XRGB:
        for (int tx = 0; tx < count; ++tx)
            d[tx] = 0xff000000u | *reinterpret_cast<const QRgb*>(s + xoff[tx]);
        break;
    case Layout::Grey:
        for (int tx = 0; tx < count; ++tx)
            d[tx] = 0xff000000u | (uint(s[xoff[tx]]) * 0x010101u);
        break;
    case Layout::Indexed:
        for (int tx = 0; tx < count; ++tx)
            d[tx] = table[s[xoff[tx]]];
        break;
    case Layout::Other:
        break;
    }
}

void fastRows(const FastPlan& plan, int firstRow, int lastRow)
{
    for (int ty = firstRow; ty < lastRow; ++ty) {
        sampleRow(plan.layout, plan.source->constScanLine(plan.ys[size_t(ty)]), plan.xs.data(),
            plan.targetWidth, plan.table.data(),
            reinterpret_cast<QRgb*>(plan.target + ty * plan.targetStride));
    }
}

constexpr qint64 kRowsAloneBelow = 256 * 1024; // target pixels a single thread does at once

} // namespace

void startRowThreads()
{
    HelperTeam::start();
}

QImage scaleFast(const QImage& source, QSize size)
{
    if (source.isNull() || size.isEmpty())
        return QImage();
    const Layout layout = layoutOf(source);
    if (layout == Layout::Other)
        return qtScaled(source, size, Qt::FastTransformation);

    QImage target(size, QImage::Format_RGB32);
    if (target.isNull())
        return target;
    // The threads write through one pointer taken here; nothing of QImage's runs on them but
    // reading the source.
    FastPlan plan { &source, target.bits(), target.bytesPerLine(), size.width(), layout,
        nearestIndices(source.width(), size.width()), nearestIndices(source.height(), size.height()),
        layout == Layout::Indexed ? colourTable(source) : std::vector<QRgb>() };
    const int bpp = bytesPerPixel(layout);
    for (int& x : plan.xs)
        x *= bpp;
    const int rows = size.height();
    HelperTeam& team = HelperTeam::forCaller();
    const int parts = qint64(size.width()) * rows < kRowsAloneBelow ? 1 : qMin(rows, qMin(team.size(), 8));
    if (parts == 1) {
        fastRows(plan, 0, rows);
        return target;
    }
    team.run(parts, [&plan, rows, parts](int part) {
        fastRows(plan, int(qint64(rows) * part / parts), int(qint64(rows) * (part + 1) / parts));
    });
    return target;
}

bool paintOpaqueInto(
    QImage& target, const QRegion& clip, const QRect& drawn, const QImage& display, const QImage& source)
{
    if (target.format() != QImage::Format_RGB32 && target.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    // A painter writes into its image's own pixels: an image sharing them would be copied
    // by bits() and the writes lost.
    if (!target.isDetached())
        return false;
    const bool fromDisplay = !display.isNull();
    if (fromDisplay && (display.format() != QImage::Format_RGB32 || display.size() != drawn.size()))
        return false;
    const Layout layout = layoutOf(source);
    if (!fromDisplay && (source.isNull() || layout == Layout::Other))
        return false;

    // The rectangles to write, kept inside the target; their rows are shared out as one list.
    std::vector<QRect> rects;
    std::vector<qint64> firstRow; // running count of rows before each rectangle
    qint64 rows = 0;
    qint64 pixels = 0;
    for (const QRect& r : clip) {
        const QRect inside = r & target.rect();
        if (inside.isEmpty())
            continue;
        rects.push_back(inside);
        firstRow.push_back(rows);
        rows += inside.height();
        pixels += qint64(inside.width()) * inside.height();
    }
    if (rects.empty())
        return true;

    // The nearest-neighbour sampling, when there is no display copy to take the rows from.
    std::vector<int> xs; // byte offset of each drawn column's source pixel
    std::vector<int> ys; // source row of each drawn row
    std::vector<QRgb> table;
    if (!fromDisplay && !drawn.isEmpty()) {
        xs = nearestIndices(source.width(), drawn.width());
        ys = nearestIndices(source.height(), drawn.height());
        const int bpp = bytesPerPixel(layout);
        for (int& x : xs)
            x *= bpp;
        if (layout == Layout::Indexed)
            table = colourTable(source);
    }
    uchar* const bits = target.bits(); // taken here: the threads only write through it
    const qsizetype stride = target.bytesPerLine();
    const int drawnLeft = drawn.left();
    const int drawnRight = drawn.left() + drawn.width(); // one past the last column

    const auto paintRows = [&](qint64 first, qint64 last) {
        size_t i = size_t(std::upper_bound(firstRow.begin(), firstRow.end(), first) - firstRow.begin()) - 1;
        for (qint64 n = first; n < last; ++n) {
            while (i + 1 < rects.size() && n >= firstRow[i + 1])
                ++i;
            const QRect& r = rects[i];
            const int y = r.top() + int(n - firstRow[i]);
            auto* row = reinterpret_cast<QRgb*>(bits + qsizetype(y) * stride);
            const int x0 = r.left();
            const int x1 = r.left() + r.width();
            if (y < drawn.top() || y > drawn.bottom() || x1 <= drawnLeft || x0 >= drawnRight) {
                std::fill(row + x0, row + x1, 0xff000000u);
                continue;
            }
            const int p0 = qMax(x0, drawnLeft);
            const int p1 = qMin(x1, drawnRight);
            std::fill(row + x0, row + p0, 0xff000000u);
            std::fill(row + p1, row + x1, 0xff000000u);
            const int dy = y - drawn.top();
            if (fromDisplay) {
                const auto* s = reinterpret_cast<const QRgb*>(display.constScanLine(dy)) + (p0 - drawnLeft);
                std::copy(s, s + (p1 - p0), row + p0);
                continue;
            }
            sampleRow(layout, source.constScanLine(ys[size_t(dy)]), xs.data() + (p0 - drawnLeft), p1 - p0,
                table.data(), row + p0);
        }
    };

    HelperTeam& team = HelperTeam::forCaller();
    const int parts = pixels < kRowsAloneBelow ? 1 : int(qMin<qint64>(rows, qMin(team.size(), 8)));
    if (parts == 1) {
        paintRows(0, rows);
        return true;
    }
    team.run(parts,
        [&paintRows, rows, parts](int part) { paintRows(rows * part / parts, rows * (part + 1) / parts); });
    return true;
}

namespace {

// The source span [first, last) that each target index averages; never empty.
struct Span {
    int first;
    int last;
};

std::vector<Span> boxSpans(int sourceLength, int targetLength)
{
    std::vector<Span> spans(static_cast<size_t>(targetLength));
    for (int i = 0; i < targetLength; ++i) {
        int first = int(qint64(i) * sourceLength / targetLength);
        int last = int((qint64(i) + 1) * sourceLength / targetLength);
        first = qMin(first, sourceLength - 1);
        spans[size_t(i)] = Span { first, qMax(last, first + 1) };
    }
    return spans;
}

// Adds one source row into the per-target-pixel channel sums.
template <Layout L>
void accumulateRow(const uchar* s, const std::vector<Span>& xs, const QRgb* table, quint32* sums)
{
    const size_t n = xs.size();
    for (size_t tx = 0; tx < n; ++tx) {
        quint32 r = 0;
        quint32 g = 0;
        quint32 b = 0;
        for (int x = xs[tx].first; x < xs[tx].last; ++x) {
            if constexpr (L == Layout::RGB) {
                const uchar* p = s + 3 * x;
                r += p[0];
                g += p[1];
                b += p[2];
            } else if constexpr (L == Layout::BGR) {
                const uchar* p = s + 3 * x;
                r += p[2];
                g += p[1];
                b += p[0];
            } else if constexpr (L == Layout::XRGB) {
                const QRgb p = reinterpret_cast<const QRgb*>(s)[x];
                r += qRed(p);
                g += qGreen(p);
                b += qBlue(p);
            } else if constexpr (L == Layout::Grey) {
                r += s[x];
            } else {
                const QRgb p = table[s[x]];
                r += qRed(p);
                g += qGreen(p);
                b += qBlue(p);
            }
        }
        sums[3 * tx] += r;
        sums[3 * tx + 1] += g;
        sums[3 * tx + 2] += b;
    }
}

template <Layout L> QImage boxScale(const QImage& source, QSize size, const std::function<bool()>& cancelled)
{
    QImage target(size, QImage::Format_RGB32);
    if (target.isNull())
        return target;
    const std::vector<Span> xs = boxSpans(source.width(), size.width());
    const std::vector<Span> ys = boxSpans(source.height(), size.height());
    const std::vector<QRgb> table = L == Layout::Indexed ? colourTable(source) : std::vector<QRgb>();
    // Sums stay within 32 bits while a span holds fewer than 2^24 source pixels.
    std::vector<quint32> sums(size_t(3) * size_t(size.width()));
    for (int ty = 0; ty < size.height(); ++ty) {
        if (cancelled && (ty & 15) == 0 && cancelled())
            return QImage();
        std::fill(sums.begin(), sums.end(), 0u);
        const Span rows = ys[size_t(ty)];
        for (int y = rows.first; y < rows.last; ++y)
            accumulateRow<L>(source.constScanLine(y), xs, table.data(), sums.data());
        auto* d = reinterpret_cast<QRgb*>(target.scanLine(ty));
        const quint32 rowCount = quint32(rows.last - rows.first);
        for (int tx = 0; tx < size.width(); ++tx) {
            const quint32 count = rowCount * quint32(xs[size_t(tx)].last - xs[size_t(tx)].first);
            const quint32 half = count / 2;
            const quint32* p = &sums[size_t(3) * size_t(tx)];
            if constexpr (L == Layout::Grey) {
                const uint v = (p[0] + half) / count;
                d[tx] = 0xff000000u | (v * 0x010101u);
            } else {
                d[tx] = qRgb(
                    int((p[0] + half) / count), int((p[1] + half) / count), int((p[2] + half) / count));
            }
        }
    }
    return target;
}

// Target rows [first, last) of boxScaleConverted, into target's pixels.
void convertedRows(const QImage& source, const std::vector<Span>& xs, const std::vector<Span>& ys, bool alpha,
    uchar* target, qsizetype targetStride, int first, int last, const std::function<bool()>& cancelled,
    std::atomic<bool>& failed)
{
    const QList<QRgb> table = source.colorTable();
    std::vector<quint32> sums(size_t(4) * xs.size());
    for (int ty = first; ty < last; ++ty) {
        if (failed.load(std::memory_order_relaxed) || (cancelled && (ty & 15) == 0 && cancelled())) {
            failed = true;
            return;
        }
        const Span rows = ys[size_t(ty)];
        // The span's rows as a picture of their own over the source's pixels (read only).
        QImage band(source.constScanLine(rows.first), source.width(), rows.last - rows.first,
            source.bytesPerLine(), source.format());
        band.setColorTable(table);
        const QImage converted = band.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (converted.isNull()) {
            failed = true;
            return;
        }
        std::fill(sums.begin(), sums.end(), 0u);
        for (int y = 0; y < converted.height(); ++y) {
            const auto* s = reinterpret_cast<const QRgb*>(converted.constScanLine(y));
            for (size_t tx = 0; tx < xs.size(); ++tx) {
                quint32* sum = &sums[4 * tx];
                for (int x = xs[tx].first; x < xs[tx].last; ++x) {
                    const QRgb p = s[x];
                    sum[0] += qRed(p);
                    sum[1] += qGreen(p);
                    sum[2] += qBlue(p);
                    sum[3] += qAlpha(p);
                }
            }
        }
        auto* d = reinterpret_cast<QRgb*>(target + qsizetype(ty) * targetStride);
        const quint32 rowCount = quint32(rows.last - rows.first);
        for (size_t tx = 0; tx < xs.size(); ++tx) {
            const quint32 count = rowCount * quint32(xs[tx].last - xs[tx].first);
            const quint32 half = count / 2;
            const quint32* p = &sums[4 * tx];
            d[tx] = qRgba(int((p[0] + half) / count), int((p[1] + half) / count), int((p[2] + half) / count),
                alpha ? int((p[3] + half) / count) : 255);
        }
    }
}

// Any other format (alpha not premultiplied, 16-bit or float channels, fewer than 8 bits a
// pixel): the rows of each target row's span are converted to premultiplied ARGB as they are
// needed, never the whole picture at once, and averaged premultiplied. Large pictures share
// their target rows out to threads of their own (the helper team serves the paints meanwhile).
QImage boxScaleConverted(const QImage& source, QSize size, const std::function<bool()>& cancelled)
{
    const bool alpha = source.hasAlphaChannel();
    QImage target(size, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (target.isNull())
        return target;
    const std::vector<Span> xs = boxSpans(source.width(), size.width());
    const std::vector<Span> ys = boxSpans(source.height(), size.height());
    uchar* const bits = target.bits(); // taken here: the threads only write through it
    const qsizetype stride = target.bytesPerLine();
    const qint64 sourcePixels = qint64(source.width()) * source.height();
    const int parts
        = int(qBound<qint64>(1, sourcePixels / (qint64(1) << 20), qint64(qBound(1, usableProcessors(), 8))));
    std::atomic<bool> failed { false };
    const auto run = [&](int part) {
        convertedRows(source, xs, ys, alpha, bits, stride, int(qint64(size.height()) * part / parts),
            int(qint64(size.height()) * (part + 1) / parts), cancelled, failed);
    };
    std::vector<std::thread> helpers;
    int next = 1;
    try {
        for (; next < parts; ++next)
            helpers.emplace_back(run, next);
    } catch (const std::system_error&) {
        // no more threads to be had: this thread does the rest
    }
    run(0);
    for (int part = next; part < parts; ++part)
        run(part);
    for (std::thread& helper : helpers)
        helper.join();
    return failed ? QImage() : target;
}

} // namespace

QImage scaleSmooth(const QImage& source, QSize size, const std::function<bool()>& cancelled)
{
    if (source.isNull() || size.isEmpty())
        return QImage();
    const bool reducing = size.width() <= source.width() || size.height() <= source.height();
    const Layout layout = layoutOf(source);
    // The box sums hold 32 bits: a span must stay below 2^24 source pixels.
    const qint64 spanPixels
        = (qint64(source.width()) / size.width() + 1) * (qint64(source.height()) / size.height() + 1);
    if (!reducing || spanPixels >= (qint64(1) << 24))
        return qtScaled(source, size, Qt::SmoothTransformation);
    // Qt's own smooth scale reads premultiplied ARGB without a copy, on several threads.
    if (source.format() == QImage::Format_ARGB32_Premultiplied)
        return qtScaled(source, size, Qt::SmoothTransformation);
    switch (layout) {
    case Layout::RGB:
        return boxScale<Layout::RGB>(source, size, cancelled);
    case Layout::BGR:
        return boxScale<Layout::BGR>(source, size, cancelled);
    case Layout::XRGB:
        return boxScale<Layout::XRGB>(source, size, cancelled);
    case Layout::Grey:
        return boxScale<Layout::Grey>(source, size, cancelled);
    case Layout::Indexed:
        return boxScale<Layout::Indexed>(source, size, cancelled);
    case Layout::Other:
        break;
    }
    return boxScaleConverted(source, size, cancelled);
}
