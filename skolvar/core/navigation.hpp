// How the view's actions move the body frame, which carries the three bodies.
//
// The standard views set or turn its orientation; the navigation keys (and the
// codes recorded for them) turn it about an axis of the scene through its own
// origin, move it along the scene's axes or scale it.
#pragma once

#include "platform/scene/scene.hpp"

#include <optional>

namespace skolvar {

// The key codes the viewer acts on, as its recorded view files store them.
namespace key {
constexpr int escape = 27, end = 35, home = 36, left = 37, up = 38, right = 39, down = 40;
constexpr int one = 49, three = 51, four = 52;
constexpr int a = 65, d = 68, s = 83, w = 87;
constexpr int pad_plus = 107, pad_minus = 109, f2 = 113, f3 = 114;
constexpr int bracket_left = 219, bracket_right = 221;
}  // namespace key

struct StandardView {
    platform::scene::Matrix4 matrix;
    platform::scene::Combine combine;
};

// Front, Back, Left, Right, Top, Bottom for indexes 0 to 5; none otherwise.
std::optional<StandardView> standard_view(int index);

inline constexpr float default_rotation_step = 0.1f;

struct BodyMotion {
    enum class Kind { none, rotate, translate, scale };
    Kind kind = Kind::none;
    platform::scene::Vec3 vector;  // rotation axis or translation
    float amount = 0;              // rotation angle or scale factor
};

// The motion of a key code: arrows and left-button drags turn by the rotation
// step, End/Home move along z by 0.1, A/D along x by 0.5, S/W along y by 0.1,
// the numeric-pad + and - scale by 2 and 0.5.  Other codes move nothing.
BodyMotion key_motion(int code, float rotation_step = default_rotation_step);

// Applies a motion to the body frame and keeps the product of its scale
// factors in `accumulated_scale`.
void apply_motion(platform::scene::Frame& body, const BodyMotion& motion, float& accumulated_scale);

}  // namespace skolvar
