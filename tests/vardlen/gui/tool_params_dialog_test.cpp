// The tool parameters dialog on its own: enabling of the correction points,
// "Line Z", "dR=0", Beta and its refusal.
#include "vardlen/gui/CToolParamsDlg.hpp"
#include "qt_support.hpp"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using gui_test::MessageRecorder;
using vardlen::CToolParamsDlg;

namespace {

using vardlen::kDegreesToRadians;

// Gives each test a fresh dialog for pass 3 with a die angle of 6 degrees, filled before create()
// and shown as the active window. Focus changes need that: widgets get their focus events only in
// an active window.
struct ToolDialog : ::testing::Test {
    CToolParamsDlg dialog;

    void SetUp() override
    {
        dialog.passNumber = 3;
        dialog.dieAngleDegrees = 6.0;
        dialog.bearingLength = 1.0;
        dialog.coneLength = 4.757182308856388;
        dialog.create();
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }
    QLineEdit* edit(int id) { return dialog.item_as<QLineEdit>(id); }
    // Selecting the old text makes the first key replace it. The keys arrive one by one, so typing
    // "12" passes through "1" on the way.
    void type(int id, const QString& text)
    {
        edit(id)->setFocus();
        edit(id)->selectAll();
        QTest::keyClicks(edit(id), text);
    }
    // Points count from 1 while the control ids run on from the first one, hence the - 1. The Z
    // and dR fields of a point must be enabled alike; a difference is reported with the point's
    // number.
    bool point_enabled(int point)
    {
        const bool z = dialog.is_enabled(CToolParamsDlg::kIdFirstZ + point - 1);
        EXPECT_EQ(z, dialog.is_enabled(CToolParamsDlg::kIdFirstDR + point - 1)) << point;
        return z;
    }
};

}  // namespace

TEST_F(ToolDialog, TemplateStateAndCaption)
{
    EXPECT_EQ(dialog.windowTitle(), "Tool parameters");
    EXPECT_FALSE(dialog.is_enabled(CToolParamsDlg::kIdPassNumber));
    EXPECT_EQ(dialog.text(CToolParamsDlg::kIdPassNumber), "3");
    EXPECT_EQ(dialog.text(CToolParamsDlg::kIdPointCount), "12");
    for (int point = 1; point <= 12; ++point)
        EXPECT_EQ(point_enabled(point), point != 1 && point != 2 && point != 12) << point;
}

TEST_F(ToolDialog, PointCountEnablesPointsThreeToCountLessOne)
{
    // Count 3 gives the empty range 3 to 2, so no point is enabled; count 4 enables point 3 alone.
    for (int n : {3, 4, 7, 11, 12}) {
        type(CToolParamsDlg::kIdPointCount, QString::number(n));
        EXPECT_EQ(dialog.correctionCount, n);
        for (int point = 1; point <= 12; ++point)
            EXPECT_EQ(point_enabled(point), point >= 3 && point <= n - 1)
                << "count " << n << " point " << point;
    }
    // Counts 1 and 2 leave every point as it was.
    type(CToolParamsDlg::kIdPointCount, "5");
    // Count 5 has enabled points 3 and 4. They must stay so under count 2, although the range rule
    // would then disable them.
    type(CToolParamsDlg::kIdPointCount, "2");
    EXPECT_TRUE(point_enabled(4));
    EXPECT_FALSE(point_enabled(5));

    // A count beyond 12 is refused and never used.
    MessageRecorder recorder;
    type(CToolParamsDlg::kIdPointCount, "13");
    ASSERT_FALSE(recorder.messages().isEmpty());
    EXPECT_EQ(recorder.messages()[0], "Pnt Numb: enter an integer between 1 and 12.");
    EXPECT_EQ(dialog.correctionCount, 1);  // from the "1" typed first
    EXPECT_EQ(dialog.text(CToolParamsDlg::kIdPointCount), "13");  // shown until changed
}

TEST_F(ToolDialog, LineZSpacesThePointsEvenly)
{
    // With count 5, points 1 to 5 run from 0 to 4 in steps of 1, points 6 to 11 become 0 and point
    // 12 keeps its 4. With count 2 nothing lies between, so only points 2 and 12 keep a value.
    const struct {
        int count;
        double z2, z12;
        double expected[12];
    } cases[] = {
        {12, 1.0, 11.0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {5, 1.0, 4.0, {0, 1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 4}},
        {2, 1.0, 4.0, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4}},
    };
    for (const auto& c : cases) {
        dialog.correctionCount = c.count;
        // No case expects 7.5, so a point the button fails to write shows up.
        dialog.correctionZ.fill(7.5);
        dialog.correctionZ[1] = c.z2;
        dialog.correctionZ[11] = c.z12;
        dialog.UpdateData(false);
        QTest::mouseClick(dialog.item(CToolParamsDlg::kIdLineZ), Qt::LeftButton);
        for (int k = 0; k < 12; ++k) {
            EXPECT_DOUBLE_EQ(dialog.correctionZ[k], c.expected[k])
                << "count " << c.count << " point " << k + 1;
        }
        // Index 3 is point 4; its field must show the new value as well as the array.
        EXPECT_EQ(dialog.text(CToolParamsDlg::kIdFirstZ + 3).toDouble(), c.expected[3]);
    }
}

TEST_F(ToolDialog, ClearDRClearsEveryPointAndBetaGivesTheBearing)
{
    // Beta 2 degrees: L2a = L2 sin(A) cos(B) / sin(A - B), point 2 follows.
    type(CToolParamsDlg::kIdBeta, "2");
    // Leaving the field ends the edit of Beta; the results are read only after that.
    edit(CToolParamsDlg::kIdFillet)->setFocus();
    const double a = 6.0 * kDegreesToRadians, b = 2.0 * kDegreesToRadians;
    // With A = 6 and B = 2 degrees this is 0.9994 * 0.1045 / 0.0698, about 1.498. The cone gives
    // up what the bearing gains, 4.757 - 1.498 + 1 = 4.260, and the radius at point 2 changes by
    // tan(2 deg) * 1.498, about 0.052.
    const double g = std::cos(b) * std::sin(a) * 1.0 / std::sin(a - b);
    EXPECT_DOUBLE_EQ(dialog.toolBearingLength, g);
    EXPECT_DOUBLE_EQ(dialog.toolConeLength, 4.757182308856388 - g + 1.0);
    EXPECT_DOUBLE_EQ(dialog.correctionZ[1], g);
    EXPECT_DOUBLE_EQ(dialog.correctionDR[1], std::tan(b) * g);

    dialog.correctionDR.fill(0.25);
    dialog.UpdateData(false);
    QTest::mouseClick(dialog.item(CToolParamsDlg::kIdClearDR), Qt::LeftButton);
    for (double dr : dialog.correctionDR)
        EXPECT_EQ(dr, 0.0);

    // Beta 0 gives the plain die: L2a = L2 and no radius change.
    type(CToolParamsDlg::kIdBeta, "0");
    edit(CToolParamsDlg::kIdFillet)->setFocus();
    // The formula reduces to sin(A) / sin(A) = 1. The cone is back at its full length, so it is
    // worked out from coneLength and not from the shortened 4.260.
    EXPECT_DOUBLE_EQ(dialog.correctionZ[1], 1.0);
    EXPECT_EQ(dialog.correctionDR[1], 0.0);
    EXPECT_DOUBLE_EQ(dialog.toolConeLength, 4.757182308856388);
}

TEST_F(ToolDialog, BetaEqualToTheDieAngleIsRefused)
{
    // A known earlier value, to show below that the refused 6 does not replace it.
    dialog.beta = 1.0;
    dialog.UpdateData(false);
    MessageRecorder recorder;
    type(CToolParamsDlg::kIdBeta, "6");
    edit(CToolParamsDlg::kIdFillet)->setFocus();
    // Exactly one message: closing the box and returning the focus must not raise the refusal
    // again.
    ASSERT_EQ(recorder.messages().size(), 1);
    EXPECT_TRUE(recorder.messages()[0].startsWith("Beta: ")) << recorder.messages()[0].toStdString();
    EXPECT_EQ(dialog.beta, 1.0);
    EXPECT_EQ(dialog.text(CToolParamsDlg::kIdBeta), "6");
    // At Beta = 6 the divisor sin(A - B) is sin(0) = 0, so a bearing calculated from it would not
    // be finite.
    EXPECT_TRUE(std::isfinite(dialog.toolBearingLength));
    EXPECT_EQ(dialog.focusWidget(), edit(CToolParamsDlg::kIdBeta));

    // OK refuses it as well and the dialog stays open.
    QTest::keyClick(edit(CToolParamsDlg::kIdBeta), Qt::Key_Return);
    // The recorder still lives, so this counts the first refusal too.
    EXPECT_EQ(recorder.messages().size(), 2);
    EXPECT_TRUE(dialog.isVisible());
    // One degree below the die angle the divisor is no longer zero, and OK can take the value and
    // close the dialog.
    type(CToolParamsDlg::kIdBeta, "5");
    QTest::mouseClick(dialog.item(CToolParamsDlg::kIdOk), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.beta, 5.0);
}
