// The dialog "Tool parameters" of one pass: the bearing angle Beta, the fillet
// radius, the heat data of the die and the die-profile correction, up to 12
// points (Z, dR) with Z measured from the die exit towards the entry.
//
// The dialog edits its own values; the main dialog fills them from the
// calculation object before it runs the dialog and copies them back when it
// is closed with OK; Cancel leaves the pass as it was (RunToolParams).  Point 1 lies at the die exit (Z = 0), point 2 at the bearing
// entry (Z = L2a, from Beta) and point 12 at the cone entry (Z = L1 + L2): their
// edits are never enabled.
#pragma once

#include "platform/qt/dialog.hpp"

#include <array>

namespace vardlen {

class CToolParamsDlg : public platform::Dialog {
public:
    static constexpr int kPoints = 12;

    // Control identifiers.
    static constexpr int kIdPassNumber = 1197;
    static constexpr int kIdPointCount = 1231;
    static constexpr int kIdBeta = 1232;
    static constexpr int kIdFillet = 1233;
    static constexpr int kIdDieTemperature = 1234;
    static constexpr int kIdHeatTransfer = 1235;
    static constexpr int kIdFirstZ = 1172;   // Z of points 1 to 12: 1172 to 1183
    static constexpr int kIdFirstDR = 1184;  // dR of points 1 to 12: 1184 to 1195
    static constexpr int kIdClearDR = 1196;
    static constexpr int kIdLineZ = 1198;
    static constexpr int kIdOk = 1;
    static constexpr int kIdCancel = 2;

    explicit CToolParamsDlg(QWidget* parent = nullptr);

    // The dialog's values.
    int passNumber = 0;              // 1-based number of the pass
    int correctionCount = 12;        // number of correction points, 1 to 12
    double beta = 0.0;               // bearing angle, degrees
    double dieAngleDegrees = 0.0;    // Alf of the pass, degrees (not shown)
    double filletRadius = 0.0;       // mm
    double heatTransferCoefficient = 0.0;
    double dieTemperature = 0.0;     // deg C
    std::array<double, kPoints> correctionZ{};
    std::array<double, kPoints> correctionDR{};
    double coneLength = 0.0;         // L1 of the pass, mm
    double bearingLength = 0.0;      // L2 of the pass, mm
    double toolConeLength = 0.0;     // L1a = L1 + L2 - L2a, mm
    double toolBearingLength = 0.0;  // L2a, mm

    void DoDataExchange(platform::DataExchange& dx) override;

    // Handlers: the point count typed (returns whether its reading of the
    // values succeeded), "dR=0", "Line Z", Beta left.
    bool OnChangePointCount();
    void OnClearDR();
    void OnLineZ();
    void OnKillFocusBeta();

    // L2a of a bearing of length L2 at angle beta (radians) after a cone of
    // angle alpha: L2 sin(alpha) cos(beta) / sin(alpha - beta), as the
    // take-over derives it (vardlen::BearingLengthL2a).  With beta = 0 it is L2.
    static double BearingLengthL2a(double alpha, double beta, double bearing);
    // Whether the two angles (radians) are too close for that formula: a
    // bearing as steep as the cone has no length.
    static bool AnglesCoincide(double alpha, double beta);
};

}  // namespace vardlen
