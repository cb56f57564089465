// Key codes of the viewer's navigation keys.  The recorded view files store
// keys by these codes (a virtual-key numbering: letters and digits by their
// character, F1 = 112, the numeric-pad + = 107 ...), so Qt's keys map to them
// and back.
#pragma once

#include <Qt>
#include <utility>

namespace skolvar {

// The code of a Qt key (0 when it has none); the numeric pad counts as apart.
int key_code(int qt_key, Qt::KeyboardModifiers modifiers);

// A Qt key and modifiers that give the code (Qt::Key_unknown when none does).
std::pair<int, Qt::KeyboardModifiers> qt_key(int code);

}  // namespace skolvar
