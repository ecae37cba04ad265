// Draws the application's icons for the desktop's icon theme from the tray icon's own geometry:
// PNG files at the usual hicolor sizes and one SVG, plus the symbolic tray icon that hosts tint
// to suit their bar. Run by the build; the install copies them.
//   draw_icons OUTPUT_DIR   writes OUTPUT_DIR/hicolor/<size>/apps/org.brookbell.Lantern.{png,svg}
//                           and OUTPUT_DIR/hicolor/scalable/status/<symbolic name>.svg
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainterPath>
#include <QPainter>
#include <QString>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>

#include "frontend/desktop/status_icon_engine.h"

namespace {

using bb::desktop::IconFrame;
using bb::desktop::IconGeometry;

// The application's icon is the still unread card: black lines on yellow read on any background.
const IconFrame kAppIcon{QStringLiteral("unread"), 0};
const char kName[] = "org.brookbell.Lantern";

QString number(double value) { return QString::number(value, 'g', 6); }
QString point(const QPointF& p) { return number(p.x()) + "," + number(p.y()); }

// The same shapes as the painter draws, in SVG, on the same square.
QString svg_of(const IconGeometry& g) {
  const double side = bb::desktop::kDrawnSide;
  QString text;
  QTextStream out(&text);
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\""
      << bb::desktop::kDrawnLeft << " 0 " << side << " " << side << "\">\n"
      << "<g fill=\"none\" stroke=\"#000\">\n"
      << "<rect x=\"" << number(g.card.x()) << "\" y=\"" << number(g.card.y()) << "\" width=\""
      << number(g.card.width()) << "\" height=\"" << number(g.card.height())
      << "\" rx=\"1.3\" stroke-width=\"1.25\" fill=\"" << (g.filled ? "#ffcc00" : "none")
      << "\"/>\n"
      << "<path d=\"M" << point(g.stem_from) << " L" << point(g.stem_to) << " M"
      << point(g.branch_from) << " C" << point(g.branch_control1) << " "
      << point(g.branch_control2) << " " << point(g.branch_to)
      << "\" stroke-width=\"1.5\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n";
  for (const QPointF& centre : g.rings) {
    out << "<circle cx=\"" << number(centre.x()) << "\" cy=\"" << number(centre.y())
        << "\" r=\"1.7\" stroke-width=\"1.4\"/>\n";
  }
  for (const QLineF& ray : g.rays) {
    out << "<line x1=\"" << number(ray.x1()) << "\" y1=\"" << number(ray.y1()) << "\" x2=\""
        << number(ray.x2()) << "\" y2=\"" << number(ray.y2())
        << "\" stroke-width=\"1\" stroke-linecap=\"round\"/>\n";
  }
  out << "</g>\n</svg>\n";
  return text;
}

// The idle picture's lines as one filled path: symbolic icons are recoloured by filling every
// shape with the bar's text colour, so strokes would turn into blobs.
QString symbolic_svg() {
  const QPainterPath lines = bb::desktop::icon_line_shape(IconFrame{});
  QString data;
  QTextStream path(&data);
  for (int i = 0; i < lines.elementCount(); ++i) {
    const QPainterPath::Element element = lines.elementAt(i);
    if (element.isMoveTo()) {
      path << (i == 0 ? "M" : " Z M") << point(element);
    } else if (element.isLineTo()) {
      path << " L" << point(element);
    } else if (element.isCurveTo()) {
      path << " C" << point(element) << " " << point(lines.elementAt(i + 1)) << " "
           << point(lines.elementAt(i + 2));
      i += 2;
    }
  }
  path << " Z";
  const double side = bb::desktop::kDrawnSide;
  return QStringLiteral(
             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" "
             "viewBox=\"%1 0 %2 %2\">\n<path fill=\"#bebebe\" fill-rule=\"%3\" d=\"%4\"/>\n</svg>\n")
      .arg(number(bb::desktop::kDrawnLeft), number(side),
           lines.fillRule() == Qt::OddEvenFill ? QStringLiteral("evenodd") : QStringLiteral("nonzero"),
           data);
}

bool write_file(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: draw_icons OUTPUT_DIR\n", stderr);
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication application(argc, argv);
  const QString root = QString::fromLocal8Bit(argv[1]) + "/hicolor/";
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
    const QString path = root + QString("%1x%1/apps/%2.png").arg(size).arg(kName);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image = bb::desktop::render_status_icon(kAppIcon, size, bb::desktop::plain_ink(Qt::black));
    if (!image.save(path, "PNG")) {
      std::fprintf(stderr, "draw_icons: cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  const QString svg = root + QString("scalable/apps/%1.svg").arg(kName);
  if (!write_file(svg, svg_of(bb::desktop::icon_geometry(kAppIcon)).toUtf8())) {
    std::fprintf(stderr, "draw_icons: cannot write %s\n", qPrintable(svg));
    return 1;
  }
  const QString symbolic =
      root + QString("scalable/status/%1.svg").arg(bb::desktop::kSymbolicIconName);
  if (!write_file(symbolic, symbolic_svg().toUtf8())) {
    std::fprintf(stderr, "draw_icons: cannot write %s\n", qPrintable(symbolic));
    return 1;
  }
  return 0;
}
