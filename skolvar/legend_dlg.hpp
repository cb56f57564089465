// The legend window: the colour bar of the current scale with seven values,
// the minimum at the top and the maximum at the bottom.  Modeless, without a
// parent, on top of the other windows.
#pragma once

#include <QDialog>
#include <QString>

#include <array>

class QGroupBox;
class QLabel;

namespace skolvar {

// Dialog units to pixels, for the dialog font's average character of 6 x 13.
int dlu_x(int units);
int dlu_y(int units);

class CLegendDlg : public QDialog {
    Q_OBJECT
public:
    CLegendDlg();
    ~CLegendDlg() override;

    void SetLegend(float minimum, float maximum, const QString& name);
    void SetTemperatureMode(bool on);
    void SetGrayMode(bool on);

    bool TemperatureMode() const { return m_temperature; }
    bool GrayMode() const { return m_grey; }
    QString Label(int k) const { return m_labels[k]; }
    // The colour bar's rectangle inside the group box.
    QRect BarRect() const;
    // Paints the bar on `surface`, which covers the dialog.
    void PaintBar(QWidget& surface) const;

private:
    void OnInitDialog();
    void DoDataExchange();

    std::array<QString, 7> m_labels;
    bool m_temperature = false;
    bool m_grey = false;
    QGroupBox* m_group = nullptr;
    std::array<QLabel*, 7> m_controls{};
    QWidget* m_bar = nullptr;
};

}  // namespace skolvar
