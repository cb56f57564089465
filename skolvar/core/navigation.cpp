/*
 * Turns view indexes and key codes into matrices and motions, and applies the motions to the body
 * frame. key_motion only describes a movement and apply_motion carries it out, so recorded codes
 * and live keys can share one path. The accumulated scale is the caller's and is changed by
 * scaling alone.
 */
#include "skolvar/core/navigation.hpp"

namespace skolvar {

using platform::scene::Combine;
using platform::scene::Matrix4;

std::optional<StandardView> standard_view(int index)
{
    // Pads a 3x3 orientation to a 4x4 matrix with no translation.
    auto rows = [](float a, float b, float c, float d, float e, float f, float g, float h, float i) {
        return Matrix4::from_rows({a, b, c, 0, d, e, f, 0, g, h, i, 0, 0, 0, 0, 1});
    };
    switch (index) {
    case 0: return StandardView{rows(1, 0, 0, 0, 1, 0, 0, 0, 1), Combine::replace};    // Front
    case 1: return StandardView{rows(-1, 0, 0, 0, 1, 0, 0, 0, -1), Combine::replace};  // Back
    // Left and Right are quarter turns about y combined with the present orientation, so choosing
    // one twice turns the body further, while the replacing views give the same result however
    // often they are chosen.
    case 2: return StandardView{rows(0, 0, 1, 0, 1, 0, -1, 0, 0), Combine::after};     // Left
    case 3: return StandardView{rows(0, 0, -1, 0, 1, 0, 1, 0, 0), Combine::after};     // Right
    case 4: return StandardView{rows(1, 0, 0, 0, 0, -1, 0, 1, 0), Combine::replace};   // Top
    case 5: return StandardView{rows(1, 0, 0, 0, 0, 1, 0, -1, 0), Combine::replace};   // Bottom
    default: return std::nullopt;
    }
}

BodyMotion key_motion(int code, float step)
{
    using K = BodyMotion::Kind;
    switch (code) {
    case key::end: return {K::translate, {0, 0, -0.1f}, 0};
    case key::home: return {K::translate, {0, 0, 0.1f}, 0};
    case key::left: return {K::rotate, {0, 1, 0}, step};
    case key::up: return {K::rotate, {1, 0, 0}, step};
    case key::right: return {K::rotate, {0, 1, 0}, -step};
    case key::down: return {K::rotate, {1, 0, 0}, -step};
    case key::a: return {K::translate, {-0.5f, 0, 0}, 0};
    case key::d: return {K::translate, {0.5f, 0, 0}, 0};
    case key::s: return {K::translate, {0, -0.1f, 0}, 0};
    case key::w: return {K::translate, {0, 0.1f, 0}, 0};
    case key::pad_plus: return {K::scale, {}, 2.0f};
    case key::pad_minus: return {K::scale, {}, 0.5f};
    // The default-built motion has kind none, which apply_motion ignores.
    default: return {};
    }
}

void apply_motion(platform::scene::Frame& body, const BodyMotion& motion, float& accumulated_scale)
{
    using K = BodyMotion::Kind;
    switch (motion.kind) {
    case K::none: break;
    case K::rotate:
        body.set_rotation(motion.vector, motion.amount);
        body.move(1.0f);
        break;
    case K::translate:
        // Zeroes the rotation that an earlier turn set on the frame, so that the move below does
        // not turn the body again.
        body.set_rotation({}, 0);
        body.add_translation(Combine::after, motion.vector);
        body.move(1.0f);
        break;
    case K::scale:
        body.add_scale(Combine::before, motion.amount, motion.amount, motion.amount);
        // Must start at 1 for the product to be right: plus, plus, minus gives 2 * 2 * 0.5 = 2.
        accumulated_scale *= motion.amount;
        break;
    }
}

}  // namespace skolvar
