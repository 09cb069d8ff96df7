// Main window behaviour: the hint line, the links, the page buttons and the real message box.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

#include "app/dialogs.h"
#include "app/links.h"
#include "app/tform1.h"
#include "modal_answer.h"
#include "test_support.h"

namespace {
// Builds the move event itself and delivers it synchronously with sendEvent, so neither the real
// pointer nor the event queue is involved and the result can be checked on the next line.
void MoveOver(QWidget* w, QPoint at = QPoint(2, 2)) {
    // A scroll area gets its mouse events on its viewport, so an event for a list box has to go to
    // that inner widget. Other widgets are addressed directly.
    if (auto* list = qobject_cast<QAbstractScrollArea*>(w))
        w = list->viewport();
    QMouseEvent e(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Sends a release without a press, so it reaches only handlers that act on the release. The real
// buttons in these tests are driven with click() instead.
void Click(QWidget* w) {
    const QPoint at(2, 2);
    QMouseEvent e(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

class WindowTest : public ::testing::Test {
protected:
    // Declared before the form, so it is constructed first and destroyed last.
    TestFolders t;
    TForm1 form;
    // The order matters: the locale has to be on disk before it is loaded, and loaded before the
    // labels take their texts. The numbered texts let a test name its expected string, such as "EN
    // 7". A failed load ends the set-up, and the test body is skipped.
    void SetUp() override {
        t.WriteNumberedLocale("English", "EN", "english");
        form.InitLocale();
        ASSERT_TRUE(form.LoadLocale());
        form.INIT_TEXT_LABELS();
        form.layout()->activate(); // the window's geometry as when shown
    }
};
} // namespace

TEST_F(WindowTest, HintLineFollowsTheMouse) {
    const struct {
        QWidget* control;
        QString hint;
    } cases[] = {
        {form.SB_Flash, "EN 7"},       {form.SB_Multiboot, "EN 8"},     {form.SB_configure, "EN 9"},
        {form.AboutPanel, "EN 10"},    {form.LB_recent, "EN 25"},       {form.SBrimuovi, "EN 127"},
        {form.MB_RefreshSB, "EN 134"}, {form.SpeedButton1, "EN 134"},   {form.SBlogo, "EN 233"},
        {form.TelnetHereSB, "EN 126"}, {form.SB_flashBackup, "EN 215"},
    };
    for (const auto& c : cases) {
        // Two neighbouring cases share "EN 134", so a hint left from the case before could hide a
        // control that sets none.
        form.HelpLabel->clear();
        MoveOver(c.control);
        EXPECT_EQ(form.HelpLabel->text(), c.hint) << c.control->objectName().toStdString();
    }
    MoveOver(form.LB_img);
    EXPECT_EQ(form.HelpLabel->text(), "EN 131"); // empty list
    form.LB_img->addItem("image1");
    MoveOver(form.LB_img);
    EXPECT_EQ(form.HelpLabel->text(), "EN 130");
}

TEST_F(WindowTest, EmptyFlashListKeepsTheHintBackgroundEmptiesIt) {
    MoveOver(form.SBboot);
    EXPECT_EQ(form.HelpLabel->text(), "EN 133");
    MoveOver(form.LB_inflash); // empty: the hint stays
    EXPECT_EQ(form.HelpLabel->text(), "EN 133");
    form.LB_inflash->addItem("flash image");
    MoveOver(form.LB_inflash);
    EXPECT_EQ(form.HelpLabel->text(), "EN 132");
    MoveOver(form.TabSheet2, QPoint(640, 490)); // page background
    EXPECT_EQ(form.HelpLabel->text(), "");
    // Puts a hint back first, so that the empty text below proves the panel cleared it.
    MoveOver(form.SB_Flash);
    MoveOver(form.ButtonPanel1, QPoint(5, 480));
    EXPECT_EQ(form.HelpLabel->text(), "");
    MoveOver(form.SB_Flash);
    MoveOver(form.TabSheet4, QPoint(5, 5)); // the About page has no such handler
    EXPECT_EQ(form.HelpLabel->text(), "EN 7");
}

TEST_F(WindowTest, LinksOpenTheirTargets) {
    Click(form.LABEL_URL);
    Click(form.FORUM_URL_LABEL);
    Click(form.Image2);
    Click(form.Image8);
    Click(form.StaticText1);
    // The whole list is compared, so a missing, extra or misordered opening fails. The first
    // target is a locale text, the others are constants.
    EXPECT_EQ(DialogService::Opened,
              QStringList({"EN 2", kForumUrl, kSupportSiteUrl, kSponsorUrl, kHomePageUrl}));
    MoveOver(form.LABEL_URL);
    EXPECT_TRUE(form.LABEL_URL->font().underline());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(form.LABEL_URL, &leave);
    EXPECT_FALSE(form.LABEL_URL->font().underline());
}

TEST_F(WindowTest, PageButtonsFormOneGroup) {
    // The handler is called directly here; further down the same page is reached through the
    // button's own click.
    form.AboutPanelClick();
    EXPECT_EQ(form.PageControl1->currentIndex(), 3);
    form.SB_configure->click();
    EXPECT_EQ(form.PageControl1->currentIndex(), 2);
    EXPECT_TRUE(form.SB_configure->isChecked());
    EXPECT_FALSE(form.SB_TAB4->isChecked());
    form.AboutPanel->click();
    EXPECT_EQ(form.PageControl1->currentIndex(), 3);
    EXPECT_TRUE(form.SB_TAB4->isChecked());
    EXPECT_FALSE(form.SB_configure->isChecked());
}

TEST_F(WindowTest, MessageBoxShowsPlainTextWithLineBreaksWherePlaced) {
    // Fixes the numbers behind the placement check: without a frame, the box belongs at 100 + 700
    // / 3 = 333 and 60 + 530 / 3 = 236.
    form.setFixedSize(700, 530);
    form.move(100, 60);
    form.show();
    QString text;
    // Starts at a value other than the expected one, so a callback that did not run cannot pass.
    Qt::TextFormat format = Qt::RichText;
    QPoint at;
    QString title;
    // Has to exist before MyDlg blocks. The callback reads the box while it is open, then clicks
    // No, which lets MyDlg return.
    ModalAnswer answer([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        text = box->text();
        format = box->textFormat();
        at = box->pos();
        title = box->windowTitle();
        box->button(QMessageBox::No)->click();
    });
    // Switched off only around this call, because the flag is static and would carry over into
    // other tests.
    DialogService::Headless = false;
    const int r = form.MyDlg("<b>first</b>\rsecond\r\nthird", mtConfirmation, mbYesNo, 0, 64);
    DialogService::Headless = true;
    EXPECT_EQ(r, mrNo);
    // A lone carriage return and a CR LF pair each become one line feed, and the tags stay visible
    // as text.
    EXPECT_EQ(text, "<b>first</b>\nsecond\nthird");
    EXPECT_EQ(format, Qt::PlainText);
    // The platform may add a frame once the window is shown.
    const QRect f = form.frameGeometry();
    EXPECT_EQ(at, QPoint(f.left() + f.width() / 3, f.top() + f.height() / 3));
    EXPECT_EQ(title, "Confirm");
}
