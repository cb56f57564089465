#include "vardlen/gui/DrawingPictures.hpp"

#include "platform/qt/dialog.hpp"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>

namespace vardlen {

namespace {

const QColor kInk(30, 30, 30);
const QColor kDie(150, 160, 175);
const QColor kDieEdge(70, 80, 95);
const QColor kWire(214, 140, 80);
const QColor kWireEdge(140, 80, 35);
const QColor kDimension(20, 70, 160);

QPixmap blank(const QSize& size)
{
    QPixmap picture(size);
    picture.fill(Qt::white);
    return picture;
}

void arrow_head(QPainter& p, QPointF tip, QPointF from, double length = 7.0)
{
    const QPointF d = tip - from;
    const double n = std::hypot(d.x(), d.y());
    if (n <= 0.0)
        return;
    const QPointF u = d / n;
    const QPointF v(-u.y(), u.x());
    const QPolygonF head{tip, tip - u * length + v * length * 0.35,
                         tip - u * length - v * length * 0.35};
    p.save();
    p.setBrush(p.pen().color());
    p.drawPolygon(head);
    p.restore();
}

// A dimension line with arrows at both ends and its label beside the middle.
void dimension(QPainter& p, QPointF a, QPointF b, const QString& label, QPointF label_offset)
{
    p.save();
    p.setPen(QPen(kDimension, 1.2));
    p.drawLine(a, b);
    arrow_head(p, a, b);
    arrow_head(p, b, a);
    const QPointF mid = (a + b) / 2 + label_offset;
    const QRectF box(mid.x() - 30, mid.y() - 9, 60, 18);
    p.drawText(box, Qt::AlignCenter, label);
    p.restore();
}

void label(QPainter& p, QPointF at, const QString& text, const QColor& colour = kInk)
{
    p.save();
    p.setPen(colour);
    p.drawText(QRectF(at.x() - 30, at.y() - 9, 60, 18), Qt::AlignCenter, text);
    p.restore();
}

QFont sketch_font(int pixels, bool bold = false)
{
    QFont font = platform::dialog_font();
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

}  // namespace

QPixmap ProgramIcon(int size)
{
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);
    // Background plate.
    p.setPen(QPen(QColor(30, 60, 110), 1.0));
    p.setBrush(QColor(60, 110, 180));
    p.drawRoundedRect(QRectF(0.5, 0.5, 31, 31), 5, 5);
    // The wire, thick on the left and thin after the die.
    QPainterPath wire;
    wire.moveTo(2, 10);
    wire.lineTo(12, 10);
    wire.lineTo(18, 13);
    wire.lineTo(30, 13);
    wire.lineTo(30, 19);
    wire.lineTo(18, 19);
    wire.lineTo(12, 22);
    wire.lineTo(2, 22);
    wire.closeSubpath();
    p.setPen(QPen(kWireEdge, 0.8));
    p.setBrush(kWire);
    p.drawPath(wire);
    // The die halves above and below.
    p.setPen(QPen(QColor(40, 40, 40), 0.8));
    p.setBrush(QColor(215, 220, 228));
    p.drawPolygon(QPolygonF{{10, 3}, {22, 3}, {22, 12.5}, {18, 12.5}, {12, 9.5}, {10, 9.5}});
    p.drawPolygon(QPolygonF{{10, 29}, {22, 29}, {22, 19.5}, {18, 19.5}, {12, 22.5}, {10, 22.5}});
    return picture;
}

QPixmap PassSketch(const QSize& size)
{
    QPixmap picture = blank(size);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(sketch_font(13));
    // A sketch of 480 x 320 units scaled to the picture.
    const double sx = size.width() / 480.0;
    const double sy = size.height() / 320.0;
    p.scale(sx, sy);

    // Axis of the wire (z) and the radial axis (r).
    const double axis = 250.0;
    p.setPen(QPen(kInk, 1.2));
    p.drawLine(QPointF(20, axis), QPointF(460, axis));
    arrow_head(p, QPointF(460, axis), QPointF(20, axis), 9);
    p.drawLine(QPointF(40, axis + 20), QPointF(40, 20));
    arrow_head(p, QPointF(40, 20), QPointF(40, axis), 9);
    label(p, QPointF(458, axis - 14), QStringLiteral("z"));
    label(p, QPointF(28, 24), QStringLiteral("r"));

    // Pass geometry: entry radius R0, exit radius R1, cone from zc to zb, the
    // bearing from zb to ze.
    const double r0 = 130.0, r1 = 80.0;
    const double z0 = 70.0, zc = 160.0, zb = 290.0, ze = 360.0, z1 = 440.0;
    const double top0 = axis - r0, top1 = axis - r1;

    // Die ring above the workpiece.
    QPolygonF die{{zc - 30, top0 - 70}, {ze + 20, top0 - 70}, {ze + 20, top1},
                  {zb, top1}, {zc, top0}, {zc - 30, top0 - 10}};
    p.setPen(QPen(kDieEdge, 1.2));
    p.setBrush(kDie);
    p.drawPolygon(die);
    p.setBrush(QBrush(kDieEdge, Qt::BDiagPattern));
    p.drawPolygon(die);

    // Workpiece: the wire in and around the die, contour A-B-C-D-E-F.
    const QPointF A(z0, axis), B(z0, top0), C(zc, top0), D(zb, top1), E(z1, top1), F(z1, axis);
    QPolygonF wire{A, B, C, D, QPointF(ze, top1), E, F};
    p.setPen(QPen(kWireEdge, 1.6));
    p.setBrush(kWire);
    p.drawPolygon(wire);
    p.setFont(sketch_font(14, true));
    label(p, A + QPointF(-12, 12), QStringLiteral("A"));
    label(p, B + QPointF(-12, -10), QStringLiteral("B"));
    label(p, C + QPointF(-6, 14), QStringLiteral("C"));
    label(p, D + QPointF(6, 14), QStringLiteral("D"));
    label(p, E + QPointF(10, -12), QStringLiteral("E"));
    label(p, F + QPointF(8, 14), QStringLiteral("F"));
    p.setFont(sketch_font(13));

    // Diameters before and after the pass (shown on the radius).
    dimension(p, QPointF(z0 + 30, axis), QPointF(z0 + 30, top0), QStringLiteral("D0"),
              QPointF(18, 0));
    dimension(p, QPointF(z1 - 35, axis), QPointF(z1 - 35, top1), QStringLiteral("D1"),
              QPointF(18, 0));

    // Lengths of the cone and of the bearing, below the axis.
    p.setPen(QPen(kDimension, 0.8, Qt::DashLine));
    for (double z : {zc, zb, ze})
        p.drawLine(QPointF(z, top0 - 4), QPointF(z, axis + 46));
    dimension(p, QPointF(zc, axis + 40), QPointF(zb, axis + 40), QStringLiteral("L1"),
              QPointF(0, 14));
    dimension(p, QPointF(zb, axis + 40), QPointF(ze, axis + 40), QStringLiteral("L2"),
              QPointF(0, 14));

    // The die angle between the cone and the axis direction.
    p.save();
    p.setPen(QPen(kDimension, 1.0, Qt::DashLine));
    p.drawLine(QPointF(zc, top0), QPointF(zc + 120, top0));
    p.setPen(QPen(kDimension, 1.2));
    const double alpha = std::atan2(r0 - r1, zb - zc) * 180.0 / M_PI;
    const QRectF arc(zc - 80, top0 - 80, 160, 160);
    p.drawArc(arc, static_cast<int>(-alpha * 16), static_cast<int>(alpha * 16));
    p.restore();
    label(p, QPointF(zc + 108, top0 + 24), QStringLiteral("alpha"), kDimension);
    return picture;
}

QPixmap DieSketch(const QSize& size)
{
    QPixmap picture = blank(size);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    // A sketch of 200 x 210 units scaled to the picture.
    p.scale(size.width() / 200.0, size.height() / 210.0);
    p.setFont(sketch_font(12));

    // The die axis Z on the left, from 0 at the die exit (top) towards the
    // entry (bottom); radii grow to the right of it.
    const double ax = 18.0;
    const double z_exit = 24.0, z_l2 = 60.0, z_l2a = 72.0, z_cone = 150.0, z_entry = 184.0;
    const double r1 = 30.0, r0 = 86.0;
    const auto cone_r = [&](double z) { return r1 + (r0 - r1) * (z - z_l2) / (z_cone - z_l2); };
    const QPointF exit(ax + r1, z_exit), knee(ax + cone_r(z_l2a), z_l2a), mouth(ax + r0, z_cone),
        entry(ax + r0 + 10, z_entry);

    p.setPen(QPen(kInk, 1.0, Qt::DashDotLine));
    p.drawLine(QPointF(ax, 6), QPointF(ax, 204));
    p.setPen(QPen(kInk, 1.0));
    arrow_head(p, QPointF(ax, 206), QPointF(ax, 6), 8);
    label(p, QPointF(ax + 10, 200), QStringLiteral("Z"));
    label(p, QPointF(ax - 8, z_exit), QStringLiteral("0"));

    // The die body: bearing at angle beta up to L2a, the cone at angle alpha,
    // the entry L0.
    const double outer = ax + r0 + 20;
    const QPolygonF body{exit, knee, mouth, entry, QPointF(outer, z_entry), QPointF(outer, z_exit)};
    p.setPen(QPen(kDieEdge, 1.3));
    p.setBrush(kDie);
    p.drawPolygon(body);
    p.setBrush(QBrush(kDieEdge, Qt::BDiagPattern));
    p.drawPolygon(body);
    // The plain die: the cone down to L2 and a straight bearing.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kDieEdge, 1.0, Qt::DotLine));
    p.drawLine(knee, QPointF(ax + r1, z_l2));
    p.drawLine(QPointF(ax + r1, z_l2), exit);

    // The correction dR: the corrected cone, dashed, inside the straight one.
    const QColor red(200, 40, 40);
    QPainterPath corrected;
    corrected.moveTo(knee);
    corrected.cubicTo(QPointF(ax + cone_r(95) - 14, 95), QPointF(ax + cone_r(125) - 12, 125),
                      mouth);
    p.setPen(QPen(red, 1.4, Qt::DashLine));
    p.drawPath(corrected);
    p.setPen(QPen(red, 1.0));
    const double zr = 112.0;
    p.drawLine(QPointF(ax + cone_r(zr) - 12.5, zr), QPointF(ax + cone_r(zr), zr));
    label(p, QPointF(ax + cone_r(zr) - 26, zr), QStringLiteral("dR"), red);

    // Diameters and angles, in the bore.
    label(p, QPointF(ax + r1 / 2 + 2, z_exit - 12), QStringLiteral("D1"), kDimension);
    label(p, QPointF(ax + r0 / 2, z_entry + 10), QStringLiteral("D0"), kDimension);
    label(p, QPointF(ax + r1 - 14, z_exit + 26), QStringLiteral("beta"), kDimension);
    label(p, QPointF(ax + cone_r(135) - 26, 140), QStringLiteral("alpha"), kDimension);

    // Lengths along Z: L2, L1 and L0 in the first column, L2a and L1a in the
    // second, with extension lines from the die.
    const double col_a = outer + 14, col_b = outer + 46;
    p.setPen(QPen(kDimension, 0.7, Qt::DashLine));
    for (double z : {z_exit, z_l2, z_cone, z_entry})
        p.drawLine(QPointF(outer, z), QPointF(col_a + 4, z));
    for (double z : {z_exit, z_l2a, z_cone})
        p.drawLine(QPointF(col_a + 4, z), QPointF(col_b + 4, z));
    dimension(p, QPointF(col_a, z_exit), QPointF(col_a, z_l2), QStringLiteral("L2"),
              QPointF(13, 0));
    dimension(p, QPointF(col_a, z_l2), QPointF(col_a, z_cone), QStringLiteral("L1"),
              QPointF(12, 0));
    dimension(p, QPointF(col_a, z_cone), QPointF(col_a, z_entry), QStringLiteral("L0"),
              QPointF(12, 0));
    dimension(p, QPointF(col_b, z_exit), QPointF(col_b, z_l2a), QStringLiteral("L2a"),
              QPointF(17, 0));
    dimension(p, QPointF(col_b, z_l2a), QPointF(col_b, z_cone), QStringLiteral("L1a"),
              QPointF(17, 0));
    return picture;
}

}  // namespace vardlen
