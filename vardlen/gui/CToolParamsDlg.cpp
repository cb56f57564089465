#include "vardlen/gui/CToolParamsDlg.hpp"

#include "vardlen/core/pass_calculation.hpp"
#include "vardlen/gui/DrawingPictures.hpp"

#include <QLineEdit>
#include <QPushButton>

#include <cmath>

namespace vardlen {

namespace {

constexpr double kDegreeFactor = 0.017453292222222222;

}  // namespace

double CToolParamsDlg::BearingLengthL2a(double alpha, double beta, double bearing)
{
    return vardlen::BearingLengthL2a(alpha, beta, bearing);
}

bool CToolParamsDlg::AnglesCoincide(double alpha, double beta)
{
    // Angles typed in degrees travel through two single factors and back, so
    // "equal" means equal to well below a millionth of a degree.
    return std::abs(alpha - beta) < 1e-9;
}

CToolParamsDlg::CToolParamsDlg(QWidget* parent)
    : platform::Dialog(parent, QStringLiteral("Tool parameters"), 242, 286)
{
    using platform::DluRect;
    // Heading values on the left, the sketch beside them, OK and Cancel right.
    struct Field {
        int id;
        const char* text;
        int y;
    };
    const Field fields[] = {{kIdPassNumber, "Pass No", 8},   {kIdPointCount, "Pnt Numb", 24},
                            {kIdBeta, "Beta", 40},           {kIdFillet, "R_fillet", 56},
                            {kIdDieTemperature, "Die temp", 72}, {kIdHeatTransfer, "Alfa", 88}};
    for (const Field& f : fields) {
        add_label(QString::fromLatin1(f.text), DluRect{8, f.y, 40, 12});
        add_edit(f.id, DluRect{50, f.y, 36, 12}, QString::fromLatin1(f.text),
                 f.id == kIdPassNumber ? kEditDisabled : kEditPlain);
    }
    const DluRect sketch{92, 4, 90, 100};
    add_picture(DieSketch(units().rect(sketch).size()), sketch);
    add_button(kIdOk, QStringLiteral("OK"), DluRect{188, 6, 48, 14});
    add_button(kIdCancel, QStringLiteral("Cancel"), DluRect{188, 24, 48, 14});

    // The correction points, one row each, with the two action buttons.
    add_group(QStringLiteral("Die correction"), DluRect{6, 106, 230, 174});
    add_label(QStringLiteral("Z"), DluRect{62, 116, 52, 10}, Qt::AlignCenter);
    add_label(QStringLiteral("dR"), DluRect{120, 116, 52, 10}, Qt::AlignCenter);
    for (int k = 0; k < kPoints; ++k) {
        const int y = 127 + 12 * k;
        const QString point = QStringLiteral("point %1").arg(k + 1);
        add_edit(kIdFirstZ + k, DluRect{62, y, 52, 11}, QStringLiteral("Z of ") + point);
        add_edit(kIdFirstDR + k, DluRect{120, y, 52, 11}, QStringLiteral("dR of ") + point);
    }
    add_label(QStringLiteral("Z=0"), DluRect{12, 127, 48, 11});
    add_label(QStringLiteral("Z=L2, L2a"), DluRect{12, 139, 48, 11});
    add_label(QStringLiteral("Z=L1+L2"), DluRect{12, 127 + 12 * 11, 48, 11});
    for (int k : {0, 1, kPoints - 1}) {
        enable(kIdFirstZ + k, false);
        enable(kIdFirstDR + k, false);
    }
    add_button(kIdClearDR, QStringLiteral("dR=0"), DluRect{182, 127, 46, 14});
    add_button(kIdLineZ, QStringLiteral("Line Z"), DluRect{182, 145, 46, 14});
    // OK is the template's default button: Enter runs it as anywhere else.
    item_as<QPushButton>(kIdOk)->setDefault(false);

    on_click(kIdOk, [this] { OnOK(); });
    on_click(kIdCancel, [this] { OnCancel(); });
    on_click(kIdClearDR, [this] { OnClearDR(); });
    on_click(kIdLineZ, [this] { OnLineZ(); });
    on_edit_change(kIdPointCount, [this] { OnChangePointCount(); });
    on_focus_lost(kIdBeta, [this] { OnKillFocusBeta(); });
}

void CToolParamsDlg::DoDataExchange(platform::DataExchange& dx)
{
    dx.text(kIdPassNumber, passNumber);
    dx.text(kIdPointCount, correctionCount, 1, kPoints);
    dx.text(kIdBeta, beta, 0.0, 10.0);
    // L2a divides by sin(Alf - Beta): a Beta equal to the die angle is refused.
    if (dx.saving() && !dx.failed() &&
        AnglesCoincide(dieAngleDegrees * kDegreeFactor, beta * kDegreeFactor))
        dx.refuse(QStringLiteral("Beta must differ from the die angle Alf of the pass."));
    dx.text(kIdFillet, filletRadius, 0.0, 15.0);
    dx.text(kIdHeatTransfer, heatTransferCoefficient);
    dx.text(kIdDieTemperature, dieTemperature);
    for (int k = 0; k < kPoints; ++k)
        dx.text(kIdFirstZ + k, correctionZ[k]);
    for (int k = 0; k < kPoints; ++k)
        dx.text(kIdFirstDR + k, correctionDR[k]);
}

bool CToolParamsDlg::OnChangePointCount()
{
    const bool read = UpdateData(true);
    // Points 3 to n - 1 take part; points n to 11 do not.  A refused count is
    // never stored, so n is always 1 to 12 here.
    const int n = correctionCount;
    if (n >= 3 && n <= kPoints) {
        for (int point = 3; point <= kPoints - 1; ++point) {
            const bool on = point <= n - 1;
            enable(kIdFirstZ + point - 1, on);
            enable(kIdFirstDR + point - 1, on);
        }
    }
    UpdateData(false);
    return read;
}

// The buttons and the Beta handler run the point-count handler first; when it
// refused a field (its message has been shown), they stop there.

void CToolParamsDlg::OnClearDR()
{
    if (!OnChangePointCount())
        return;
    UpdateData(true);
    correctionDR.fill(0.0);
    UpdateData(false);
}

void CToolParamsDlg::OnLineZ()
{
    if (!OnChangePointCount())
        return;
    const int n = correctionCount;
    const double z2 = correctionZ[1];
    const double z12 = correctionZ[kPoints - 1];
    // Points 3 to n - 1 spaced evenly between point 2 and point n, which gets
    // Z12; the points after n up to 11 get 0.
    std::array<double, kPoints - 2> spaced{};
    if (n > 2) {
        const double step = (z12 - z2) / (n - 2);
        for (int k = 2; k <= n - 1; ++k)
            spaced[k - 2] = z2 + (k - 1) * step;
    }
    UpdateData(true);
    for (int point = 3; point <= kPoints - 1; ++point)
        correctionZ[point - 1] = spaced[point - 3];
    correctionZ[0] = 0.0;
    UpdateData(false);
}

void CToolParamsDlg::OnKillFocusBeta()
{
    if (!OnChangePointCount() || !UpdateData(true))
        return;
    const double b = beta * kDegreeFactor;
    const double a = dieAngleDegrees * kDegreeFactor;
    const double g = BearingLengthL2a(a, b, bearingLength);
    toolBearingLength = g;
    toolConeLength = coneLength - g + bearingLength;
    correctionZ[1] = g;
    correctionDR[1] = std::tan(b) * g;
    UpdateData(false);
}

}  // namespace vardlen
