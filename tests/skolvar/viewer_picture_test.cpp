// The viewer's picture, drawn by OpenGL on an X server (run under Xvfb with
// Mesa's software renderer): the three bodies of a pass, the workpiece
// coloured by temperature, and the empty view without a pass file.
#include "viewer_harness.hpp"

#include "skolvar/core/navigation.hpp"
#include "skolvar/legend_dlg.hpp"
#include "skolvar/resource.hpp"
#include "skolvar/viewer_state.hpp"

#include <QCheckBox>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace skolvar;
using skolvar_testing::ViewerHarness;

struct Patch {
    float r = 0, g = 0, b = 0;  // mean colour, 0 .. 1
};

// Mean colour of the 5 x 5 pixels around a point given in body-frame coordinates.
Patch patch(const ViewerHarness& v, const QImage& picture, float x, float y, float z)
{
    const QPoint c = v.screen_point(x, y, z);
    Patch p;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const QColor px = picture.pixelColor(c.x() + dx, c.y() + dy);
            p.r += px.redF() / 25;
            p.g += px.greenF() / 25;
            p.b += px.blueF() / 25;
        }
    return p;
}

bool is_red(const Patch& p) { return p.r > 0.8f && p.g < 0.2f && p.b < 0.2f; }
bool is_cyan(const Patch& p) { return p.r < 0.5f && p.g > 0.6f && p.b > 0.6f; }

QImage picture_of(ViewerHarness& v)
{
    EXPECT_TRUE(QTest::qWaitForWindowExposed(v.frame()));
    return v.view()->grab_picture().convertToFormat(QImage::Format_RGB32);
}

TEST(ViewerPicture, ShowsTheThreeBodiesOfThePass)
{
    ViewerHarness v;
    ASSERT_TRUE(v.view()->DeviceCreated()) << "no OpenGL on this display";
    EXPECT_TRUE(v.prompts().messages.isEmpty());
    QImage picture = picture_of(v);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), v.view()->size());

    // The mirrored half of the wire section, lit red; the die beside it, cyan;
    // the material-line grid in front of the other half, cyan as well.
    EXPECT_TRUE(is_red(patch(v, picture, -0.25f, -1.0f, 0)));
    EXPECT_TRUE(is_cyan(patch(v, picture, -0.75f, -0.2f, 0)));
    EXPECT_TRUE(is_cyan(patch(v, picture, 0.75f, -0.2f, 0)));
    EXPECT_TRUE(is_cyan(patch(v, picture, 0.25f, -1.0f, -0.01f)));
    // Far from the bodies: the white background.
    const QColor corner = picture.pixelColor(picture.width() - 5, picture.height() - 5);
    EXPECT_EQ(corner, QColor(Qt::white));
    // The axis triad in the top-left corner: a red line going right.
    const int m = 10 + viewer_state().triad_length;
    EXPECT_EQ(picture.pixelColor(m + 2, m), QColor(255, 0, 0));

    // Hiding the lower tool uncovers the workpiece behind the grid.
    v.press(key::four);
    picture = picture_of(v);
    EXPECT_TRUE(is_red(patch(v, picture, 0.25f, -1.0f, -0.01f)));
    // Hiding the upper tool leaves the background where the die was.
    v.press(key::three);
    picture = picture_of(v);
    const Patch gone = patch(v, picture, -0.75f, -0.2f, 0);
    EXPECT_GT(gone.r, 0.95f);
    EXPECT_GT(gone.b, 0.95f);
}

TEST(ViewerPicture, FunctionTColoursTheWorkpieceAndOpensItsLegend)
{
    ViewerHarness v;
    v.frame()->findChild<QCheckBox*>(id::name(id::legend_box))->click();
    v.choose_function("T");
    const QImage picture = picture_of(v);
    // Cold at the entry: dark red; hot at the exit: red to yellow.
    const Patch entry = patch(v, picture, -0.25f, -1.4f, 0);
    EXPECT_NEAR(entry.r, 0.5f, 0.05f);
    EXPECT_LT(entry.g, 0.05f);
    const Patch exit = patch(v, picture, -0.25f, 1.3f, 0);
    EXPECT_GT(exit.r, 0.95f);
    EXPECT_GT(exit.g, 0.5f);
    EXPECT_LT(exit.b, 0.05f);

    CLegendDlg* legend = v.frame()->Legend();
    EXPECT_TRUE(legend->isVisible());
    EXPECT_EQ(legend->windowTitle(), "View legend: function T");
    // The legend's bar: black at the top, yellow at the bottom (lines of the
    // 256 per band that fall on one pixel row overdraw each other).
    const QImage bar = legend->grab().toImage();
    const QRect r = legend->BarRect();
    const QColor top = bar.pixelColor(r.center().x(), r.top());
    EXPECT_LE(top.red(), 3);
    EXPECT_EQ(top.green(), 0);
    const QColor bottom = bar.pixelColor(r.center().x(), r.bottom());
    EXPECT_EQ(bottom.red(), 255);
    EXPECT_GE(bottom.green(), 250);
    EXPECT_EQ(bottom.blue(), 0);
}

TEST(ViewerPicture, WithoutAPassFileTheViewIsEmpty)
{
    ViewerHarness v(QStringList{});
    EXPECT_EQ(v.function_names(), QStringList{"None"});
    const QImage picture = picture_of(v);
    ASSERT_FALSE(picture.isNull());
    for (int y = 0; y < picture.height(); y += 7)
        for (int x = 0; x < picture.width(); x += 7)
            ASSERT_EQ(picture.pixel(x, y), QColor(Qt::white).rgb()) << x << " " << y;
}

}  // namespace
