// A VT100 screen over libvterm: bytes from the box go in, cells come out, together with a
// scroll-back of the lines that left the top and the text of a stretch of cells (the mouse
// selection). Keys become the bytes a VT100 sends, handed to OnOutput together with the
// terminal's own answers (the cursor position report the box's shell asks for).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

typedef struct VTerm VTerm;
typedef struct VTermScreen VTermScreen;

namespace term {

struct Cell {
    char32_t ch = 0; // first character of the cell; 0 for an empty cell
    int width = 1;   // 2 for the left half of a wide character
    bool bold = false, underline = false, reverse = false;
    uint32_t fg = 0, bg = 0; // 0xRRGGBB
};

// Lines are numbered over scroll-back and screen alike, and keep their number while they
// move up: screen row r is line ScreenTop() + r, the oldest kept scroll-back line FirstLine().
struct LinePos {
    long long line = 0;
    int col = 0;
};

class VtScreen {
public:
    enum class Key {
        Enter,
        Tab,
        Backspace,
        Escape,
        Up,
        Down,
        Left,
        Right,
        Insert,
        Delete,
        Home,
        End,
        PageUp,
        PageDown,
        Function
    };
    enum Mod { None = 0, Shift = 1, Alt = 2, Ctrl = 4 };

    static constexpr uint32_t DefaultFg = 0xd0d0d0;
    static constexpr uint32_t DefaultBg = 0x000000;

    VtScreen(int rows, int cols, int scrollbackLines);
    ~VtScreen();
    VtScreen(const VtScreen&) = delete;
    VtScreen& operator=(const VtScreen&) = delete;

    void Feed(const char* data, size_t len);
    void Feed(const std::string& text) { Feed(text.data(), text.size()); }
    // Back to an empty screen and scroll-back (a new connection).
    void Reset();

    int Rows() const { return rows_; }
    int Cols() const { return cols_; }
    long long ScreenTop() const { return pushed_; }
    long long FirstLine() const { return pushed_ - (long long)scrollback_.size(); }
    Cell CellAt(long long line, int col) const;
    // A line's text in UTF-8, without the blanks at its end.
    std::string LineText(long long line) const;
    // The screen's rows, each without its trailing blanks, joined by LF.
    std::string ScreenText() const;
    // The cells from a to b (both included, in either order): each line's text without its
    // trailing blanks, lines joined by CR LF, at most maxBytes bytes (never half a character).
    std::string Text(LinePos a, LinePos b, size_t maxBytes) const;

    int CursorRow() const { return cursorRow_; }
    int CursorCol() const { return cursorCol_; }
    bool CursorVisible() const { return cursorVisible_; }

    // A typed character (mods: Mod bits) and a typed key without a character of its own
    // (function: the number of Fn for Key::Function).
    void TypeChar(char32_t c, int mods = None);
    void TypeKey(Key key, int mods = None, int function = 0);

    std::function<void(const char* bytes, size_t len)> OnOutput; // to the box
    std::function<void()> OnDamage;                              // the picture changed

private:
    friend struct VtCallbacks; // libvterm's callbacks
    Cell cellOf(long long line, int col) const;
    void setUp();

    int rows_, cols_;
    size_t keep_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    std::deque<std::vector<Cell>> scrollback_;
    long long pushed_ = 0;
    int cursorRow_ = 0, cursorCol_ = 0;
    bool cursorVisible_ = true;
};

} // namespace term
