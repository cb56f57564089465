// The viewer's windows on Qt's offscreen platform: start with and without a
// pass file, colouring and legend, keys and mouse on the body frame, picking,
// the function popup, file opening and view recording.
#include "viewer_harness.hpp"

#include "skolvar/core/colour_scale.hpp"
#include "skolvar/core/navigation.hpp"
#include "skolvar/key_codes.hpp"
#include "skolvar/legend_dlg.hpp"
#include "skolvar/resource.hpp"
#include "skolvar/skolvar_doc.hpp"
#include "skolvar/viewer_state.hpp"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

using namespace skolvar;
using platform::scene::Matrix4;
using platform::scene::Vec3;
using platform::scene::transform_point;
using skolvar_testing::ViewerHarness;

// "None" holds position 0 and the function names follow, so a list position is one more than the
// index of the value: T is at 5, the number the recorded view file stores further down.
const QStringList all_names{"None", "Vx", "Vy", "Damage", "Si", "T", "Eps", "EpsX", "EpsY",
                            "EpsXY", "EpsLim", "S0", "Sx", "Sy", "Triax", "H"};

TEST(ViewerWindow, StartsEmptyWithoutAPassFile)
{
    ViewerHarness v(QStringList{});
    EXPECT_EQ(v.function_names(), QStringList{"None"});
    EXPECT_FALSE(v.view()->IsLoaded());
    EXPECT_EQ(v.frame()->windowTitle(), "Untitled - skolvar");
    // Slots 0 to 2 are the workpiece and the two tools, 3 to 5 their wire-frame copies; without a
    // file all six stay null.
    for (int m = 0; m < 6; ++m)
        EXPECT_FALSE(v.view()->BodyMesh(m));
    EXPECT_TRUE(v.view()->TriadLines().empty());
    // Keys have no effect.
    v.press(key::left);
    // With a body loaded, these two keys would turn the frame by 0.1 radian and double its scale,
    // so an identity transform shows that both were ignored.
    v.press(key::pad_plus);
    EXPECT_EQ(v.view()->BodyFrame()->transform(), Matrix4());
    // The offscreen platform has no OpenGL: the view says so and goes on.
    EXPECT_EQ(v.prompts().messages, QStringList{text::no_opengl});
    EXPECT_FALSE(v.view()->DeviceCreated());
    // The bars as the program starts.
    EXPECT_EQ(v.frame()->GetBarControl(6), 1);
    EXPECT_EQ(v.frame()->GetBarControl(3), 0);
    EXPECT_EQ(v.frame()->GetBarControl(7), -1);
    EXPECT_FALSE(v.frame()->Action(id::edit_cut)->isEnabled());
    EXPECT_FALSE(v.frame()->Action(id::magnify_bar_item)->isEnabled());
    EXPECT_FALSE(v.frame()->findChild<QWidget*>(id::name(id::macro_bar))->isVisible());
}

TEST(ViewerWindow, LoadsThePassFileIntoTheThreeBodies)
{
    ViewerHarness v;
    CSkolvarView* view = v.view();
    ASSERT_TRUE(view->IsLoaded());
    EXPECT_EQ(v.function_names(), all_names);
    EXPECT_EQ(v.frame()->windowTitle(), "visual.tmp - skolvar");
    EXPECT_EQ(view->Functions().GetCount(), 1336);
    const char* frames[3] = {"Det", "UpVal", "DownVal"};
    for (int b = 0; b < 3; ++b) {
        EXPECT_EQ(view->BodyPart(b)->name(), frames[b]);
        // Having a mesh and showing it are separate: the part holds the visuals on display, while
        // the view keeps every mesh it built, hidden ones included. That is why the check compares
        // pointers and does not test the mesh for null.
        EXPECT_TRUE(view->BodyPart(b)->has_visual(view->BodyMesh(b).get()));
        // The wire-frame copies wait for their keys.
        EXPECT_FALSE(view->BodyPart(b)->has_visual(view->BodyMesh(b + 3).get()));
    }
    EXPECT_EQ(view->BodyMesh(0)->colour(), (platform::scene::Colour{1, 0, 0, 1}));
    EXPECT_EQ(view->BodyMesh(1)->colour(), (platform::scene::Colour{0.2265f, 0.85f, 0.867f, 1}));
    EXPECT_EQ(view->BodyMesh(0)->quality(), 136u);
    EXPECT_EQ(view->BodyMesh(3)->quality(), 64u);
    // With tools present the file's coordinates stand as they are.
    EXPECT_EQ(view->BodyMesh(0)->vertices()[0], (Vec3{0, -1.5f, 0}));
    EXPECT_EQ(v.frame()->GetBarControl(2), 0);
    EXPECT_FALSE(view->TriadLines().empty());
    EXPECT_EQ(v.prompts().messages, QStringList{text::no_opengl});

    // Later activations neither rebuild the scene nor reload the file.
    const auto* body = view->BodyFrame();
    // Held by value, so the mesh stays alive even if the view were to replace it. A new mesh could
    // then not land on the same address and pass the comparison below by accident.
    const auto mesh = view->BodyMesh(0);
    view->OnActivateView(true);
    EXPECT_EQ(view->BodyFrame(), body);
    EXPECT_EQ(view->BodyMesh(0), mesh);

    // Points at the camera plane or behind it project to (0, 0).
    EXPECT_EQ(v.screen_point(0, 0, -5), QPoint(0, 0));
    EXPECT_EQ(v.screen_point(0, 0, -6), QPoint(0, 0));
    // The body origin lies on the camera axis and lands in the middle of the view, with the halves
    // cut to whole pixels. The camera plane is at z = -5, where the perspective division has no
    // result, hence the fixed (0, 0) above.
    EXPECT_EQ(v.screen_point(0, 0, 0), QPoint(view->width() / 2, view->height() / 2));
}

TEST(ViewerWindow, FunctionTColoursTheWorkpieceWithTwoBandsAndOpensTheLegend)
{
    ViewerHarness v;
    CSkolvarView* view = v.view();
    QCheckBox* legend_box = v.frame()->findChild<QCheckBox*>(id::name(id::legend_box));
    // The box is ticked while no function is chosen; the legend is expected once "T" gives it a
    // range to show.
    legend_box->click();
    v.choose_function("T");
    EXPECT_EQ(v.frame()->PaneText(0), "Function T");
    const auto& mesh = view->BodyMesh(0);
    EXPECT_EQ(mesh->colour_source(), platform::scene::ColourSource::vertex);
    EXPECT_EQ(mesh->quality(), 129u);
    // Vertex 0 is at the entry, 20 degrees: the dark red of the minimum.
    EXPECT_EQ(view->Functions().GetValueByName("T", 0), 20.0f);
    EXPECT_EQ(mesh->vertex_colour(0), (platform::scene::Colour{0.5f, 0, 0, 1}));
    // Steps of 97 sample the vertices along the mesh instead of checking them all. The expected
    // colour is computed afresh from the stored value and the range 20 to 120, so a mesh coloured
    // with another range or another band mode would differ.
    for (int i = 0; i < mesh->vertex_count(); i += 97) {
        const Rgb c = ValueToColor(false, 20, 120, view->Functions().GetValueByName("T", i), temperature_mode);
        EXPECT_EQ(mesh->vertex_colour(i), (platform::scene::Colour{c.r, c.g, c.b, 1})) << i;
    }

    CLegendDlg* legend = v.frame()->Legend();
    EXPECT_TRUE(legend->isVisible());
    EXPECT_EQ(legend->windowTitle(), "View legend: function T");
    EXPECT_TRUE(legend->TemperatureMode());
    EXPECT_EQ(legend->Label(0), "20.000000");
    EXPECT_EQ(legend->Label(6), "120.000000");
    // The seven labels divide the range into six equal steps, so label 3 is 20 + 3 * (120 - 20) /
    // 6 = 70. The text is read from the widget here, which also proves that the computed labels
    // reach the window.
    EXPECT_EQ(legend->findChild<QLabel*>(id::name(id::legend_first_label + 3))->text(), "70.000000");
    EXPECT_EQ(legend->size(), QSize(158, 242));

    // Grey scale from the box, in the view and the legend.
    v.frame()->findChild<QCheckBox*>(id::name(id::grayscale_box))->click();
    EXPECT_TRUE(view->Grayscale());
    EXPECT_TRUE(legend->GrayMode());
    // The grey scale starts at 0.2 and not at black: vertex 0 has the minimum value and still gets
    // a visible grey.
    EXPECT_EQ(mesh->vertex_colour(0), (platform::scene::Colour{0.2f, 0.2f, 0.2f, 1}));

    // Another function: four bands, the legend follows.
    v.choose_function("S0");
    EXPECT_FALSE(legend->TemperatureMode());
    EXPECT_EQ(legend->windowTitle(), "View legend: function S0");

    // "None" gives the standard red back.
    v.choose_function("None");
    EXPECT_EQ(v.frame()->PaneText(0), "Restore standard color");
    EXPECT_EQ(mesh->colour_source(), platform::scene::ColourSource::face);
    EXPECT_EQ(mesh->colour(), (platform::scene::Colour{1, 0, 0, 1}));

    // Unticking the box hides the legend; ticking shows it where it was.
    const QPoint placed = legend->pos();
    // The position is saved before hiding, because showing a window again could otherwise let it
    // be placed anew.
    legend_box->click();
    EXPECT_FALSE(legend->isVisible());
    legend_box->click();
    EXPECT_TRUE(legend->isVisible());
    EXPECT_EQ(legend->pos(), placed);
}

TEST(ViewerWindow, AFunctionWithoutRangeFallsBackToNone)
{
    ViewerHarness v;
    // A workpiece alone (flags 1 0 0) whose function A is 5 everywhere.
    std::ofstream("funcname.dat") << "3 A B C\n";
    // The three vertex lines each hold x, y, z and then the values of A, B and C. A is 5 on all of
    // them, so its minimum equals its maximum and no colour scale can be spread over it; B runs
    // from 1 to 3 and has a range.
    std::ofstream("flat.tmp") << "0 0 0 1\n1\n1 0 0\n3 1\n 0 0 0 5 1 2\n1 0 0 5 2 2\n0 1 0 5 3 2\n3\n1\n2\n3\n";
    v.prompts().answers << QString::fromStdString((v.dir() / "flat.tmp").string());
    v.view()->OnFileOpen();
    EXPECT_EQ(v.function_names(), (QStringList{"None", "A", "B", "C"}));
    v.choose_function("A");
    // Control 1 reports the position in the Function list. Choosing A ends at 0, which is "None",
    // while B, having a range, stays at its own position 2.
    EXPECT_EQ(v.frame()->GetBarControl(1), 0);
    EXPECT_EQ(v.view()->BodyMesh(0)->colour(), (platform::scene::Colour{1, 0, 0, 1}));
    v.choose_function("B");
    EXPECT_EQ(v.frame()->GetBarControl(1), 2);
    // A workpiece alone is centred in the unit box.
    const auto& w = v.view()->BodyMesh(0)->vertices();
    // The triangle spans 0 to 1 in x and y. Centring moves its middle, 0.5, to 0 and doubles the
    // size, so the corner (0, 0) becomes (-1, -1) and (1, 0) becomes (1, -1). The z values are all
    // 0 and stay there.
    EXPECT_EQ(w[0], (Vec3{-1, -1, 0}));
    EXPECT_EQ(w[1], (Vec3{1, -1, 0}));
    EXPECT_FALSE(v.view()->BodyMesh(1));
}

TEST(ViewerWindow, KeysDriveTheBodyFrame)
{
    ViewerHarness v;
    CSkolvarView* view = v.view();
    // Two points tell the kinds of motion apart: a shift moves both alike, while a turn or a scale
    // keeps the origin and moves only the second one.
    struct Case {
        int code;
        Vec3 origin_to;  // where the body origin goes
        Vec3 x_to;       // where the body point (1, 0, 0) goes
        float scale;
    };
    // One press of an arrow key turns the body by 0.1 radian, so the point (1, 0, 0) goes to x =
    // cos 0.1, about 0.995, and z = plus or minus sin 0.1, about 0.0998.
    const float c = std::cos(0.1f), s = std::sin(0.1f);
    const Case cases[] = {
        {key::end, {0, 0, -0.1f}, {1, 0, -0.1f}, 1}, {key::home, {0, 0, 0.1f}, {1, 0, 0.1f}, 1},
        {key::left, {}, {c, 0, -s}, 1},              {key::right, {}, {c, 0, s}, 1},
        {key::a, {-0.5f, 0, 0}, {0.5f, 0, 0}, 1},    {key::d, {0.5f, 0, 0}, {1.5f, 0, 0}, 1},
        {key::s, {0, -0.1f, 0}, {1, -0.1f, 0}, 1},   {key::w, {0, 0.1f, 0}, {1, 0.1f, 0}, 1},
        {key::pad_plus, {}, {2, 0, 0}, 2},           {key::pad_minus, {}, {0.5f, 0, 0}, 0.5f},
        {key::one, {}, {1, 0, 0}, 1},                {key::escape, {}, {1, 0, 0}, 1},
    };
    for (const Case& k : cases) {
        // Key steps add up on the current frame, so each case starts from standard view 0. This
        // resets the accumulated scale too: the case for pad_minus expects 0.5, although the case
        // before it doubled the scale.
        view->SetStandardView(0);
        v.press(k.code);
        const Matrix4& t = view->BodyFrame()->transform();
        const Vec3 o = transform_point({0, 0, 0}, t), x = transform_point({1, 0, 0}, t);
        EXPECT_NEAR(o.x, k.origin_to.x, 1e-6) << k.code;
        EXPECT_NEAR(o.y, k.origin_to.y, 1e-6) << k.code;
        EXPECT_NEAR(o.z, k.origin_to.z, 1e-6) << k.code;
        EXPECT_NEAR(x.x, k.x_to.x, 1e-6) << k.code;
        EXPECT_NEAR(x.y, k.x_to.y, 1e-6) << k.code;
        EXPECT_NEAR(x.z, k.x_to.z, 1e-6) << k.code;
        // Compared exactly, which works because 1, 2 and 0.5 have exact float values; the rotated
        // coordinates above need a tolerance.
        EXPECT_EQ(view->AccumulatedScale(), k.scale) << k.code;
    }
    // Up and down turn about x.
    view->SetStandardView(0);
    // The point (1, 0, 0) lies on the axis of this turn and would not move, so (0, 1, 0) is
    // followed instead.
    v.press(key::up);
    EXPECT_NEAR(transform_point({0, 1, 0}, view->BodyFrame()->transform()).z, s, 1e-6);

    // The standard views from the View list.
    QComboBox* views = v.frame()->findChild<QComboBox*>(id::name(id::view_list));
    // As with the Function list, the index alone would not count as a choice by the user; the
    // signal has to follow it.
    views->setCurrentIndex(1);
    emit views->activated(1);
    EXPECT_EQ(view->BodyFrame()->transform(), standard_view(1)->matrix);
}

TEST(ViewerWindow, KeysToggleFillToolsWiresAndTransparency)
{
    ViewerHarness v;
    CSkolvarView* view = v.view();
    v.press(key::one);
    EXPECT_EQ(view->Quality(), 73u);
    v.press(key::one);
    EXPECT_EQ(view->Quality(), 137u);

    // Tells whether a part currently displays a given mesh. The two indices differ for wires: part
    // 1 is the upper tool, whose solid mesh and wire copy occupy different mesh slots.
    auto shows = [&](int part, int mesh) { return view->BodyPart(part)->has_visual(view->BodyMesh(mesh).get()); };
    v.press(key::three);
    EXPECT_FALSE(shows(1, CSkolvarView::upper_mesh));
    v.press(key::f3);  // tool wires on: only the tools shown get them
    EXPECT_FALSE(shows(1, CSkolvarView::upper_wire));
    EXPECT_TRUE(shows(2, CSkolvarView::lower_wire));
    // Showing the tool again also brings its wires, because F3 set a switch that outlasts the
    // hidden state. The same coupling works the other way for the lower tool below, where one key
    // removes the solid and the wires together.
    v.press(key::three);
    EXPECT_TRUE(shows(1, CSkolvarView::upper_mesh));
    EXPECT_TRUE(shows(1, CSkolvarView::upper_wire));
    v.press(key::four);
    EXPECT_FALSE(shows(2, CSkolvarView::lower_mesh));
    EXPECT_FALSE(shows(2, CSkolvarView::lower_wire));
    // The workpiece wires have a switch of their own, F2, independent of the tool wires that are
    // on at this point.
    v.press(key::f2);
    EXPECT_TRUE(shows(0, CSkolvarView::workpiece_wire));
    v.press(key::f2);
    EXPECT_FALSE(shows(0, CSkolvarView::workpiece_wire));

    // ] makes the tools see-through step by step, [ brings them back.
    for (int i = 0; i < 5; ++i)
        v.press(key::bracket_right);
    EXPECT_EQ(viewer_state().transparency, 5);
    // Step 5 of 10 is half of 255, which is 127.5, and the alpha is cut to the whole byte 127.
    EXPECT_FLOAT_EQ(view->BodyMesh(1)->colour().a, 127 / 255.0f);
    EXPECT_FLOAT_EQ(view->BodyMesh(2)->colour().r, 0x39 / 255.0f);
    // Twelve presses from step 5 would reach 17; the value stops at 10, where the tools are
    // opaque.
    for (int i = 0; i < 12; ++i)
        v.press(key::bracket_left);
    EXPECT_EQ(viewer_state().transparency, 10);
    EXPECT_FLOAT_EQ(view->BodyMesh(1)->colour().a, 1.0f);
}

// Closes the popup menu once it shows, after highlighting the entry `item`
// (none when empty).
void close_popup_after_highlighting(const QString& item)
{
    // The zero timer fires when an event loop next runs, which must be while the popup is open. It
    // therefore has to be queued before the mouse event that opens the menu. The text is captured
    // by value because this function has returned by then and the caller's string may be gone.
    QTimer::singleShot(0, [item] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu);
        for (QAction* a : menu->actions())
            if (!item.isEmpty() && a->text() == item)
                menu->setActiveAction(a);
        // Closing triggers no action, so the view can learn the choice only from the entry that
        // was highlighted.
        menu->close();
    });
}

TEST(ViewerWindow, RightButtonBandZoomsAndEscapeUndoesIt)
{
    ViewerHarness v;
    CSkolvarView* view = v.view();
    close_popup_after_highlighting({});
    QTest::mousePress(view, Qt::RightButton, {}, QPoint(100, 100));
    // Built by hand so that the event carries the held button: a move changes no button, hence
    // NoButton, but reports the right one as still pressed.
    QMouseEvent drag(QEvent::MouseMove, QPointF(200, 150), QPointF(view->mapToGlobal(QPoint(200, 150))),
                     Qt::NoButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(view, &drag);
    QTest::mouseRelease(view, Qt::RightButton, {}, QPoint(200, 150));
    // The band is 100 by 50 pixels, and the smaller ratio is used so that all of it fits. A view
    // of 800 by 600 would give min(8, 12) = 8.
    const float m = std::min(view->width() / 100.0f, view->height() / 50.0f);
    EXPECT_FLOAT_EQ(view->Magnification(), m);
    EXPECT_FLOAT_EQ(view->AccumulatedScale(), m);
    EXPECT_NEAR(transform_point({1, 0, 0}, view->BodyFrame()->transform()).x, m, 1e-5);
    // Escape scales by the inverse of the last band zoom, so the product returns to 1; floats may
    // miss it slightly, hence the tolerant comparisons.
    v.press(key::escape);
    EXPECT_FLOAT_EQ(view->Magnification(), 1.0f);
    EXPECT_FLOAT_EQ(view->AccumulatedScale(), 1.0f);
    EXPECT_NEAR(transform_point({1, 0, 0}, view->BodyFrame()->transform()).x, 1.0f, 1e-5);
    // A right click without a band scales by 1.
    close_popup_after_highlighting({});
    QTest::mouseClick(view, Qt::RightButton, {}, QPoint(50, 50));
    EXPECT_FLOAT_EQ(view->Magnification(), 1.0f);
}

TEST(ViewerWindow, PopupChoosesTheHighlightedFunction)
{
    ViewerHarness v;
    close_popup_after_highlighting("T");
    QTest::mouseClick(v.view(), Qt::RightButton, {}, QPoint(50, 50));
    EXPECT_EQ(v.frame()->FunctionList()->currentText(), "T");
    EXPECT_EQ(v.frame()->PaneText(0), "Function T");
    // Cancel keeps the choice; nothing highlighted goes back to "None".
    close_popup_after_highlighting("Cancel");
    QTest::mouseClick(v.view(), Qt::RightButton, {}, QPoint(50, 50));
    EXPECT_EQ(v.frame()->FunctionList()->currentText(), "T");
    // An empty text highlights nothing. The list stands at "T" before this click, so "None"
    // afterwards is a real change, unlike the result of "Cancel".
    close_popup_after_highlighting({});
    QTest::mouseClick(v.view(), Qt::RightButton, {}, QPoint(50, 50));
    EXPECT_EQ(v.frame()->FunctionList()->currentText(), "None");
}

TEST(ViewerWindow, LeftDragsTurnTheBody)
{
    ViewerHarness v;
    CSkolvarView* view = v.view();
    // Sends a move with the left button held. The view compares each position with the one before
    // it, so the outcome depends on the order of these calls.
    auto drag_to = [&](QPoint p) {
        QMouseEvent e(QEvent::MouseMove, QPointF(p), QPointF(view->mapToGlobal(p)), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(view, &e);
    };
    drag_to({300, 300});  // from the middle of the screen: up and left
    // Resets the frame but not the remembered mouse position; the next drag to the same point
    // therefore counts as no motion.
    view->SetStandardView(0);
    drag_to({300, 300});  // no motion counts as a drag downwards
    EXPECT_NEAR(transform_point({0, 1, 0}, view->BodyFrame()->transform()).z, -std::sin(0.1f), 1e-6);
    view->SetStandardView(0);
    // From (300, 300) this goes 50 pixels left and 10 down. The larger part decides, so the body
    // turns about y only, by the same 0.1 radian as the left arrow key.
    drag_to({250, 310});  // mostly to the left
    EXPECT_NEAR(transform_point({1, 0, 0}, view->BodyFrame()->transform()).z, -std::sin(0.1f), 1e-6);
}

TEST(ViewerWindow, PickFillsTheStatusPanes)
{
    ViewerHarness v;
    v.choose_function("T");
    CSkolvarView* view = v.view();
    v.frame()->findChild<QCheckBox*>(id::name(id::vertex_box))->click();
    // Node 1 of the mirrored section (the section has 44 nodes): file
    // coordinates (-1/6, -1.5, 0), 20 degrees.
    const auto& w = view->BodyMesh(0)->vertices();
    const Vec3 p = w[44 + 1];
    // One pixel off the node in both directions: a pick needs to be near a node, not exactly on
    // it. The marker check below expects the node's own pixel, so the marker snaps to it.
    const QPoint at = v.screen_point(p.x, p.y, p.z) + QPoint(1, -1);
    QTest::mouseMove(view, at);
    // The panes show twice the file coordinates: -1/6 becomes -0.333 and -1.5 becomes -3.000.
    EXPECT_EQ(v.frame()->PaneText(1), "X= -0.333");
    EXPECT_EQ(v.frame()->PaneText(2), "Y= -3.000");
    EXPECT_EQ(v.frame()->PaneText(3), "Z= 0.000");
    EXPECT_EQ(v.frame()->PaneText(0), "Function T=20.000000");
    EXPECT_EQ(view->MarkerPosition(), v.screen_point(p.x, p.y, p.z));
    EXPECT_TRUE(view->VertexMarker());

    // A pick on the die clears the panes and keeps the marker.
    const QPoint marker = view->MarkerPosition();
    QTest::mouseMove(view, v.screen_point(-0.75f, -0.2f, 0));
    for (int pane = 0; pane < 4; ++pane)
        EXPECT_EQ(v.frame()->PaneText(pane), "") << pane;
    EXPECT_EQ(view->MarkerPosition(), marker);
    // With "None" the marker goes and the Vertex box is cleared.
    v.choose_function("None");
    // The same spot as the first pick, so only the choice of "None" can explain the missing
    // marker. The status pane is still filled, with the value 0.
    QTest::mouseMove(view, at);
    EXPECT_FALSE(view->VertexMarker());
    EXPECT_EQ(v.frame()->GetBarControl(5), 0);
    EXPECT_EQ(v.frame()->PaneText(0), "Function None=0.000000");
}

TEST(ViewerWindow, FileOpenMovesToTheFolderAndReplacesTheBodies)
{
    ViewerHarness v;
    namespace fs = std::filesystem;
    // Relative names resolve in the scratch directory, which is the current one until the file is
    // opened.
    fs::create_directory("pass");
    fs::copy_file(testing_support::data_file("skolvar/visual.tmp"), "pass/visual_3.tmp");
    std::ofstream("pass/funcname.dat") << "2 Q T\n";
    v.frame()->findChild<QCheckBox*>(id::name(id::legend_box))->click();
    // The dialog answer is an absolute path, as a real file dialog would give.
    v.prompts().answers << QString::fromStdString(fs::absolute("pass/visual_3.tmp").string());
    v.frame()->Action(id::file_open)->trigger();
    EXPECT_EQ(v.prompts().filters.back(), text::mesh_filter);
    EXPECT_EQ(QDir::current().dirName(), "pass");
    EXPECT_EQ(v.view()->FileName(), "visual_3.tmp");
    EXPECT_EQ(v.frame()->windowTitle(), "visual_3.tmp - skolvar");
    // The names of the new folder, once each; the function bar reset.
    EXPECT_EQ(v.function_names(), (QStringList{"None", "Q", "T"}));
    EXPECT_EQ(v.frame()->GetBarControl(3), 0);
    EXPECT_EQ(v.frame()->GetBarControl(6), 1);
    // Two values per vertex now, while the file holds fifteen.
    ASSERT_EQ(v.prompts().messages.size(), 2);
    EXPECT_TRUE(v.prompts().messages[1].startsWith("visual_3.tmp: 1336 vertex lines of the workpiece"));
    EXPECT_EQ(v.view()->Functions().GetMaxByName("T"), 692.041522f);  // the second value: Vy

    // A broken file is refused with a message naming it; nothing is shown.
    std::ofstream(v.dir() / "pass/broken.tmp") << "0 0 0 1\n1\n1 1 1\n10 2\n";
    // Opening the first file made "pass" the current directory, so this path starts from the
    // scratch directory; "pass/broken.tmp" on its own would now be looked up inside "pass".
    v.prompts().answers << QString::fromStdString((v.dir() / "pass/broken.tmp").string());
    v.view()->OnFileOpen();
    EXPECT_EQ(v.prompts().messages.back(),
              "broken.tmp: the file ends after 0 of the 10 vertices of the workpiece");
    for (int m = 0; m < 6; ++m)
        EXPECT_FALSE(v.view()->BodyMesh(m));
    // Cancelling the dialog changes nothing.
    v.view()->OnFileOpen();
    // The answer queue is empty, so the dialog counts as cancelled. The name is that of the
    // refused file: it was taken over even though none of its bodies are shown.
    EXPECT_EQ(v.view()->FileName(), "broken.tmp");
}

TEST(ViewerWindow, RecordsKeysIntoARecordedViewFileAndReadsItBack)
{
    ViewerHarness v;
    v.choose_function("T");
    CSkolvarView* view = v.view();
    v.frame()->Action(id::macros_bar_item)->trigger();
    EXPECT_TRUE(v.frame()->findChild<QWidget*>(id::name(id::macro_bar))->isVisible());
    // One action both starts and ends a recording: the first trigger starts it, the second stops
    // it and asks for a file name, which must be queued by then.
    v.frame()->Action(id::record)->trigger();
    EXPECT_TRUE(view->Recorder().recording());
    v.press(key::left);
    v.press(key::four);  // never recorded
    v.press(key::escape);
    v.press(key::d);
    v.prompts().answers << QString::fromStdString((v.dir() / "turn.svf").string());
    v.frame()->Action(id::record)->trigger();
    // The first message, about OpenGL, comes from the start of the viewer and is skipped.
    EXPECT_EQ(v.prompts().messages.mid(1), (QStringList{"Recording", "End recording"}));
    EXPECT_EQ(v.prompts().filters.back(), text::view_filter);
    EXPECT_FALSE(view->Recorder().recording());
    // Saving empties the recorder, so the count of 3 found after reading the file can only come
    // from the file.
    EXPECT_EQ(view->Recorder().view().count, 0);

    const std::string file = testing_support::read_bytes(v.dir() / "turn.svf");
    EXPECT_EQ(file.substr(0, file.find('\n')), "3");
    // The file starts with the number of events, 3, and then the list position of the function, 5
    // for "T". The first event line begins with 37, the code of the left arrow.
    EXPECT_NE(file.find("\n5\n1 1\n37 "), std::string::npos);
    EXPECT_NE(file.find("\n109 "), std::string::npos);

    v.prompts().answers << QString::fromStdString((v.dir() / "turn.svf").string());
    v.frame()->Action(id::open_view)->trigger();
    EXPECT_EQ(view->Recorder().view().count, 3);
    EXPECT_EQ(view->Recorder().view().function_position, 5);
    // Events count from 1 here: left, escape and d fill places 1 to 3. Escape is stored as
    // pad_minus, code 109, which is also why the file has a line starting with 109.
    EXPECT_EQ(view->Recorder().view().events[1].code, key::left);
    EXPECT_EQ(view->Recorder().view().events[2].code, key::pad_minus);

    // A cancelled save leaves the view recording under an idle toggle.
    v.frame()->Action(id::record)->trigger();
    // Both earlier answers have been used up, so this save dialog returns an empty name.
    v.frame()->Action(id::record)->trigger();
    EXPECT_TRUE(view->Recorder().recording());
    EXPECT_FALSE(viewer_state().record_toggle);
}

TEST(ViewerWindow, RecentDocumentsLiveUnderTheApplicationsKey)
{
    ViewerHarness v;
    v.prompts().answers << QString::fromStdString((v.dir() / "route.doc").string());
    v.frame()->Action(id::file_save_as)->trigger();
    EXPECT_EQ(v.frame()->windowTitle(), "route.doc - skolvar");
    EXPECT_TRUE(std::filesystem::exists(v.dir() / "route.doc"));
    // Opened with the application's own key and name. The harness has redirected user settings to
    // the scratch directory, so on Unix this reads the file the viewer has just written there.
    QSettings settings(CSkolvarApp::registry_key, "skolvar");
    EXPECT_EQ(settings.value("Recent File List/File1").toString(),
              QString::fromStdString((v.dir() / "route.doc").string()));
    v.frame()->Action(id::file_new)->trigger();
    EXPECT_EQ(v.frame()->windowTitle(), "Untitled - skolvar");
    // The scene stays.
    EXPECT_TRUE(v.view()->IsLoaded());
}

TEST(ViewerWindow, AxisTriadKeepsItsCornerAndSizeWhenZooming)
{
    ViewerHarness v;
    auto length = [](const std::pair<QPoint, QPoint>& line) {
        const QPoint d = line.second - line.first;
        return std::hypot(d.x(), d.y());
    };
    // Copied before any key is pressed, as the lines are compared with those after the zoom and
    // the turn.
    const auto before = v.view()->TriadLines();
    ASSERT_EQ(before.size(), 3u);
    const int corner = viewer_state().triad_length + 10;
    EXPECT_EQ(before[0].first, QPoint(corner, corner));
    // The end points are rounded to whole pixels, so the length may be off by up to about one.
    EXPECT_NEAR(length(before[0]), viewer_state().triad_length, 1.0);
    v.press(key::pad_plus);
    v.press(key::pad_plus);
    v.press(key::left);
    const auto after = v.view()->TriadLines();
    EXPECT_EQ(after[0].first, before[0].first);
    EXPECT_NEAR(length(after[1]), length(before[1]), 1.0);  // y stays upright under a turn about y
}

TEST(ViewerWindow, GrayscaleBeforeLoadingLeavesTheViewAlone)
{
    ViewerHarness v(QStringList{});
    // The box reaches the view and the legend separately: with no body loaded the view ignores it,
    // while the legend already switches.
    v.frame()->findChild<QCheckBox*>(id::name(id::grayscale_box))->click();
    EXPECT_FALSE(v.view()->Grayscale());
    EXPECT_TRUE(v.frame()->Legend()->GrayMode());
}

TEST(ViewerWindow, CloseApplicationAsksNothingEvenWhileRecording)
{
    ViewerHarness v;
    v.frame()->Action(id::record)->trigger();
    // Counted after the recording has started, so that only messages caused by closing would
    // change the number.
    const int messages = v.prompts().messages.size();
    v.frame()->Action(id::close_app)->trigger();
    EXPECT_FALSE(v.frame()->isVisible());
    EXPECT_EQ(v.prompts().messages.size(), messages);
    // The scripted prompts note a filter for each file dialog, even a cancelled one, so an empty
    // list proves that no save was offered.
    EXPECT_TRUE(v.prompts().filters.isEmpty());
}

TEST(KeyCodes, QtKeysMapToTheRecordedCodesAndBack)
{
    // These are Windows virtual-key codes. Each must survive the trip to a Qt key and back, which
    // needs the modifiers as well: Qt tells the keypad plus from the main one only by its keypad
    // modifier.
    const int codes[] = {27, 35, 36, 37, 38, 39, 40, 49, 51, 52, 65, 68, 83, 87, 107, 109, 113, 114, 219, 221};
    for (const int code : codes) {
        const auto [key, modifiers] = qt_key(code);
        EXPECT_EQ(key_code(key, modifiers), code) << code;
    }
    EXPECT_EQ(key_code(Qt::Key_Plus, Qt::KeypadModifier), 107);
    EXPECT_EQ(key_code(Qt::Key_Plus, Qt::NoModifier), 187);
    // The keypad modifier separates digits, 97 against 49 for the main key 1, but not arrows: Left
    // gives 37 with or without it.
    EXPECT_EQ(key_code(Qt::Key_1, Qt::KeypadModifier), 97);
    EXPECT_EQ(key_code(Qt::Key_BraceLeft, Qt::ShiftModifier), 219);
    EXPECT_EQ(key_code(Qt::Key_Left, Qt::KeypadModifier), 37);
    // A key without a code of its own gives 0.
    EXPECT_EQ(key_code(Qt::Key_Launch0, Qt::NoModifier), 0);
}

}  // namespace
