/*
 * Runs a terminal session through libvterm and turns its cells into plain Cell values, keeping the
 * lines that scroll off the top. Bytes enter through Feed, and while it runs libvterm calls back
 * into VtCallbacks, which tracks the cursor, stores departing lines and reports changes through
 * OnDamage. Keys go the other way: libvterm encodes them and the bytes leave through OnOutput. The
 * readers share one line numbering in which pushed_ is the number of the top screen row, so a line
 * is found under the same number after it moves into scrollback_.
 */
#include "term/vt_screen.h"

#include "term/terminal_logic.h"

#include <algorithm>

#include <vterm.h>

namespace term {

namespace {

// Default colours are answered before the conversion, so they come out as VtScreen's own
// constants. Indexed colours are looked up in the palette of the screen; c is a copy because the
// conversion rewrites it in place.
uint32_t Rgb(const VTermScreen* screen, VTermColor c, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c))
        return foreground ? VtScreen::DefaultFg : VtScreen::DefaultBg;
    vterm_screen_convert_color_to_rgb(screen, &c);
    return (uint32_t(c.rgb.red) << 16) | (uint32_t(c.rgb.green) << 8) | c.rgb.blue;
}

// The lead byte tells the length and each later byte carries six bits: U+20AC takes the third
// branch and becomes e2 82 ac.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xc0 | (c >> 6));
        out += char(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += char(0xe0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3f));
        out += char(0x80 | (c & 0x3f));
    } else {
        out += char(0xf0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3f));
        out += char(0x80 | ((c >> 6) & 0x3f));
        out += char(0x80 | (c & 0x3f));
    }
}

void TrimRight(std::string& s) {
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
}

// The cell as libvterm holds it, made plain: only what the window paints.
Cell Plain(const VTermScreen* screen, const VTermScreenCell& c) {
    Cell out;
    // libvterm puts -1 into the cell under the right half of a wide character. That is no code
    // point, so it becomes 0 like an empty cell.
    out.ch = c.chars[0] == uint32_t(-1) ? 0 : char32_t(c.chars[0]);
    out.width = c.width;
    out.bold = c.attrs.bold;
    out.underline = c.attrs.underline != 0;
    out.reverse = c.attrs.reverse;
    out.fg = Rgb(screen, c.fg, true);
    out.bg = Rgb(screen, c.bg, false);
    return out;
}

} // namespace

// Static functions, as libvterm's C interface needs plain function pointers; self is the VtScreen
// that setUp registered. A result of 1 tells libvterm that the event was handled.
struct VtCallbacks {
    static int damage(VTermRect, void* self) {
        auto* s = static_cast<VtScreen*>(self);
        if (s->OnDamage)
            s->OnDamage();
        return 1;
    }
    static int moveCursor(VTermPos pos, VTermPos, int visible, void* self) {
        auto* s = static_cast<VtScreen*>(self);
        s->cursorRow_ = pos.row;
        s->cursorCol_ = pos.col;
        s->cursorVisible_ = visible != 0;
        // A cursor move may change no cell, yet the picture differs, so it is reported like
        // damage.
        if (s->OnDamage)
            s->OnDamage();
        return 1;
    }
    static int setTermProp(VTermProp prop, VTermValue* val, void* self) {
        auto* s = static_cast<VtScreen*>(self);
        // Titles the box sets are not shown anywhere: only the cells are.
        if (prop == VTERM_PROP_CURSORVISIBLE)
            s->cursorVisible_ = val->boolean != 0;
        return 1;
    }
    static int pushLine(int cols, const VTermScreenCell* cells, void* self) {
        auto* s = static_cast<VtScreen*>(self);
        // The stored line has cols_ cells whatever libvterm passes, because cellOf indexes it by
        // column without looking at its size.
        std::vector<Cell> line(size_t(s->cols_));
        for (int c = 0; c < cols && c < s->cols_; ++c)
            line[size_t(c)] = Plain(s->screen_, cells[c]);
        s->scrollback_.push_back(std::move(line));
        ++s->pushed_;
        while (s->scrollback_.size() > s->keep_)
            s->scrollback_.pop_front();
        return 1;
    }
    static void output(const char* bytes, size_t len, void* self) {
        auto* s = static_cast<VtScreen*>(self);
        if (s->OnOutput)
            s->OnOutput(bytes, len);
    }
};

namespace {
// The entries are positional and must follow the order of VTermScreenCallbacks. Without a move
// handler, the second entry, libvterm reports moved areas as damage.
const VTermScreenCallbacks kScreenCallbacks = {
    &VtCallbacks::damage,
    nullptr,
    &VtCallbacks::moveCursor,
    &VtCallbacks::setTermProp,
    nullptr, // bell
    nullptr, // resize
    &VtCallbacks::pushLine,
    nullptr,
};
} // namespace

// A negative scrollbackLines is raised to 0, since as a size_t it would become a huge limit.
VtScreen::VtScreen(int rows, int cols, int scrollbackLines)
    : rows_(rows), cols_(cols), keep_(size_t(std::max(0, scrollbackLines))) {
    setUp();
}

VtScreen::~VtScreen() {
    // This frees the state and the screen as well, so screen_ needs no release of its own.
    if (vt_)
        vterm_free(vt_);
}

// Expects vt_ to hold no terminal, as its value is overwritten. In the constructor OnDamage and
// OnOutput are still empty, which is why the callbacks test them before calling.
void VtScreen::setUp() {
    vt_ = vterm_new(rows_, cols_);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, &VtCallbacks::output, this);
    VTermState* state = vterm_obtain_state(vt_);
    VTermColor fg, bg;
    vterm_color_rgb(&fg, (DefaultFg >> 16) & 0xff, (DefaultFg >> 8) & 0xff, DefaultFg & 0xff);
    vterm_color_rgb(&bg, (DefaultBg >> 16) & 0xff, (DefaultBg >> 8) & 0xff, DefaultBg & 0xff);
    vterm_state_set_default_colors(state, &fg, &bg);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
    vterm_screen_set_damage_merge(screen_, VTERM_DAMAGE_SCROLL);
    vterm_screen_enable_altscreen(screen_, 1);
    // The hard reset comes last: libvterm needs it before the first input, and by then the colours
    // and callbacks are in place.
    vterm_screen_reset(screen_, 1);
}

// Building a new terminal also drops modes and any half-received escape sequence. Line numbers
// start again at 0, so a LinePos taken earlier no longer names the same text.
void VtScreen::Reset() {
    vterm_free(vt_);
    vt_ = nullptr;
    scrollback_.clear();
    pushed_ = 0;
    cursorRow_ = cursorCol_ = 0;
    cursorVisible_ = true;
    setUp();
    if (OnDamage)
        OnDamage();
}

void VtScreen::Feed(const char* data, size_t len) {
    vterm_input_write(vt_, data, len);
    // With the merging chosen in setUp, libvterm may hold damage back; the flush makes sure this
    // chunk's changes are reported before Feed returns.
    vterm_screen_flush_damage(screen_);
}

Cell VtScreen::cellOf(long long line, int col) const {
    if (col < 0 || col >= cols_)
        return {};
    if (line >= pushed_) {
        const long long row = line - pushed_;
        if (row >= rows_)
            return {};
        VTermScreenCell c;
        if (!vterm_screen_get_cell(screen_, VTermPos{int(row), col}, &c))
            return {};
        return Plain(screen_, c);
    }
    if (line < FirstLine())
        return {};
    return scrollback_[size_t(line - FirstLine())][size_t(col)];
}

Cell VtScreen::CellAt(long long line, int col) const {
    return cellOf(line, col);
}

std::string VtScreen::LineText(long long line) const {
    std::string s;
    for (int c = 0; c < cols_; ++c) {
        const Cell cell = cellOf(line, c);
        if (cell.width == 0)
            continue; // right half of a wide character
        AppendUtf8(s, cell.ch ? cell.ch : U' ');
        // Steps over the right half, which would otherwise add a space after the character.
        if (cell.width == 2)
            ++c;
    }
    TrimRight(s);
    return s;
}

// Blank rows stay as empty lines, so the result holds rows_ - 1 line feeds.
std::string VtScreen::ScreenText() const {
    std::string s;
    for (int r = 0; r < rows_; ++r) {
        if (r)
            s += '\n';
        s += LineText(pushed_ + r);
    }
    return s;
}

std::string VtScreen::Text(LinePos a, LinePos b, size_t maxBytes) const {
    if (b.line < a.line || (b.line == a.line && b.col < a.col))
        std::swap(a, b);
    std::string out;
    for (long long line = a.line; line <= b.line; ++line) {
        std::string part;
        const int from = line == a.line ? a.col : 0;
        const int to = line == b.line ? b.col : cols_ - 1;
        for (int c = std::max(0, from); c <= to && c < cols_; ++c) {
            const Cell cell = cellOf(line, c);
            if (cell.width == 0)
                continue;
            AppendUtf8(part, cell.ch ? cell.ch : U' ');
        }
        TrimRight(part);
        if (line != a.line)
            out += "\r\n";
        out += part;
        // Further lines would only be cut off again below.
        if (out.size() >= maxBytes)
            break;
    }
    CutUtf8(out, maxBytes);
    return out;
}

void VtScreen::TypeChar(char32_t c, int mods) {
    // The cast relies on the Mod values being the same bits as libvterm's modifiers: shift 1, alt
    // 2, ctrl 4.
    vterm_keyboard_unichar(vt_, uint32_t(c), VTermModifier(mods));
}

// The bytes depend on modes the box has set, such as application cursor keys, so keys must go
// through the same terminal that Feed writes to. function is read for Key::Function alone.
void VtScreen::TypeKey(Key key, int mods, int function) {
    VTermKey k = VTERM_KEY_NONE;
    switch (key) {
    case Key::Enter:
        k = VTERM_KEY_ENTER;
        break;
    case Key::Tab:
        k = VTERM_KEY_TAB;
        break;
    case Key::Backspace:
        k = VTERM_KEY_BACKSPACE;
        break;
    case Key::Escape:
        k = VTERM_KEY_ESCAPE;
        break;
    case Key::Up:
        k = VTERM_KEY_UP;
        break;
    case Key::Down:
        k = VTERM_KEY_DOWN;
        break;
    case Key::Left:
        k = VTERM_KEY_LEFT;
        break;
    case Key::Right:
        k = VTERM_KEY_RIGHT;
        break;
    case Key::Insert:
        k = VTERM_KEY_INS;
        break;
    case Key::Delete:
        k = VTERM_KEY_DEL;
        break;
    case Key::Home:
        k = VTERM_KEY_HOME;
        break;
    case Key::End:
        k = VTERM_KEY_END;
        break;
    case Key::PageUp:
        k = VTERM_KEY_PAGEUP;
        break;
    case Key::PageDown:
        k = VTERM_KEY_PAGEDOWN;
        break;
    case Key::Function:
        k = VTermKey(VTERM_KEY_FUNCTION(function));
        break;
    }
    vterm_keyboard_key(vt_, k, VTermModifier(mods));
}

} // namespace term
