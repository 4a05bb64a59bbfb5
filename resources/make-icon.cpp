// Draws the program icon: a photograph card with a fast-forward badge on a blue tile.
// One list of shapes gives both files, so they cannot drift apart:
//   vantiro.svg  the scalable icon for the desktop theme
//   vantiro.png  48 × 48, the window icon and the About box's picture
//
// Build and run from this folder (the outputs are committed; run again after a change):
//   g++ -std=c++20 -fPIC make-icon.cpp -o /tmp/make-icon $(pkg-config --cflags --libs Qt6Gui)
//   /tmp/make-icon .

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>
#include <QTextStream>
#include <vector>

namespace {

// One painting step, read by both svgIcon and pngIcon. A RoundRect or a Circle needs exactly two
// points. Give fillBottom only to a RoundRect, since both writers take points[1].y() as the height
// the gradient spans.
struct Shape {
    enum Kind { RoundRect, Circle, Polygon } kind;
    std::vector<QPointF> points; // RoundRect: top-left, size; Circle: centre, (radius, 0)
    double radius = 0; // corner radius of a RoundRect
    QColor fill;
    // A default-built QColor is invalid, and that is how the table's {} says "not set" here and
    // for stroke.
    QColor fillBottom; // set: a vertical gradient from fill to fillBottom
    QColor stroke; // set: an outline of strokeWidth
    double strokeWidth = 0;
};

// Painted in this order, so a later shape covers the earlier ones. An entry's index also names its
// gradient in the SVG.
const std::vector<Shape> kShapes = {
    // the tile
    { Shape::RoundRect, { { 2, 2 }, { 44, 44 } }, 9, QColor(0x3a, 0x7b, 0xd5), QColor(0x1e, 0x3c, 0x72), {},
        0 },
    // the photograph: card, sky, sun, hills
    { Shape::RoundRect, { { 7, 9 }, { 34, 27 } }, 2.5, QColor(0xff, 0xff, 0xff), {}, {}, 0 },
    { Shape::RoundRect, { { 9.5, 11.5 }, { 29, 22 } }, 1, QColor(0xbf, 0xe3, 0xff), QColor(0xea, 0xf6, 0xff),
        {}, 0 },
    { Shape::Circle, { { 30.5, 18 }, { 3.5, 0 } }, 0, QColor(0xff, 0xc5, 0x3d), {}, {}, 0 },
    { Shape::Polygon, { { 9.5, 33.5 }, { 17.5, 21 }, { 23, 27.5 }, { 27, 23.5 }, { 38.5, 33.5 } }, 0,
        QColor(0x2e, 0x8b, 0x57), {}, {}, 0 },
    // the badge: stepping on, fast
    { Shape::Circle, { { 35, 35 }, { 9, 0 } }, 0, QColor(0xff, 0x7a, 0x1a), {}, QColor(0xff, 0xff, 0xff),
        1.5 },
    { Shape::Polygon, { { 30, 30.5 }, { 35, 35 }, { 30, 39.5 } }, 0, QColor(0xff, 0xff, 0xff), {}, {}, 0 },
    { Shape::Polygon, { { 35, 30.5 }, { 40, 35 }, { 35, 39.5 } }, 0, QColor(0xff, 0xff, 0xff), {}, {}, 0 },
};

// Gives #rrggbb, for example #3a7bd5. Alpha is dropped, so the table's colours must be opaque for
// both files to match.
QString svgColour(const QColor& c)
{
    return c.name(QColor::HexRgb);
}

QString svgIcon()
{
    QString out;
    QTextStream s(&out);
    s << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\" viewBox=\"0 0 48 48\">\n";
    s << "  <defs>\n";
    // A first pass defines the gradients, and the second refers to them by the same index: the
    // tile uses g0 and the sky g2.
    for (size_t i = 0; i < kShapes.size(); ++i) {
        const Shape& sh = kShapes[i];
        if (!sh.fillBottom.isValid())
            continue;
        // The gradient runs in picture coordinates, not relative to the shape: for the tile from y
        // = 2 to 2 + 44 = 46.
        const double top = sh.points[0].y();
        const double bottom = top + sh.points[1].y();
        s << "    <linearGradient id=\"g" << i << "\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"" << top
          << "\" x2=\"0\" y2=\"" << bottom << "\">"
          << "<stop offset=\"0\" stop-color=\"" << svgColour(sh.fill) << "\"/>"
          << "<stop offset=\"1\" stop-color=\"" << svgColour(sh.fillBottom) << "\"/></linearGradient>\n";
    }
    s << "  </defs>\n";
    for (size_t i = 0; i < kShapes.size(); ++i) {
        const Shape& sh = kShapes[i];
        const QString fill
            = sh.fillBottom.isValid() ? QStringLiteral("url(#g%1)").arg(i) : svgColour(sh.fill);
        QString paint = QStringLiteral(" fill=\"%1\"").arg(fill);
        // Without these attributes SVG draws no outline, which matches the skipped strokePath in
        // pngIcon.
        if (sh.stroke.isValid())
            paint += QStringLiteral(" stroke=\"%1\" stroke-width=\"%2\"")
                         .arg(svgColour(sh.stroke))
                         .arg(sh.strokeWidth);
        switch (sh.kind) {
        case Shape::RoundRect:
            s << "  <rect x=\"" << sh.points[0].x() << "\" y=\"" << sh.points[0].y() << "\" width=\""
              << sh.points[1].x() << "\" height=\"" << sh.points[1].y() << "\" rx=\"" << sh.radius << "\""
              << paint << "/>\n";
            break;
        case Shape::Circle:
            s << "  <circle cx=\"" << sh.points[0].x() << "\" cy=\"" << sh.points[0].y() << "\" r=\""
              << sh.points[1].x() << "\"" << paint << "/>\n";
            break;
        case Shape::Polygon: {
            s << "  <polygon points=\"";
            // Pairs are parted by a space, as in "30,30.5 35,35 30,39.5". SVG joins the last point
            // to the first by itself.
            for (size_t p = 0; p < sh.points.size(); ++p)
                s << (p ? " " : "") << sh.points[p].x() << "," << sh.points[p].y();
            s << "\"" << paint << "/>\n";
            break;
        }
        }
    }
    s << "</svg>\n";
    return out;
}

// Paints the same list with QPainter. The shapes' coordinates already span 48 units, so one unit
// is one pixel and no scaling is set.
QImage pngIcon()
{
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels. Clearing them also leaves the corners outside the
    // rounded tile transparent.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (const Shape& sh : kShapes) {
        QPainterPath path;
        switch (sh.kind) {
        case Shape::RoundRect:
            path.addRoundedRect(
                QRectF(sh.points[0], QSizeF(sh.points[1].x(), sh.points[1].y())), sh.radius, sh.radius);
            break;
        case Shape::Circle:
            path.addEllipse(sh.points[0], sh.points[1].x(), sh.points[1].x());
            break;
        case Shape::Polygon:
            path.addPolygon(QPolygonF(QList<QPointF>(sh.points.begin(), sh.points.end())));
            // addPolygon leaves the outline open. Closing it gives a stroked polygon its last
            // edge, as in the SVG.
            path.closeSubpath();
            break;
        }
        if (sh.fillBottom.isValid()) {
            // Same start and end as the SVG gradient, so change both together.
            QLinearGradient gradient(0, sh.points[0].y(), 0, sh.points[0].y() + sh.points[1].y());
            gradient.setColorAt(0, sh.fill);
            gradient.setColorAt(1, sh.fillBottom);
            p.fillPath(path, gradient);
        } else {
            p.fillPath(path, sh.fill);
        }
        // Stroked after the fill and centred on the edge: the badge's 1.5 wide outline covers
        // radius 8.25 to 9.75.
        if (sh.stroke.isValid())
            p.strokePath(path, QPen(sh.stroke, sh.strokeWidth));
    }
    // Painting ends before the image is handed back, as the painter still refers to it.
    p.end();
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before the QGuiApplication, which picks its platform when constructed. It replaces
    // any value from the caller, so the tool runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The folder must exist already, because opening the file does not create it.
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QFile svg(dir + QStringLiteral("/vantiro.svg"));
    if (!svg.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    svg.write(svgIcon().toUtf8());
    // The exit status is 0 only when the PNG was saved too; if that fails, the new SVG stays in
    // place.
    return pngIcon().save(dir + QStringLiteral("/vantiro.png"), "PNG") ? 0 : 1;
}
