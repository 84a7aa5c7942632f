// Draws every picture of the window face at build time, with QPainter
// vector paths, and writes them as PNG files:
//
//   draw_pictures <out folder> <icon theme folder> [<contact sheet.png>]
//
// <out folder>/builtin/     the built-in pictures (icons/, buttons/, banner.png)
// <out folder>/pictures.qrc the resource list that compiles them into the module
// <out folder>/handdrawn/   the default theme pack's files, and files.txt
//                           listing them for the archiver
// <icon theme folder>/hicolor/<N>x<N>/apps/tarnwick.png  the desktop icon
//
// Every picture is drawn on a 16-unit grid, so one drawing serves every
// pixel size. The built-in set is drawn clean (crisp outlines, soft
// gradients); the theme pack draws the same shapes in a sketchy pencil and
// crayon style, so that loading it visibly replaces the pictures.
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRadialGradient>
#include <QTextStream>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <numbers>
#include <string>

#include "qt/gui/picture_names.h"

namespace {

using tarnwick::gui::kBannerHeight;
using tarnwick::gui::kBannerWidth;
using tarnwick::gui::kBuiltInIconPixels;
using tarnwick::gui::kButtonPictures;
using tarnwick::gui::kIconNames;

// The theme pack's pixel sizes: every "UI Size" of the toolbar.
constexpr int kPackSizes[] = {16, 24, 32, 48, 64};
// The desktop icon's sizes; WriteAppIcons writes one hicolor/<N>x<N>/apps/tarnwick.png for each.
constexpr int kAppIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// A small deterministic generator, so that every build draws the same
// wobbles (std distributions differ between libraries).
class Rng {
 public:
  // The seed is multiplied and offset before use, so a seed of 0 still starts from a nonzero
  // state, which xorshift needs: from 0 it would return 0 forever.
  explicit Rng(uint32_t seed) : state_(seed * 2654435761u + 0x9E3779B9u) {}
  // One xorshift step on 32 bits; the low 24 bits over 2^24 give a fraction, so low bits 0x800000
  // give exactly 0.5 and 1 is never reached.
  double Next() {  // in [0, 1)
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return (state_ & 0xFFFFFF) / double(0x1000000);
  }
  double Between(double a, double b) { return a + (b - a) * Next(); }

 private:
  uint32_t state_;
};

// FNV-1a over the name's bytes with the pixel size folded in last, so a name drawn at 16 and at 32
// pixels gets different seeds and thus different wobbles.
uint32_t Hash(const std::string& text, int size) {
  uint32_t h = 2166136261u;
  for (unsigned char c : text) h = (h ^ c) * 16777619u;
  return (h ^ static_cast<uint32_t>(size)) * 16777619u;
}

// Colours: a fill and the outline that goes with it.
struct Tone {
  QColor fill;
  QColor line;
};
// Pages use kPaper.line as their outline, also for the folded corner, which has its own darker
// fill.
const Tone kPaper{QColor(0xFF, 0xFF, 0xFF), QColor(0x56, 0x63, 0x70)};
const Tone kFolder{QColor(0xF7, 0xC8, 0x4A), QColor(0xA8, 0x74, 0x12)};
const Tone kFolderBack{QColor(0xE2, 0xA2, 0x2A), QColor(0xA8, 0x74, 0x12)};
const Tone kGreen{QColor(0x3C, 0xB0, 0x5A), QColor(0x1C, 0x6B, 0x33)};
const Tone kBlue{QColor(0x3A, 0x84, 0xDB), QColor(0x1B, 0x4F, 0x94)};
const Tone kRed{QColor(0xE0, 0x4A, 0x3C), QColor(0x8E, 0x1F, 0x18)};
const Tone kGold{QColor(0xFF, 0xD2, 0x3F), QColor(0xB0, 0x6E, 0x00)};
const Tone kSteel{QColor(0x8C, 0x9A, 0xAB), QColor(0x3E, 0x4A, 0x58)};
const Tone kWood{QColor(0xB5, 0x73, 0x3C), QColor(0x62, 0x37, 0x14)};
const Tone kTray{QColor(0xA9, 0xB8, 0xC8), QColor(0x46, 0x55, 0x66)};
const QColor kPageLine(0xB4, 0xBF, 0xCB);
const QColor kWhite(0xFF, 0xFF, 0xFF);

// One picture being drawn: the painter scaled to the 16-unit grid and the
// style that turns shapes into pixels.
class Canvas {
 public:
  // One grid unit is width/16 pixels, e.g. 4 at 64 pixels; the height is not consulted, so the
  // image is taken as square, as Draw makes it. The sketch tilt is the first number drawn from
  // rng_, so every later wobble follows from it.
  Canvas(QImage& image, bool sketch, uint32_t seed)
      : painter_(&image), scale_(image.width() / 16.0), sketch_(sketch), rng_(seed) {
    painter_.setRenderHint(QPainter::Antialiasing);
    painter_.scale(scale_, scale_);
    if (sketch_) {
      // Drawn by hand, a picture never sits quite straight.
      painter_.translate(8, 8);
      // Turned about the grid's centre (8, 8) by up to 5 degrees either way, then shrunk to 94
      // percent about the same point, so the picture stays centred.
      painter_.rotate(rng_.Between(-5, 5));
      painter_.scale(0.94, 0.94);
      painter_.translate(-8, -8);
    }
  }

  QPainter& painter() { return painter_; }
  bool sketch() const { return sketch_; }
  // A line width of about one pixel at 16 pixels, finer at larger sizes:
  // share of a unit, but never below one pixel.
  double Outline(double share = 0.62) const { return std::max(1.0, share * scale_) / scale_; }

  // A closed shape: filled, then outlined.
  void Shape(const QPainterPath& path, const Tone& tone) { Shape(path, tone.fill, tone.line); }
  void Shape(const QPainterPath& path, const QColor& fill, const QColor& line) {
    if (sketch_) {
      SketchFill(path, fill);
      SketchLine(path, Ink(line), Outline() * 1.05);
      return;
    }
    QLinearGradient gradient(path.boundingRect().topLeft(), path.boundingRect().bottomLeft());
    gradient.setColorAt(0, fill.lighter(122));
    gradient.setColorAt(1, fill);
    painter_.fillPath(path, gradient);
    painter_.strokePath(path, QPen(line, Outline(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  }

  // A filled area without outline.
  void Fill(const QPainterPath& path, const QColor& colour) {
    // In sketch style the colour is a crayon wash without hatching, so small marks such as dots
    // stay plain.
    if (sketch_)
      SketchFill(path, colour, false);
    else
      painter_.fillPath(path, colour);
  }

  // An open line of the given width in units.
  void Line(const QPainterPath& path, const QColor& colour, double width) {
    // Width is in grid units, so the same number grows with the image; sketch style draws it as
    // two wobbling pencil passes.
    if (sketch_) {
      SketchLine(path, colour, width);
      return;
    }
    painter_.strokePath(path, QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  }

  // A thick line drawn as an outlined shape (arrows, crosses).
  void Band(const QPainterPath& centre, double width, const Tone& tone, Qt::PenCapStyle cap = Qt::RoundCap) {
    // The centre line is stroked to an outline of the given width. simplified merges overlapping
    // pieces, such as the two arms of the cross in DrawDelete, into one outline, so Shape does not
    // outline the crossing inside.
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(cap);
    stroker.setJoinStyle(Qt::RoundJoin);
    Shape(stroker.createStroke(centre).simplified(), tone);
  }

  // A white rim around an overlay, so that it stands off what lies below.
  void Halo(const QPainterPath& path, double width) {
    // Stroking in white and then filling leaves a white patch reaching width/2 past the path; it
    // must come before the overlay it rims, since it covers everything beneath.
    if (sketch_) return;  // the sketch lets strokes overlap
    painter_.strokePath(path, QPen(kWhite, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter_.fillPath(path, kWhite);
  }

 private:
  // Pencil ink: graphite, with a trace of the clean outline's hue.
  static QColor Ink(const QColor& line) {
    // darker(160) divides the value by 1.6, then saturation drops to a third and value is capped
    // at 70 of 255; kGreen's line, value 107, becomes about 67, under the cap.
    QColor ink = line.darker(160);
    ink.setHsv(ink.hue(), ink.saturation() / 3, std::min(ink.value(), 70));
    return ink;
  }

  // The path redrawn by an unsteady hand: points every `step` units, moved
  // by slow waves of random phase; closed outlines overshoot their start.
  QPainterPath Wobble(const QPainterPath& path, double amplitude, bool overshoot) {
    // Each subpath gets four fresh random numbers, two frequencies and two phases. Every point
    // moves by sine waves of its distance s along the subpath, so neighbours move alike and the
    // line bends slowly rather than jitters. Edges are cut into pieces of at most 1.1 units: 5.5
    // units give 5 pieces. Subpaths under two points are dropped.
    QPainterPath out;
    const double step = 1.1;
    for (const QPolygonF& polygon : path.toSubpathPolygons()) {
      if (polygon.size() < 2) continue;
      const double f1 = rng_.Between(0.7, 1.3), f2 = rng_.Between(0.5, 1.1);
      const double p1 = rng_.Between(0, 2 * std::numbers::pi), p2 = rng_.Between(0, 2 * std::numbers::pi);
      const auto moved = [&](QPointF point, double s) {
        return point + QPointF(amplitude * std::sin(s * f1 + p1), amplitude * std::sin(s * f2 + p2));
      };
      const bool closed = polygon.isClosed();
      QPolygonF points = polygon;
      // A closed polygon ends on its first point, so appending point 1 carries the stroke along
      // the first edge a second time.
      if (closed && overshoot && points.size() > 2) points.append(points[1]);
      double s = 0;
      out.moveTo(moved(points[0], 0));
      for (int i = 1; i < points.size(); ++i) {
        const QPointF a = points[i - 1], b = points[i];
        const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
        const int n = std::max(1, static_cast<int>(std::ceil(length / step)));
        for (int k = 1; k <= n; ++k) {
          const double t = double(k) / n;
          // The overshoot stops a little way along the first edge again.
          if (closed && overshoot && i == points.size() - 1 && t > 0.35) break;
          out.lineTo(moved(a + (b - a) * t, s + length * t));
        }
        s += length;
      }
    }
    return out;
  }

  // Two passes, each with its own random waves: alpha 225 at full width with amplitude 0.22, then
  // alpha 110 at 0.7 of the width with amplitude about 0.31, so the lines part and meet again.
  void SketchLine(const QPainterPath& path, const QColor& colour, double width) {
    QColor c = colour;
    c.setAlpha(225);
    const double amplitude = 0.22;
    painter_.strokePath(Wobble(path, amplitude, true), QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // A second, lighter pass that does not quite follow the first.
    c.setAlpha(110);
    painter_.strokePath(Wobble(path, amplitude * 1.4, true),
                        QPen(c, width * 0.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  }

  // Crayon: colour laid on a little off the outline, then hatched.
  void SketchFill(const QPainterPath& path, const QColor& colour, bool hatch = true) {
    // The wash is 12 percent lighter at alpha 200, wobbled and shifted by (0.25, 0.3) so it slips
    // off the outline. Hatching is clipped to that shifted wash; save and restore keep the clip
    // from reaching later drawing.
    QColor wash = colour.lighter(112);
    wash.setAlpha(200);
    const QPainterPath shifted = Wobble(path, 0.3, false).translated(0.25, 0.3);
    painter_.fillPath(shifted, wash);
    if (!hatch) return;
    painter_.save();
    painter_.setClipPath(shifted);
    QColor stroke = colour.darker(125);
    stroke.setAlpha(150);
    const QRectF box = path.boundingRect();
    const double gap = 1.6;
    QPainterPath hatching;
    // Lines rise at 45 degrees, each from (x, bottom) to (x + height, top), 1.6 units apart;
    // starting one box height left of the box lets the first lines cover its lower-left corner.
    for (double x = box.left() - box.height(); x < box.right(); x += gap) {
      hatching.moveTo(x, box.bottom());
      hatching.lineTo(x + box.height(), box.top());
    }
    // The hatch width is 0.3 units plus a quarter pixel: 0.55 pixels at 16 pixels, 1.45 pixels at
    // 64.
    painter_.strokePath(Wobble(hatching, 0.12, false), QPen(stroke, 0.3 + 0.25 / scale_, Qt::SolidLine, Qt::RoundCap));
    painter_.restore();
  }

  // The painter works on the image from construction to destruction, so the image holds the
  // finished picture only once the Canvas is gone, which Draw arranges with an inner block.
  QPainter painter_;
  double scale_;
  bool sketch_;
  Rng rng_;
};

// ---- Shapes on the 16-unit grid -----------------------------------------

QPainterPath Polygon(std::initializer_list<QPointF> points) {
  // The last point is joined to the first by closeSubpath, so Wobble treats the result as closed
  // and overshoots it.
  QPainterPath path;
  bool first = true;
  for (const QPointF& p : points) {
    if (first)
      path.moveTo(p);
    else
      path.lineTo(p);
    first = false;
  }
  path.closeSubpath();
  return path;
}

QPainterPath Segment(QPointF a, QPointF b) {
  QPainterPath path(a);
  path.lineTo(b);
  return path;
}

QPainterPath Circle(QPointF centre, double radius) {
  QPainterPath path;
  path.addEllipse(centre, radius, radius);
  return path;
}

QPainterPath RoundRect(QRectF rect, double radius) {
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  return path;
}

// A sheet of paper with a folded top-right corner; lines of text when asked.
void Page(Canvas& c, QRectF r, bool lines = true) {
  // The folded ear is 38 percent of the shorter side; text lines start 1.5 units below it, 2
  // apart, and end more than 1.2 above the bottom. For {2.5, 1.5, 10, 13} the ear is 3.8 and the
  // lines lie at 6.8, 8.8, 10.8 and 12.8.
  const double ear = std::min(r.width(), r.height()) * 0.38;
  c.Shape(
      Polygon({r.topLeft(), {r.right() - ear, r.top()}, {r.right(), r.top() + ear}, r.bottomRight(), r.bottomLeft()}),
      kPaper);
  c.Shape(Polygon({{r.right() - ear, r.top()}, {r.right() - ear, r.top() + ear}, {r.right(), r.top() + ear}}),
          QColor(0xDD, 0xE4, 0xEC), kPaper.line);
  if (!lines) return;
  for (double y = r.top() + ear + 1.5; y < r.bottom() - 1.2; y += 2)
    c.Line(Segment({r.left() + 1.8, y}, {r.right() - 1.8, y}), kPageLine, c.Outline());
}

// A folder seen from the front, its tab on the left.
void Folder(Canvas& c, QRectF r) {
  // The tab spans 42 percent of the width and stands 1.5 units above the rest of the back. The
  // front flap begins 36 percent down and leans in by 0.8 at its top left; DrawInFolder redraws
  // this flap with numbers that must stay equal to these.
  const double tab = r.width() * 0.42;
  c.Shape(Polygon({r.bottomLeft(),
                   r.topLeft(),
                   {r.left() + tab, r.top()},
                   {r.left() + tab + 1.5, r.top() + 1.5},
                   {r.right(), r.top() + 1.5},
                   r.bottomRight()}),
          kFolderBack);
  const double front = r.top() + r.height() * 0.36;
  c.Shape(Polygon({r.bottomLeft(), {r.left() + 0.8, front}, {r.right() + 0.0, front}, r.bottomRight()}), kFolder);
}

// A filled arrow from tail to tip.
QPainterPath ArrowShape(QPointF tail, QPointF tip, double shaft, double head, double headLength) {
  // u is the unit direction and n its normal; the neck sits headLength back from the tip, and the
  // seven points run along the shaft, out to a barb, to the tip and back. Tail and tip must
  // differ, else length is 0. For (1, 8) to (15, 8) with head length 6.5, the neck is (8.5, 8).
  const QPointF d = tip - tail;
  const double length = std::hypot(d.x(), d.y());
  const QPointF u = d / length, n(-u.y(), u.x());
  const QPointF neck = tip - u * headLength;
  return Polygon({tail + n * shaft / 2, neck + n * shaft / 2, neck + n * head / 2, tip, neck - n * head / 2,
                  neck - n * shaft / 2, tail - n * shaft / 2});
}

// Ten points alternate between the outer and inner radius, 36 degrees apart, starting straight up,
// since y grows downward.
QPainterPath Star(QPointF centre, double outer, double inner) {
  QPainterPath path;
  for (int i = 0; i < 10; ++i) {
    const double r = i % 2 == 0 ? outer : inner;
    const double a = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
    const QPointF p = centre + QPointF(r * std::cos(a), r * std::sin(a));
    if (i == 0)
      path.moveTo(p);
    else
      path.lineTo(p);
  }
  path.closeSubpath();
  return path;
}

// Each tooth takes a slice of 360/teeth degrees. Its root points lie at -0.5 and -0.28 of the
// slice, its tip runs from -0.18 to +0.18 at the outer radius, and it returns at +0.28. With 8
// teeth the slice is 45 degrees and each tip about 16 degrees wide. The hole is cut out last.
QPainterPath Gear(QPointF centre, double outer, double inner, double hole, int teeth) {
  QPainterPath path;
  const double slice = 2 * std::numbers::pi / teeth;
  for (int i = 0; i < teeth; ++i) {
    const double a = i * slice;
    const double pts[][2] = {{inner, a - slice * 0.5},
                             {inner, a - slice * 0.28},
                             {outer, a - slice * 0.18},
                             {outer, a + slice * 0.18},
                             {inner, a + slice * 0.28}};
    for (int k = 0; k < 5; ++k) {
      const QPointF p = centre + QPointF(pts[k][0] * std::cos(pts[k][1]), pts[k][0] * std::sin(pts[k][1]));
      if (i == 0 && k == 0)
        path.moveTo(p);
      else
        path.lineTo(p);
    }
  }
  path.closeSubpath();
  return path.subtracted(Circle(centre, hole));
}

// An arc of a circle between two angles (degrees, counter-clockwise from
// three o'clock), as an open path.
QPainterPath Arc(QPointF centre, double radius, double from, double span) {
  // arcMoveTo starts the path on the circle without a line from the origin; a negative span runs
  // clockwise.
  QPainterPath path;
  const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
  path.arcMoveTo(box, from);
  path.arcTo(box, from, span);
  return path;
}

// The same angles as Arc: y is negated because screen y grows downward, so 90 degrees lies
// straight above the centre.
QPointF OnCircle(QPointF centre, double radius, double degrees) {
  const double a = degrees * std::numbers::pi / 180;
  return centre + QPointF(radius * std::cos(a), -radius * std::sin(a));
}

// A round badge with a white symbol in it.
void Disc(Canvas& c, QPointF centre, double radius, const Tone& tone) {
  // Clean style fills with a radial gradient centred above and left of the middle, from 35 percent
  // lighter to slightly darker, and strokes the rim; sketch style draws it as any other shape.
  if (!c.sketch()) {
    QRadialGradient g(centre - QPointF(radius * 0.35, radius * 0.45), radius * 1.4);
    g.setColorAt(0, tone.fill.lighter(135));
    g.setColorAt(1, tone.fill.darker(108));
    c.painter().fillPath(Circle(centre, radius), g);
    c.painter().strokePath(Circle(centre, radius), QPen(tone.line, c.Outline()));
    return;
  }
  c.Shape(Circle(centre, radius), tone);
}

// A curved arrow along a circle, its head at the end of the span.
void CurvedArrow(Canvas& c, QPointF centre, double radius, double from, double span, double width, const Tone& tone) {
  // The body stops 36 degrees short of the end and the head's base 40 degrees short, so they
  // overlap by 4 degrees and join. For DrawUpdates' first arrow (205, span -150) the end is 55,
  // the body runs to 91 and the base is at 95; the head is three widths across.
  const double end = from + span;
  const double sign = span > 0 ? 1 : -1;
  QPainterPath body = Arc(centre, radius, from, span - sign * 36);
  QPainterPathStroker stroker;
  stroker.setWidth(width);
  stroker.setCapStyle(Qt::FlatCap);
  QPainterPath shape = stroker.createStroke(body);
  const QPointF tip = OnCircle(centre, radius, end);
  const QPointF base = OnCircle(centre, radius, end - sign * 40);
  const QPointF outward = (base - centre) / radius;
  shape = shape.united(Polygon({base + outward * width * 1.5, tip, base - outward * width * 1.5}));
  c.Shape(shape.simplified(), tone);
}

// A landscape photograph: sky, sun, mountains; the product's own motif.
void Photo(Canvas& c, QRectF r, double corner) {
  // In sketch style the frame's outline comes from Shape before the scenery, which partly covers
  // it; clean style strokes it last, above everything. Scenery is clipped to the frame, and the
  // mountains reach 0.5 units past it so none of their edges shows.
  const QPainterPath frame = RoundRect(r, corner);
  if (c.sketch()) {
    c.Shape(frame, QColor(0xBF, 0xE3, 0xF7), QColor(0x2F, 0x4F, 0x6F));
  } else {
    QLinearGradient sky(r.topLeft(), r.bottomLeft());
    sky.setColorAt(0, QColor(0x5F, 0xB4, 0xF0));
    sky.setColorAt(1, QColor(0xD4, 0xEE, 0xFB));
    c.painter().fillPath(frame, sky);
  }
  c.painter().save();
  c.painter().setClipPath(frame);
  const double w = r.width(), h = r.height();
  c.Fill(Circle({r.left() + w * 0.74, r.top() + h * 0.3}, h * 0.13), QColor(0xFF, 0xB3, 0x2E));
  c.Shape(Polygon({{r.left() - 0.5, r.bottom() + 0.5},
                   {r.left() + w * 0.34, r.top() + h * 0.36},
                   {r.left() + w * 0.56, r.top() + h * 0.62},
                   {r.left() + w * 0.7, r.top() + h * 0.5},
                   {r.right() + 0.5, r.top() + h * 0.78},
                   {r.right() + 0.5, r.bottom() + 0.5}}),
          QColor(0x3B, 0x8F, 0x6E), QColor(0x1E, 0x5A, 0x43));
  c.Fill(Polygon({{r.left() + w * 0.34, r.top() + h * 0.36},
                  {r.left() + w * 0.44, r.top() + h * 0.49},
                  {r.left() + w * 0.36, r.top() + h * 0.47},
                  {r.left() + w * 0.3, r.top() + h * 0.52},
                  {r.left() + w * 0.25, r.top() + h * 0.48}}),
         kWhite);
  c.painter().restore();
  if (!c.sketch()) c.painter().strokePath(frame, QPen(QColor(0x2F, 0x4F, 0x6F), c.Outline()));
}

// ---- The icons ------------------------------------------------------------

void PlusBadge(Canvas& c, QPointF at) {
  c.Halo(Circle(at, 3.6), 0.9);
  Disc(c, at, 3.6, kGreen);
  c.Line(Segment(at - QPointF(2, 0), at + QPointF(2, 0)), kWhite, 1.3);
  c.Line(Segment(at - QPointF(0, 2), at + QPointF(0, 2)), kWhite, 1.3);
}

void GearBadge(Canvas& c, QPointF at, double size) {
  // Eight teeth, with the root at 70 percent and the hole at 30 percent of the given outer radius.
  const QPainterPath gear = Gear(at, size, size * 0.7, size * 0.3, 8);
  c.Halo(Circle(at, size), 1.0);
  c.Shape(gear, kSteel);
}

void DrawNew(Canvas& c) {
  Page(c, {2.5, 1.5, 10, 13}, false);
  const QPainterPath star = Star({11.5, 11}, 4, 1.8);
  c.Halo(star, 1.2);
  c.Shape(star, kGold);
}

void DrawAdd(Canvas& c) {
  Page(c, {2.5, 1.5, 10, 13});
  PlusBadge(c, {11.6, 11.6});
}

void DrawInFiles(Canvas& c) {
  // Pages are drawn back to front, each 2 units lower and further left than the one before; only
  // the front page gets text lines.
  Page(c, {5.5, 0.5, 9, 11}, false);
  Page(c, {3.5, 2.5, 9, 11}, false);
  Page(c, {1.5, 4.5, 9, 11});
}

void DrawInFolder(Canvas& c) {
  Folder(c, {1.5, 3.5, 13, 10});
  // A sheet standing in the folder, behind its front flap.
  Page(c, {4.5, 1.5, 7, 8}, false);
  // Must equal Folder's front-flap top for {1.5, 3.5, 13, 10}: 3.5 + 3.6 = 7.1. The flap is drawn
  // again over the sheet, so the sheet seems to stand inside.
  const double front = 3.5 + 10 * 0.36;
  c.Shape(Polygon({{1.5, 13.5}, {2.3, front}, {14.5, front}, {14.5, 13.5}}), kFolder);
}

void DrawOutFolder(Canvas& c) {
  Folder(c, {0.5, 4.5, 12, 10});
  const QPainterPath arrow = ArrowShape({6.5, 11}, {15, 2.5}, 2.4, 6, 4.2);
  c.Halo(arrow, 1.0);
  c.Shape(arrow, kGreen);
}

void DrawOutFormat(Canvas& c) {
  Page(c, {1.5, 1.5, 10, 13});
  GearBadge(c, {11.2, 11.2}, 4.3);
}

void DrawFavFolder(Canvas& c) {
  Folder(c, {0.5, 2.5, 13, 10});
  const QPainterPath star = Star({11, 10.8}, 4.6, 2.0);
  c.Halo(star, 1.2);
  c.Shape(star, kGold);
}

void Tray(Canvas& c) {
  c.Shape(
      Polygon({{1.5, 9.5}, {4.5, 9.5}, {5.5, 11.5}, {10.5, 11.5}, {11.5, 9.5}, {14.5, 9.5}, {14.5, 14.5}, {1.5, 14.5}}),
      kTray);
}

void DrawImportFiles(Canvas& c) {
  Tray(c);
  c.Shape(ArrowShape({8, 0.5}, {8, 11}, 3.2, 8, 4.6), kGreen);
}

void DrawExportFiles(Canvas& c) {
  Tray(c);
  c.Shape(ArrowShape({8, 11}, {8, 0.5}, 3.2, 8, 4.6), kBlue);
}

void DrawExit(Canvas& c) {
  c.Shape(Polygon({{2.5, 1.5}, {10.5, 1.5}, {10.5, 14.5}, {2.5, 14.5}}), QColor(0xE9, 0xE2, 0xD6), kWood.line);
  c.Shape(Polygon({{2.5, 1.5}, {7.5, 3}, {7.5, 15.5}, {2.5, 14.5}}), kWood);
  c.Fill(Circle({6.3, 9}, 0.7), kWood.line);
  const QPainterPath arrow = ArrowShape({7.5, 8}, {15.5, 8}, 3, 7.5, 4);
  c.Halo(arrow, 1.0);
  c.Shape(arrow, kRed);
}

void DrawCopy(Canvas& c) {
  Page(c, {1.5, 0.5, 8.5, 10.5});
  Page(c, {6, 5, 8.5, 10.5});
}

void DrawDelete(Canvas& c) {
  QPainterPath cross = Segment({3.5, 3.5}, {12.5, 12.5});
  cross.addPath(Segment({12.5, 3.5}, {3.5, 12.5}));
  c.Band(cross, 3.4, kRed);
}

void DrawSelectAll(Canvas& c) {
  const QRectF box(1.5, 1.5, 13, 13);
  c.Fill(RoundRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 1), QColor(0xD6, 0xE8, 0xFB));
  // QPen dash lengths count in pen widths, so dividing by Outline gives 2 units of dash and 1 of
  // gap at any size: at 64 pixels Outline is 0.62 and the pattern is about 3.2 and 1.6.
  QPen dashes(kBlue.line, c.Outline(), Qt::CustomDashLine, Qt::FlatCap);
  dashes.setDashPattern({2.0 / c.Outline(), 1.0 / c.Outline()});
  if (c.sketch())
    c.Line(RoundRect(box, 1), kBlue.line, c.Outline());
  else
    c.painter().strokePath(RoundRect(box, 1), dashes);
  QPainterPath check({4.5, 8.5});
  check.lineTo(7, 11);
  check.lineTo(11.5, 5);
  c.Band(check, 2.2, kBlue);
}

void DrawConvertIcon(Canvas& c) { c.Shape(ArrowShape({1, 8}, {15, 8}, 4.6, 12, 6.5), kGreen); }

void DrawError(Canvas& c) {
  Disc(c, {8, 8}, 7, kRed);
  c.Line(Segment({8, 4}, {8, 9}), kWhite, 2.2);
  c.Fill(Circle({8, 12}, 1.25), kWhite);
}

void DrawPreferences(Canvas& c) { c.Shape(Gear({8, 8}, 7.3, 5.3, 2.3, 8), kSteel); }

void DrawCustomConverter(Canvas& c) {
  Page(c, {1.5, 0.5, 9.5, 12});
  const QPointF lens(9.5, 9);
  c.Band(Segment(lens + QPointF(2.6, 2.6), {14.6, 14.6}), 2.4, kWood, Qt::RoundCap);
  c.Halo(Circle(lens, 3.8), 1.0);
  QColor glass(0xCF, 0xE8, 0xFA);
  c.Shape(Circle(lens, 3.8), glass, kSteel.line);
  c.Line(Arc(lens, 2.4, 100, 70), kWhite, 0.9);
}

void DrawHelp(Canvas& c) {
  Disc(c, {8, 8}, 7, kBlue);
  QPainterPath hook;
  hook.moveTo(5.4, 6.2);
  hook.cubicTo(5.4, 2.9, 10.6, 2.9, 10.6, 6.0);
  hook.cubicTo(10.6, 7.9, 8, 7.7, 8, 9.8);
  c.Line(hook, kWhite, 2.0);
  c.Fill(Circle({8, 12.4}, 1.2), kWhite);
}

void DrawEmail(Canvas& c) {
  const QRectF r(0.5, 3.5, 15, 10);
  c.Shape(Polygon({r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()}), QColor(0xFB, 0xF6, 0xE6),
          QColor(0x7A, 0x6A, 0x4A));
  QPainterPath flap(r.topLeft() + QPointF(0.4, 0.4));
  flap.lineTo(8, 9.5);
  flap.lineTo(r.right() - 0.4, r.top() + 0.4);
  c.Line(flap, QColor(0x7A, 0x6A, 0x4A), c.Outline());
  QPainterPath lower(r.bottomLeft() + QPointF(0.4, -0.4));
  lower.lineTo(6.2, 8.2);
  lower.moveTo(r.bottomRight() + QPointF(-0.4, -0.4));
  lower.lineTo(9.8, 8.2);
  c.Line(lower, QColor(0xC8, 0xB8, 0x92), c.Outline());
}

void DrawWeb(Canvas& c) {
  const QPointF centre(8, 8);
  Disc(c, centre, 7, kBlue);
  c.painter().save();
  // Land is clipped just inside the disc's radius of 7, so it never covers the rim, which is
  // stroked again at the end over the grid lines.
  c.painter().setClipPath(Circle(centre, 6.9));
  const QColor land(0x5C, 0xC2, 0x6C);
  QPainterPath west;
  west.moveTo(2.5, 4.5);
  west.cubicTo(4.5, 2.5, 7.5, 3, 7, 5.5);
  west.cubicTo(6.5, 7.5, 4.5, 7, 5, 9.5);
  west.cubicTo(5.5, 12, 3.5, 12, 2, 10);
  west.closeSubpath();
  QPainterPath east;
  east.moveTo(9.5, 7.5);
  east.cubicTo(11.5, 6, 14.5, 7.5, 14, 10);
  east.cubicTo(13.5, 12.5, 11, 14, 10, 12);
  east.cubicTo(9.2, 10.5, 8.3, 9, 9.5, 7.5);
  c.Fill(west, land);
  c.Fill(east, land);
  c.painter().restore();
  QColor grid(255, 255, 255, 150);
  QPainterPath lines;
  lines.addEllipse(centre, 3, 7);
  lines.moveTo(1, 8);
  lines.lineTo(15, 8);
  lines.moveTo(8, 1);
  lines.lineTo(8, 15);
  c.Line(lines, grid, c.Outline() * 0.8);
  c.painter().strokePath(Circle(centre, 7), QPen(kBlue.line, c.Outline()));
}

void DrawUpdates(Canvas& c) {
  // Two arrows 180 degrees apart, each turning 150 degrees clockwise, leave two 30-degree gaps:
  // the first runs from 205 to 55, the second from 25 to -125.
  CurvedArrow(c, {8, 8}, 5.2, 205, -150, 2.1, kGreen);
  CurvedArrow(c, {8, 8}, 5.2, 25, -150, 2.1, kGreen);
}

void DrawAbout(Canvas& c) {
  Disc(c, {8, 8}, 7, kBlue);
  c.Fill(Circle({8, 4.6}, 1.3), kWhite);
  c.Line(Segment({8, 7.3}, {8, 12}), kWhite, 2.3);
}

// The Convert button: a photograph turned by the green arrow into a file.
void DrawConvertButton(Canvas& c) {
  Page(c, {7.6, 4.8, 7.6, 10.4});
  Photo(c, {0.8, 1.0, 9.6, 7.4}, 0.8);
  QPainterPath bend({3.4, 8.6});
  bend.cubicTo(3.4, 12.6, 5.0, 13.0, 8.2, 13.0);
  QPainterPathStroker stroker;
  stroker.setWidth(2.3);
  stroker.setCapStyle(Qt::FlatCap);
  QPainterPath arrow = stroker.createStroke(bend);
  // The arrowhead triangle is united with the stroked bend and simplified into one outline, so
  // Shape outlines the whole arrow once.
  arrow = arrow.united(Polygon({{8.0, 10.3}, {11.2, 13.0}, {8.0, 15.7}})).simplified();
  c.Halo(arrow, 0.8);
  c.Shape(arrow, kGreen);
}

// The product's mark: a mountain lake (a tarn) under a morning sun.
void DrawAppIcon(Canvas& c) {
  // Drawn straight on the painter, so the style matters only for the two ripple lines; every
  // caller draws it clean.
  QPainter& p = c.painter();
  const QRectF tile(0.6, 0.6, 14.8, 14.8);
  const QPainterPath shape = RoundRect(tile, 3.3);
  QLinearGradient sky(0, 0.6, 0, 10.5);
  sky.setColorAt(0, QColor(0x1C, 0x4E, 0x8C));
  sky.setColorAt(1, QColor(0x8C, 0xCF, 0xF2));
  p.fillPath(shape, sky);
  p.save();
  p.setClipPath(shape);
  QRadialGradient sun(QPointF(11, 4.6), 1.9);
  sun.setColorAt(0, QColor(0xFF, 0xE0, 0x6A));
  sun.setColorAt(1, QColor(0xFF, 0xA8, 0x2A));
  p.fillPath(Circle({11, 4.6}, 1.9), sun);
  const QPainterPath back =
      Polygon({{-1, 10.6}, {3.2, 6.4}, {5.2, 8.0}, {8.6, 4.2}, {12.6, 8.6}, {17, 6.8}, {17, 10.6}});
  p.fillPath(back, QColor(0x4E, 0x7F, 0x9E));
  const QPainterPath front = Polygon({{-1, 10.6}, {1.8, 8.6}, {4.6, 9.4}, {7.2, 6.6}, {10.6, 10.6}});
  p.fillPath(front, QColor(0x2C, 0x6B, 0x5E));
  p.fillPath(Polygon({{8.6, 4.2}, {9.9, 5.6}, {9.1, 5.4}, {8.5, 6.0}, {7.9, 5.4}, {7.4, 5.6}}), kWhite);
  QLinearGradient lake(0, 10.6, 0, 15.4);
  lake.setColorAt(0, QColor(0x3F, 0xA7, 0xD6));
  lake.setColorAt(1, QColor(0x15, 0x4F, 0x8A));
  p.fillRect(QRectF(0, 10.6, 16, 5), lake);
  // The peak mirrored in the water, and a few ripples.
  p.fillPath(Polygon({{5.6, 10.6}, {8.6, 13.4}, {11.8, 10.6}}), QColor(0x2A, 0x6F, 0x9A, 150));
  const QColor ripple(255, 255, 255, 120);
  c.Line(Segment({3.0, 12.2}, {6.0, 12.2}), ripple, c.Outline() * 0.8);
  c.Line(Segment({9.6, 13.4}, {13.2, 13.4}), ripple, c.Outline() * 0.8);
  p.restore();
  // The rim is 0.3 units but never under one pixel: 1 pixel at 16 pixels, 4.8 at 256.
  p.strokePath(shape, QPen(QColor(0x0C, 0x24, 0x44), c.Outline(0.3)));
}

using Drawing = void (*)(Canvas&);
const std::map<std::string, Drawing>& IconDrawings() {
  // Built once on first use; callers look names up with at, so a name in kIconNames without an
  // entry here throws std::out_of_range.
  static const std::map<std::string, Drawing> drawings = {
      {"New", DrawNew},
      {"Add", DrawAdd},
      {"InFiles", DrawInFiles},
      {"InFolder", DrawInFolder},
      {"OutFolder", DrawOutFolder},
      {"OutFormat", DrawOutFormat},
      {"FavFolder", DrawFavFolder},
      {"ImportFiles", DrawImportFiles},
      {"ExportFiles", DrawExportFiles},
      {"Exit", DrawExit},
      {"Copy", DrawCopy},
      {"Delete", DrawDelete},
      {"SelectAll", DrawSelectAll},
      {"Convert", DrawConvertIcon},
      {"Error", DrawError},
      {"Preferences", DrawPreferences},
      {"CustomConverter", DrawCustomConverter},
      {"Help", DrawHelp},
      {"Email", DrawEmail},
      {"Web", DrawWeb},
      {"Updates", DrawUpdates},
      {"About", DrawAbout},
  };
  return drawings;
}

// Only Convert and InFiles have their own drawings; every other button name gets the in-folder
// picture.
Drawing ButtonDrawing(const std::string& name) {
  if (name == "Convert") return DrawConvertButton;
  if (name == "InFiles") return DrawInFiles;
  return DrawInFolder;
}

// A transparent premultiplied square; the Canvas lives in an inner block so its painter has ended
// before the image is returned. The seed mixes name and size, so each size of a picture wobbles
// differently.
QImage Draw(Drawing drawing, int size, bool sketch, const std::string& seedName) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    Canvas canvas(image, sketch, Hash(seedName, size));
    drawing(canvas);
  }
  return image;
}

QImage Banner() {
  QImage image(kBannerWidth, kBannerHeight, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient back(0, 0, kBannerWidth, kBannerHeight);
  back.setColorAt(0, QColor(0x12, 0x2E, 0x55));
  back.setColorAt(0.55, QColor(0x1F, 0x5F, 0x8B));
  back.setColorAt(1, QColor(0x2A, 0x9D, 0x8F));
  p.fillRect(image.rect(), back);
  // A range of hills along the right, and its reflection.
  QPainterPath hills;
  hills.moveTo(150, 40);
  // Hills at fixed pixel positions, filled white at alpha 34; the band below them, at alpha 18, is
  // their reflection.
  const double peaks[][2] = {{190, 22}, {222, 30}, {262, 12}, {300, 26}, {330, 16}, {360, 24}};
  for (const auto& [x, y] : peaks) hills.lineTo(x, y);
  hills.lineTo(360, 40);
  hills.closeSubpath();
  p.fillPath(hills, QColor(255, 255, 255, 34));
  p.fillRect(QRectF(0, 33, kBannerWidth, 7), QColor(255, 255, 255, 18));

  const QImage icon = Draw(DrawAppIcon, 32, false, "app");
  p.drawImage(QPointF(6, 4), icon);

  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(24);
  font.setBold(true);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
  const QString name = QStringLiteral("Tarnwick");
  QPainterPath text;
  const QFontMetricsF metrics(font);
  // Placing the baseline at (height + capHeight)/2 centres capital letters vertically: their tops
  // fall at (height - capHeight)/2.
  const double baseline = (kBannerHeight + metrics.capHeight()) / 2.0;
  text.addText(QPointF(48, baseline), font, name);
  // A dark copy offset by (1, 1.5) goes first as a shadow, then the text itself with a
  // white-to-pale-blue gradient from cap top to baseline.
  p.fillPath(text.translated(1, 1.5), QColor(0, 0, 0, 90));
  QLinearGradient shine(0, baseline - metrics.capHeight(), 0, baseline);
  shine.setColorAt(0, QColor(0xFF, 0xFF, 0xFF));
  shine.setColorAt(1, QColor(0xD8, 0xEC, 0xFF));
  p.fillPath(text, shine);
  return image;
}

bool Save(const QImage& image, const QString& path) {
  // Parent folders are made first, so callers may name paths in folders that do not exist yet; a
  // failed save prints the path and returns false.
  QDir().mkpath(QFileInfo(path).absolutePath());
  if (image.save(path, "PNG")) return true;
  std::fprintf(stderr, "draw_pictures: cannot write %s\n", qPrintable(path));
  return false;
}

bool WriteText(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size()) return true;
  std::fprintf(stderr, "draw_pictures: cannot write %s\n", qPrintable(path));
  return false;
}

// Every picture side by side on a light and a dark ground, enlarged, for
// looking at them.
QImage ContactSheet() {
  // The first set holds each icon clean and sketched at 16 pixels, shown four times enlarged; the
  // second holds larger pictures at their own size. Each set takes ceil(count/12) rows of 72-pixel
  // cells.
  const int cell = 72, columns = 12;
  std::vector<QImage> pictures;
  for (const char* name : kIconNames) {
    pictures.push_back(Draw(IconDrawings().at(name), 16, false, name));
    pictures.push_back(Draw(IconDrawings().at(name), 16, true, name));
  }
  std::vector<QImage> large;
  for (const char* name : kIconNames) large.push_back(Draw(IconDrawings().at(name), 64, true, name));
  for (const auto& button : kButtonPictures)
    large.push_back(Draw(ButtonDrawing(button.name), button.pixels, false, button.name));
  large.push_back(Draw(DrawConvertButton, 64, true, "Convert"));
  for (int size : {16, 32, 64}) large.push_back(Draw(DrawAppIcon, size, false, "app"));
  for (const char* name : {"Convert", "Web", "Help", "Preferences"})
    large.push_back(Draw(IconDrawings().at(name), 32, false, name));

  const int rows = int((pictures.size() + columns - 1) / columns) + int((large.size() + columns - 1) / columns);
  QImage sheet(columns * cell, rows * cell * 2 + 60, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(QColor(0xF2, 0xF2, 0xF2));
  QPainter p(&sheet);
  const auto place = [&](const std::vector<QImage>& set, int firstRow, int zoom) {
    for (size_t i = 0; i < set.size(); ++i) {
      const int x = int(i % columns) * cell, y = (firstRow + int(i / columns)) * cell;
      const QImage& img = set[i];
      // Each side is capped at cell - 4 = 68 pixels, so a 16-pixel picture at zoom 4 shows at 64,
      // and anything larger is shrunk into the cell.
      const int w = std::min(img.width() * zoom, cell - 4), h = std::min(img.height() * zoom, cell - 4);
      p.drawImage(QRect(x + 2, y + 2, w, h), img);
    }
  };
  const int smallRows = int((pictures.size() + columns - 1) / columns);
  place(pictures, 0, 4);
  place(large, smallRows, 1);
  // The same at their own size, on light and dark grounds.
  const int y0 = (smallRows + int((large.size() + columns - 1) / columns)) * cell;
  p.fillRect(0, y0, sheet.width(), 30, QColor(0x30, 0x30, 0x30));
  for (size_t i = 0; i < pictures.size(); ++i) {
    p.drawImage(QPointF(4 + i * 20, y0 + 7), pictures[i]);
    p.drawImage(QPointF(4 + i * 20, y0 + 37), pictures[i]);
  }
  p.drawImage(QPointF(4, y0 + 62), Banner());
  return sheet;
}

// The default theme pack: "theme.cfg" (CR LF lines) and PNG files at every
// toolbar size, named by the lower-cased picture name.
bool WriteHandDrawn(const QString& folder) {
  // Each icon line maps its name only to the lower-cased name, e.g. "InFiles = infiles", while its
  // files are infiles_16.png to infiles_64.png; the Convert button entry names its file in full.
  // files.txt lists theme.cfg first, then every PNG, one per line.
  QDir().mkpath(folder);
  QByteArray cfg = "[Theme]\r\nName = Hand Drawn\r\n[Buttons]\r\nConvert = convert_button_64.png\r\n[Icons]\r\n";
  QStringList files = {QStringLiteral("theme.cfg"), QStringLiteral("convert_button_64.png")};
  // The first failed save returns at once, leaving the files written so far and no theme.cfg or
  // files.txt.
  if (!Save(Draw(DrawConvertButton, 64, true, "Convert"), folder + "/convert_button_64.png")) return false;
  for (const char* name : kIconNames) {
    const QString base = QString::fromLatin1(name).toLower();
    cfg += QByteArray(name) + " = " + base.toLatin1() + "\r\n";
    for (int size : kPackSizes) {
      const QString file = QStringLiteral("%1_%2.png").arg(base).arg(size);
      if (!Save(Draw(IconDrawings().at(name), size, true, name), folder + "/" + file)) return false;
      files << file;
    }
  }
  return WriteText(folder + "/theme.cfg", cfg) && WriteText(folder + "/files.txt", files.join('\n').toUtf8() + '\n');
}

bool WriteBuiltIn(const QString& out) {
  // Each alias is the file's path under builtin/, so a picture is found as
  // :/tarnwick/pictures/icons/<Name>.png and so on; the resource list is written only after every
  // picture has been saved.
  QByteArray qrc = "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/tarnwick/pictures\">\n";
  const auto add = [&](const QString& alias, const QImage& image) {
    qrc += "  <file alias=\"" + alias.toUtf8() + "\">builtin/" + alias.toUtf8() + "</file>\n";
    return Save(image, out + "/builtin/" + alias);
  };
  for (const char* name : kIconNames)
    if (!add(QStringLiteral("icons/%1.png").arg(name), Draw(IconDrawings().at(name), kBuiltInIconPixels, false, name)))
      return false;
  for (const auto& button : kButtonPictures)
    if (!add(QStringLiteral("buttons/%1.png").arg(button.name),
             Draw(ButtonDrawing(button.name), button.pixels, false, button.name)))
      return false;
  if (!add(QStringLiteral("banner.png"), Banner())) return false;
  qrc += "</qresource>\n</RCC>\n";
  return WriteText(out + "/pictures.qrc", qrc);
}

bool WriteAppIcons(const QString& folder) {
  // Both %2 markers take the size, so 48 gives hicolor/48x48/apps/tarnwick.png; Save makes the
  // folders.
  for (int size : kAppIconSizes)
    if (!Save(Draw(DrawAppIcon, size, false, "app"),
              QStringLiteral("%1/hicolor/%2x%2/apps/tarnwick.png").arg(folder).arg(size)))
      return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: draw_pictures <out folder> <icon theme folder> [<contact sheet.png>]\n");
    return 2;
  }
  // Text needs fonts, fonts need the application; no display is needed.
  // Qt's notes about the environment of a build are no concern of a build.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(message));
  });
  QGuiApplication app(argc, argv);
  const QString out = QString::fromLocal8Bit(argv[1]);
  const QString icons = QString::fromLocal8Bit(argv[2]);
  // Steps run in order and the first failure skips the rest; the contact sheet is drawn only when
  // a third argument names it.
  if (!WriteBuiltIn(out) || !WriteHandDrawn(out + "/handdrawn") || !WriteAppIcons(icons)) return 1;
  if (argc > 3 && !Save(ContactSheet(), QString::fromLocal8Bit(argv[3]))) return 1;
  return 0;
}
