// Name cleaning, number reading and dialog placement.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPixmap>
#include <stdexcept>

#include "app/dialogs.h"
#include "app/tform1.h"
#include "test_support.h"

// Blanks and control characters are trimmed from both ends, then each blank or listed punctuation
// mark becomes one '-'. Runs are not merged: the ": " in "my image: 2.0" gives two dashes. Bytes
// of UTF-8 letters pass unchanged.
TEST(CheckString, CleansNames) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"  my image: 2.0 (test)  ", "my-image--2.0--test-"},
        {"   ", ""},
        {"", ""},
        {"\t\x01name\x1f\n", "name"},
        {"a!\"#$%&'()*+,b", "a------------b"},
        {"x/y:z<w>v?u@t", "x-y-z-w-v-u-t"},
        {"[a]\\b^c_d", "-a--b-c-d"},
        {"keep-.=;~{}|`", "keep-.=;~{}|`"},
        {"caf\xc3\xa9 img", "caf\xc3\xa9-img"},
        {"a\tb", "a\tb"}, // inner control characters other than blank stay
    };
    for (const auto& c : cases)
        EXPECT_EQ(TForm1::CheckString(c.in), c.out) << '"' << c.in << '"';
}

// Text before the first digit is skipped, including a minus sign, so "-5" reads as 5. Reading
// stops at the next non-digit: "abc123def456" gives 123. The last case is the largest 32-bit int.
TEST(Clean_StrToInt, FirstRunOfDigits) {
    const struct {
        std::string in;
        int out;
    } cases[] = {
        {" 42", 42}, {"7 %", 7}, {"abc123def456", 123},
        {"-5", 5},   {"007", 7}, {"2147483647", 2147483647},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TForm1::Clean_StrToInt(c.in), c.out) << c.in;
}

// Text without digits and a number too large for int raise different exceptions. 2147483648 is one
// past the largest value accepted above.
TEST(Clean_StrToInt, FailsWithoutValue) {
    for (const char* in : {"END", "", " % "})
        EXPECT_THROW(TForm1::Clean_StrToInt(in), std::invalid_argument) << in;
    EXPECT_THROW(TForm1::Clean_StrToInt("x 2147483648"), std::out_of_range);
    EXPECT_THROW(TForm1::Clean_StrToInt("99999999999999999999"), std::out_of_range);
}

// folders is declared before form, so the overrides are set when the window is built and still
// hold when it is destroyed.
class MainWindowTest : public ::testing::Test {
protected:
    TestFolders folders;
    TForm1 form;
};

TEST_F(MainWindowTest, MyDlgPlacedOneThirdIntoTheWindow) {
    const struct {
        QRect frame;
        QPoint at;
    } cases[] = {
        {QRect(100, 60, 700, 530), QPoint(333, 236)},
        {QRect(0, 0, 2, 2), QPoint(0, 0)},
        {QRect(10, 20, 301, 302), QPoint(110, 120)},
    };
    // The dialog's corner is the window's corner plus a third of its size, rounded down: 100 + 700
    // / 3 = 333 and 60 + 530 / 3 = 236.
    for (const auto& c : cases) {
        form.move(c.frame.topLeft());
        // The offscreen platform has no frame: the frame is the window itself.
        form.setFixedSize(c.frame.size());
        ASSERT_EQ(form.frameGeometry(), c.frame);
        // Cleared on each round so that exactly one recorded dialog belongs to this case.
        DialogService::Shown.clear();
        DialogService::ScriptedAnswers = {6};
        EXPECT_EQ(form.MyDlg("Sure?", mtConfirmation, mbYesNo, 0, 64), 6);
        ASSERT_EQ(DialogService::Shown.size(), 1u);
        EXPECT_EQ(DialogService::Shown[0].topLeft, c.at);
        EXPECT_EQ(DialogService::Shown[0].dlgType, mtConfirmation);
        EXPECT_EQ(DialogService::Shown[0].buttons, mbYesNo);
        EXPECT_EQ(DialogService::Shown[0].beep, 64u);
    }
}

// Scripted answers are used up first, in order. After that the fourth argument decides: 3 gives 6,
// 16 gives 3 and 4 gives 1. Every call is recorded, scripted or not. Without a TestFolders here,
// the test resets the shared state itself at both ends.
TEST(DialogService, ScriptedAnswersInOrderThenFirstButton) {
    DialogService::ResetTestHook();
    DialogService::ScriptedAnswers = {7, 2};
    EXPECT_EQ(DialogService::Message(nullptr, "a", 3, 3, 0, QPoint()), 7);
    EXPECT_EQ(DialogService::Message(nullptr, "b", 1, 12, 0, QPoint()), 2);
    // Headless with the queue empty: the first button answers.
    EXPECT_EQ(DialogService::Message(nullptr, "c", 3, 3, 0, QPoint()), 6);
    EXPECT_EQ(DialogService::Message(nullptr, "d", 1, 16, 0, QPoint()), 3);
    EXPECT_EQ(DialogService::Message(nullptr, "e", 1, 4, 0, QPoint()), 1);
    ASSERT_EQ(DialogService::Shown.size(), 5u);
    EXPECT_EQ(DialogService::Shown[1].text, "b");
    DialogService::ResetTestHook();
}

// A CR followed by LF counts as one break, while two CRs in a row give two.
TEST(DialogService, CrIsALineBreak) {
    EXPECT_EQ(DialogService::LineBreaks("a\rb\r\rc\r\nd\ne"), "a\nb\n\nc\nd\ne");
}

TEST_F(MainWindowTest, StepIconShowsThePicture) {
    QLabel* icon = form.IM_step3;
    // The same label is reused, so each call has to replace the picture set before it.
    for (int index : {0, 1, 2}) {
        form.setImageBitmap(icon, index);
        const QImage got = icon->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(got.size(), QSize(16, 16));
        // The centre pixel carries the picture's colour.
        EXPECT_EQ(got.pixelColor(3, 8), form.ImageList1[index].toImage().pixelColor(3, 8)) << index;
    }
}
