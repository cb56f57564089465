/*
 * Shows the value range of the current function as seven labels beside a colour bar. SetLegend
 * computes and stores the label texts and pushes them into the controls. The bar is drawn on
 * demand: the mode setters ask the overlay widget to repaint, and its paint event calls back into
 * PaintBar, which reads the flags.
 */
#include "skolvar/legend_dlg.hpp"

#include "skolvar/core/colour_scale.hpp"
#include "skolvar/resource.hpp"

#include <QGroupBox>
#include <QLabel>
#include <QPainter>

namespace skolvar {

namespace {
// Paints the dialog's colour bar over the group box, which would otherwise
// tint it with its own frame and fill.
class LegendBar : public QWidget {
public:
    explicit LegendBar(CLegendDlg* legend) : QWidget(legend), legend_(legend)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override { legend_->PaintBar(*this); }

private:
    CLegendDlg* legend_;
};
}  // namespace

// Adding half the divisor rounds to the nearest pixel: 105 units across give (630 + 2) / 4 = 158.
int dlu_x(int units) { return (units * 6 + 2) / 4; }
int dlu_y(int units) { return (units * 13 + 4) / 8; }

CLegendDlg::CLegendDlg() : QDialog(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setObjectName(id::name(id::legend));
    setWindowTitle(text::legend_caption);
    setFixedSize(dlu_x(105), dlu_y(149));
    // Closing the main window ends the program even while the legend shows.
    setAttribute(Qt::WA_QuitOnClose, false);
    m_group = new QGroupBox(this);
    m_group->setObjectName(id::name(id::legend_group));
    m_group->setGeometry(dlu_x(2), dlu_y(2), dlu_x(46), dlu_y(145));
    const int label_y[7] = {6, 27, 48, 69, 90, 111, 132};
    for (int k = 0; k < 7; ++k) {
        m_controls[k] = new QLabel(this);
        m_controls[k]->setObjectName(id::name(id::legend_first_label + k));
        m_controls[k]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        m_controls[k]->setGeometry(dlu_x(53), dlu_y(label_y[k]), dlu_x(50), dlu_y(10));
    }
    // The overlay covers the whole dialog, so dialog coordinates from BarRect hold on it
    // unchanged. It takes rect() after setFixedSize and is raised above the group box.
    m_bar = new LegendBar(this);
    m_bar->setGeometry(rect());
    m_bar->raise();
    OnInitDialog();
}

CLegendDlg::~CLegendDlg() = default;

void CLegendDlg::OnInitDialog()
{
    move(50, 50);
}

void CLegendDlg::DoDataExchange()
{
    for (int k = 0; k < 7; ++k)
        m_controls[k]->setText(m_labels[k]);
}

void CLegendDlg::SetLegend(float minimum, float maximum, const QString& name)
{
    const auto labels = legend_labels(minimum, maximum);
    for (int k = 0; k < 7; ++k)
        m_labels[k] = QString::fromStdString(labels[k]);
    setWindowTitle(QString::fromStdString(legend_title(name.toStdString())));
    DoDataExchange();
    // Only the flag changes here; SetTemperatureMode is the call that also asks for a repaint of
    // the bar.
    m_temperature = name == "T";
}

void CLegendDlg::SetTemperatureMode(bool on)
{
    m_temperature = on;
    m_bar->update();
}

void CLegendDlg::SetGrayMode(bool on)
{
    m_grey = on;
    m_bar->update();
}

QRect CLegendDlg::BarRect() const
{
    const QRect g = m_group->geometry();
    // Edges as the window system counts them: right and bottom one past the box.
    const int left = g.left() + 10, top = g.top() + 15;
    // QRect::right() is left + width - 1, so the edges are formed from width and height instead.
    // The group box at 3, 3 of 69 x 236 pixels gives a bar from 13 to 62 across and from 18 to 224
    // down.
    const int right = g.left() + g.width() - 10, bottom = g.top() + g.height() - 15;
    return QRect(left, top, right - left, bottom - top);
}

void CLegendDlg::PaintBar(QWidget& surface) const
{
    QPainter painter(&surface);
    const QRect bar = BarRect();
    const int right = bar.left() + bar.width() - 1;  // the last pixel of each line
    // bar.bottom() is the last row inside, 223 in that case; adding 1 passes the exclusive lower
    // edge.
    for (const LegendLine& line : legend_bar(m_grey, m_temperature, bar.top(), bar.bottom() + 1)) {
        painter.setPen(QPen(QColor(line.r, line.g, line.b), 1));
        painter.drawLine(bar.left(), line.y, right, line.y);
    }
}

}  // namespace skolvar
