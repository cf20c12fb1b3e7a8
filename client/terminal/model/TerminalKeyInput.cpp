// Keys and the mouse as Qt reports them, turned into what a program in the terminal reads.
#include "model/TerminalScreen.h"

#include <vterm.h>

#include <algorithm>

namespace brivane::client {
namespace {

// Maps Qt's Shift, Alt and Ctrl flags onto libvterm's modifier bits; any other Qt modifier is
// dropped.
VTermModifier toModifier(Qt::KeyboardModifiers modifiers)
{
    int mod = VTERM_MOD_NONE;
    if (modifiers & Qt::ShiftModifier)
        mod |= VTERM_MOD_SHIFT;
    if (modifiers & Qt::AltModifier)
        mod |= VTERM_MOD_ALT;
    if (modifiers & Qt::ControlModifier)
        mod |= VTERM_MOD_CTRL;
    return VTermModifier(mod);
}

// Keys that libvterm encodes itself as named keys. Everything else gives VTERM_KEY_NONE, so
// sendKey tries its other paths.
VTermKey specialKey(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VTERM_KEY_ENTER;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VTERM_KEY_TAB;
    case Qt::Key_Backspace:
        return VTERM_KEY_BACKSPACE;
    case Qt::Key_Escape:
        return VTERM_KEY_ESCAPE;
    case Qt::Key_Up:
        return VTERM_KEY_UP;
    case Qt::Key_Down:
        return VTERM_KEY_DOWN;
    case Qt::Key_Left:
        return VTERM_KEY_LEFT;
    case Qt::Key_Right:
        return VTERM_KEY_RIGHT;
    case Qt::Key_Insert:
        return VTERM_KEY_INS;
    case Qt::Key_Delete:
        return VTERM_KEY_DEL;
    case Qt::Key_Home:
        return VTERM_KEY_HOME;
    case Qt::Key_End:
        return VTERM_KEY_END;
    case Qt::Key_PageUp:
        return VTERM_KEY_PAGEUP;
    case Qt::Key_PageDown:
        return VTERM_KEY_PAGEDOWN;
    default:
        // F1 to F35 become function numbers 1 to 35; F5, for example, gives VTERM_KEY_FUNCTION(5).
        if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
            return VTermKey(VTERM_KEY_FUNCTION(key - Qt::Key_F1 + 1));
        return VTERM_KEY_NONE;
    }
}

// Keys that only change other keys; pressed alone, they send nothing.
bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

// The byte Ctrl with this key has meant since the VT100, where libvterm would write a CSI u sequence
// that shells do not read (Ctrl+I, Ctrl+J, Ctrl+M, Ctrl+[), or nothing at all (the digits).
int controlByte(int key)
{
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_2:
    case Qt::Key_At:
        return 0x00;
    case Qt::Key_I:
        return 0x09;
    case Qt::Key_J:
        return 0x0a;
    case Qt::Key_M:
        return 0x0d;
    case Qt::Key_3:
    case Qt::Key_BracketLeft:
        return 0x1b;
    case Qt::Key_4:
    case Qt::Key_Backslash:
        return 0x1c;
    case Qt::Key_5:
    case Qt::Key_BracketRight:
        return 0x1d;
    case Qt::Key_6:
    case Qt::Key_AsciiCircum:
    case Qt::Key_AsciiTilde:
        return 0x1e;
    case Qt::Key_7:
    case Qt::Key_Slash:
    case Qt::Key_Underscore:
    case Qt::Key_Minus:
        return 0x1f;
    case Qt::Key_8:
    case Qt::Key_Question:
        return 0x7f;
    // -1 means no such byte, so sendKey goes on to the letter and printable checks.
    default:
        return -1;
    }
}

} // namespace

// Tries named keys, then Ctrl combinations, then the typed text, and returns whether anything was
// written. Every path that writes ends with finishChange.
bool TerminalScreen::sendKey(int key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    if (isModifierKey(key))
        return false;
    VTermModifier mod = toModifier(modifiers);
    // Backtab is Shift+Tab, so Shift is added whether or not Qt set it.
    if (key == Qt::Key_Backtab)
        mod = VTermModifier(mod | VTERM_MOD_SHIFT);

    if (const VTermKey special = specialKey(key); special != VTERM_KEY_NONE) {
        vterm_keyboard_key(m_vt, special, mod);
        finishChange();
        return true;
    }

    if (mod & VTERM_MOD_CTRL) {
        if (const int byte = controlByte(key); byte >= 0) {
            // These bytes go straight to the output without passing through libvterm. Alt puts ESC
            // first, so Ctrl+Alt+M writes ESC and then 0x0d.
            const char bytes[2] = {'\x1b', char(byte)};
            const bool alt = mod & VTERM_MOD_ALT;
            appendOutput(alt ? bytes : bytes + 1, alt ? 2 : 1);
        } else if (key >= Qt::Key_A && key <= Qt::Key_Z) {
            // Qt's key code for a letter is the uppercase letter, so the lowercase letter is sent
            // with the Ctrl modifier for libvterm to encode.
            vterm_keyboard_unichar(m_vt, uint32_t('a' + (key - Qt::Key_A)), mod);
        } else if (key > 0x20 && key < 0x7f) {
            vterm_keyboard_unichar(m_vt, uint32_t(key), mod);
        } else {
            // Ctrl with a key outside printable ASCII sends nothing and reports the key as not
            // handled.
            return false;
        }
        finishChange();
        return true;
    }

    // Outside Ctrl, only Alt is passed on, because Shift is already part of the typed text.
    const auto altOnly = VTermModifier(mod & VTERM_MOD_ALT);
    bool sent = false;
    for (char32_t ch : text.toUcs4()) {
        // Control characters in the text are skipped, since the keys that produce them were
        // handled above as named keys.
        if (ch < 0x20 || ch == 0x7f)
            continue;
        vterm_keyboard_unichar(m_vt, ch, altOnly);
        sent = true;
    }
    // When Alt leaves the text empty, the key code gives the character instead: lowercase unless
    // Shift is held. Alt+B sends 'b' with Alt, and Alt+Shift+B sends 'B'.
    if (!sent && altOnly && key >= 0x20 && key < 0x7f) {
        const uint32_t ch = key >= Qt::Key_A && key <= Qt::Key_Z && !(modifiers & Qt::ShiftModifier)
            ? uint32_t('a' + (key - Qt::Key_A))
            : uint32_t(key);
        vterm_keyboard_unichar(m_vt, ch, altOnly);
        sent = true;
    }
    if (sent)
        finishChange();
    return sent;
}

void TerminalScreen::mouseButton(TerminalMouseButton button, bool pressed, int row, int column,
                                 Qt::KeyboardModifiers modifiers)
{
    // Without a mouse mode set, clicks are not passed to the terminal program at all.
    if (m_mouseMode == TerminalMouseMode::None)
        return;
    const VTermModifier mod = toModifier(modifiers);
    // Clamping puts a pointer just outside the grid on the nearest edge cell. The move comes
    // first, so the button event reports that cell.
    vterm_mouse_move(m_vt, std::clamp(row, 0, m_rows - 1), std::clamp(column, 0, m_columns - 1), mod);
    vterm_mouse_button(m_vt, int(button), pressed, mod);
    finishChange();
}

void TerminalScreen::mouseMove(int row, int column, Qt::KeyboardModifiers modifiers)
{
    if (m_mouseMode == TerminalMouseMode::None)
        return;
    // Clamped the same way as in mouseButton, so drags past the edge keep reporting the border
    // cell.
    vterm_mouse_move(m_vt, std::clamp(row, 0, m_rows - 1), std::clamp(column, 0, m_columns - 1),
                     toModifier(modifiers));
    finishChange();
}

} // namespace brivane::client
