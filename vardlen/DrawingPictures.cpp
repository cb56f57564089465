#include "vardlen/DrawingPictures.hpp"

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
    label(p, QPointF(452, axis + 16), QStringLiteral("z"));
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
    label(p, F + QPointF(10, 12), QStringLiteral("F"));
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
    label(p, QPointF(zc + 96, top0 + 12), QStringLiteral("alpha"), kDimension);
    return picture;
}

QPixmap DieSketch(const QSize& size)
{
    QPixmap picture = blank(size);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    // A sketch of 200 x 220 units scaled to the picture.
    p.scale(size.width() / 200.0, size.height() / 220.0);
    p.setFont(sketch_font(11));

    // Z runs down the die axis on the left, from 0 at the die exit (top) to the
    // entry (bottom); the die profile lies to the right of it.
    const double axis_x = 30.0;
    const double z_exit = 30.0, z_bearing = 70.0, z_cone = 170.0, z_entry = 205.0;
    const double r1 = 40.0, r_bearing = 46.0, r0 = 100.0;
    p.setPen(QPen(kInk, 1.0, Qt::DashDotLine));
    p.drawLine(QPointF(axis_x, 8), QPointF(axis_x, 214));
    p.setPen(QPen(kInk, 1.0));
    arrow_head(p, QPointF(axis_x, 214), QPointF(axis_x, 8), 7);
    label(p, QPointF(axis_x - 14, 206), QStringLiteral("Z"));
    label(p, QPointF(axis_x - 14, z_exit), QStringLiteral("0"));

    // The die body: bearing (radius r1 to r_bearing at angle beta), cone at
    // angle alpha up to r0, and the entry L0.
    const QPointF P0(axis_x + r1, z_exit), P1(axis_x + r_bearing, z_bearing),
        P2(axis_x + r0, z_cone), P3(axis_x + r0 + 14, z_entry);
    QPolygonF body{P0, P1, P2, P3, QPointF(192, z_entry), QPointF(192, z_exit)};
    p.setPen(QPen(kDieEdge, 1.2));
    p.setBrush(kDie);
    p.drawPolygon(body);
    p.setBrush(QBrush(kDieEdge, Qt::BDiagPattern));
    p.drawPolygon(body);

    // The correction dR: the corrected cone, dashed, inside the straight one.
    QPainterPath corrected;
    corrected.moveTo(P1);
    corrected.cubicTo(QPointF(axis_x + 56, 100), QPointF(axis_x + 70, 140), P2);
    p.setPen(QPen(QColor(200, 40, 40), 1.4, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawPath(corrected);
    p.setPen(QPen(QColor(200, 40, 40), 1.0));
    const QPointF on_cone(axis_x + 73, 120), on_curve(axis_x + 62.5, 120);
    p.drawLine(on_curve, on_cone);
    label(p, QPointF(axis_x + 54, 130), QStringLiteral("dR"), QColor(200, 40, 40));

    // Diameters.
    label(p, QPointF(axis_x + r1 / 2, z_exit - 12), QStringLiteral("D1"), kDimension);
    label(p, QPointF(axis_x + r0 / 2, z_entry + 6), QStringLiteral("D0"), kDimension);

    // Lengths along Z, to the right of the die.
    p.setPen(QPen(kDimension, 0.8, Qt::DashLine));
    for (double z : {z_exit, z_bearing, z_cone, z_entry})
        p.drawLine(QPointF(150, z), QPointF(196, z));
    dimension(p, QPointF(160, z_exit), QPointF(160, z_bearing), QStringLiteral("L2"),
              QPointF(-16, 0));
    dimension(p, QPointF(182, z_exit), QPointF(182, z_bearing + 6), QStringLiteral("L2a"),
              QPointF(-2, -24));
    dimension(p, QPointF(160, z_bearing), QPointF(160, z_cone), QStringLiteral("L1"),
              QPointF(-16, 0));
    dimension(p, QPointF(182, z_bearing + 6), QPointF(182, z_cone), QStringLiteral("L1a"),
              QPointF(0, 10));
    dimension(p, QPointF(160, z_cone), QPointF(160, z_entry), QStringLiteral("L0"),
              QPointF(-16, 0));

    // The two angles.
    label(p, QPointF(axis_x + r1 + 16, z_exit + 22), QStringLiteral("beta"), kDimension);
    label(p, QPointF(axis_x + 82, z_cone - 34), QStringLiteral("alpha"), kDimension);
    return picture;
}

}  // namespace vardlen
