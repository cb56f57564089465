/*
 * Translates between Qt keys and the numeric codes stored in recorded views. Digits, letters and
 * F-keys are computed from their position in a range; the other keys come from one table that both
 * directions search from the top. The order of that table matters: several Qt keys share a code,
 * and qt_key returns the first of them.
 */
#include "skolvar/key_codes.hpp"

namespace skolvar {

namespace {

struct KeyPair {
    int qt;
    bool keypad;
    int code;
};

// Keys with codes of their own; letters, digits and F-keys follow below.
constexpr KeyPair pairs[] = {
    {Qt::Key_Backspace, false, 8},     {Qt::Key_Tab, false, 9},          {Qt::Key_Return, false, 13},
    {Qt::Key_Enter, true, 13},         {Qt::Key_Shift, false, 16},       {Qt::Key_Control, false, 17},
    {Qt::Key_Alt, false, 18},          {Qt::Key_Pause, false, 19},       {Qt::Key_Escape, false, 27},
    {Qt::Key_Space, false, 32},        {Qt::Key_PageUp, false, 33},      {Qt::Key_PageDown, false, 34},
    {Qt::Key_End, false, 35},          {Qt::Key_Home, false, 36},        {Qt::Key_Left, false, 37},
    {Qt::Key_Up, false, 38},           {Qt::Key_Right, false, 39},       {Qt::Key_Down, false, 40},
    {Qt::Key_Insert, false, 45},       {Qt::Key_Delete, false, 46},      {Qt::Key_Asterisk, true, 106},
    {Qt::Key_Plus, true, 107},         {Qt::Key_Minus, true, 109},       {Qt::Key_Period, true, 110},
    {Qt::Key_Slash, true, 111},        {Qt::Key_Semicolon, false, 186},  {Qt::Key_Equal, false, 187},
    {Qt::Key_Comma, false, 188},       {Qt::Key_Minus, false, 189},      {Qt::Key_Period, false, 190},
    {Qt::Key_Slash, false, 191},       {Qt::Key_QuoteLeft, false, 192},  {Qt::Key_BracketLeft, false, 219},
    {Qt::Key_Backslash, false, 220},   {Qt::Key_BracketRight, false, 221}, {Qt::Key_Apostrophe, false, 222},
    // The same keys with Shift held.
    {Qt::Key_Colon, false, 186},       {Qt::Key_Plus, false, 187},       {Qt::Key_Less, false, 188},
    {Qt::Key_Underscore, false, 189},  {Qt::Key_Greater, false, 190},    {Qt::Key_Question, false, 191},
    {Qt::Key_AsciiTilde, false, 192},  {Qt::Key_BraceLeft, false, 219},  {Qt::Key_Bar, false, 220},
    {Qt::Key_BraceRight, false, 221},  {Qt::Key_QuoteDbl, false, 222},
};

}  // namespace

// Letters and F-keys give the same code whatever the modifiers; digits differ on the pad: Key_5
// gives 53, or 96 + 5 = 101 with the pad flag.
int key_code(int qt, Qt::KeyboardModifiers modifiers)
{
    const bool keypad = modifiers & Qt::KeypadModifier;
    if (qt >= Qt::Key_0 && qt <= Qt::Key_9)
        return keypad ? 96 + (qt - Qt::Key_0) : 48 + (qt - Qt::Key_0);
    if (qt >= Qt::Key_A && qt <= Qt::Key_Z)
        return 65 + (qt - Qt::Key_A);
    if (qt >= Qt::Key_F1 && qt <= Qt::Key_F24)
        return 112 + (qt - Qt::Key_F1);
    // The exact match goes first because some keys have two codes: Key_Minus is 109 on the pad and
    // 189 off it. The second pass drops the flag, so Key_Left with the pad flag still gives 37.
    for (const KeyPair& p : pairs)
        if (p.qt == qt && p.keypad == keypad)
            return p.code;
    // Keys that exist on the pad and off it, reported without the pad flag.
    for (const KeyPair& p : pairs)
        if (p.qt == qt)
            return p.code;
    return 0;
}

// The result, passed to key_code, gives the same code again for each code known here.
std::pair<int, Qt::KeyboardModifiers> qt_key(int code)
{
    if (code >= 48 && code <= 57)
        return {Qt::Key_0 + (code - 48), Qt::NoModifier};
    if (code >= 96 && code <= 105)
        return {Qt::Key_0 + (code - 96), Qt::KeypadModifier};
    if (code >= 65 && code <= 90)
        return {Qt::Key_A + (code - 65), Qt::NoModifier};
    if (code >= 112 && code <= 135)
        return {Qt::Key_F1 + (code - 112), Qt::NoModifier};
    // The first entry wins: 13 gives Key_Return, not Key_Enter, and 187 gives Key_Equal, not the
    // shifted Key_Plus.
    for (const KeyPair& p : pairs)
        if (p.code == code)
            return {p.qt, p.keypad ? Qt::KeypadModifier : Qt::NoModifier};
    return {Qt::Key_unknown, Qt::NoModifier};
}

}  // namespace skolvar
