// The VT100 screen over libvterm: what the box sends ends up in cells and scroll-back, the
// selection's text, and what keys and the terminal's answers send back.
#include <gtest/gtest.h>

#include <string>

#include "term/vt_screen.h"

namespace {

TEST(VtScreen, TextMovesIntoScrollBackKeepingLineNumbers) {
    term::VtScreen s(5, 20, 3);
    s.Feed("first\r\nsecond\r\n");
    EXPECT_EQ(s.LineText(s.ScreenTop()), "first");
    const long long second = s.ScreenTop() + 1;
    for (int i = 0; i < 6; ++i)
        s.Feed("line " + std::to_string(i) + "\r\n");
    // 8 lines fed, 5 rows: 4 left the top, 3 of them kept.
    EXPECT_EQ(s.ScreenTop() - s.FirstLine(), 3);
    EXPECT_EQ(s.LineText(second), "second");
    EXPECT_EQ(s.LineText(s.FirstLine() - 1), ""); // dropped
    EXPECT_EQ(s.ScreenText(), "line 2\nline 3\nline 4\nline 5\n");
}

TEST(VtScreen, ControlSequencesAreInterpretedNotShown) {
    term::VtScreen s(4, 20, 0);
    s.Feed("\x1b[1;31mred\x1b[0m plain\x1b]0;title\x07\r\n\x1b[2Jx");
    EXPECT_EQ(s.LineText(s.ScreenTop()), "");
    const term::Cell x = s.CellAt(s.ScreenTop() + 1, 0);
    EXPECT_EQ(x.ch, U'x');
    s.Reset();
    s.Feed("\x1b[1;31mred\x1b[0m");
    const term::Cell r = s.CellAt(s.ScreenTop(), 0);
    EXPECT_TRUE(r.bold);
    EXPECT_NE(r.fg, term::VtScreen::DefaultFg);
    EXPECT_EQ(s.CellAt(s.ScreenTop(), 3).fg, term::VtScreen::DefaultFg);
}

TEST(VtScreen, SelectionTextJoinsRowsWithCrLfAndIsCut) {
    term::VtScreen s(4, 10, 0);
    s.Feed("abc   \r\ndefgh\r\nij\u00e9");
    const long long t = s.ScreenTop();
    EXPECT_EQ(s.Text({t, 1}, {t + 2, 2}, 4096), "bc\r\ndefgh\r\nij\u00e9");
    EXPECT_EQ(s.Text({t + 1, 3}, {t, 1}, 4096), "bc\r\ndefg"); // either order
    // Cut inside the two bytes of the last character: it goes whole.
    EXPECT_EQ(s.Text({t + 2, 0}, {t + 2, 2}, 3), "ij");
}

TEST(VtScreen, KeysAndAnswersGoToTheBox) {
    term::VtScreen s(4, 20, 0);
    std::string sent;
    s.OnOutput = [&](const char* b, size_t n) { sent.append(b, n); };
    s.Feed("ab\x1b[6n"); // the shell asks where the cursor is
    EXPECT_EQ(sent, "\x1b[1;3R");
    sent.clear();
    s.TypeChar(U'l');
    s.TypeKey(term::VtScreen::Key::Enter);
    s.TypeChar(U'c', term::VtScreen::Ctrl);
    s.TypeKey(term::VtScreen::Key::Up);
    EXPECT_EQ(sent, "l\r\x03\x1b[A");
}

} // namespace
