// The multiboot page without a box: its empty state, the progress display, and what a
// selection in the two lists enables and marks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>

#include "app/shape.h"
#include "app/tform1.h"
#include "test_support.h"

namespace {

class MultibootPage : public ::testing::Test {
protected:
    TestFolders t;
    TForm1 form;
    // A surveyed page: the flash entry, two CF images and one USB image; the box runs the
    // flash image and boots the second CF image by default.
    void Survey() {
        form.PageControl1->setCurrentIndex(1);
        form.LB_inflash->addItem("DM7000 FlashImage (2.4.20)");
        for (const char* name : {"Cf-A", "Cf-B", "x;reboot", "Usb-C"})
            form.LB_img->addItem(name);
        form.MediaPresentCF = form.MediaPresentUSB = true;
        form.MediaFirstIndexUSB = 3;
        form.MediaFirstIndexHDD = form.MediaFirstIndexNFS = 9999;
        form.RunningIndex = 0;
        form.DefaultIndex = 2;
    }
    void Pick(QListWidget* list, int row) {
        list->setCurrentRow(row);
        form.LB_imgClick(list);
    }
};

TEST_F(MultibootPage, EmptyStateAndProgress) {
    Survey();
    form.CFled->SetBrushColor(Qt::green);
    form.CFhaveimage->show();
    form.Refresh_Multiboot();
    EXPECT_EQ(form.LB_img->count(), 0);
    EXPECT_EQ(form.LB_inflash->count(), 0);
    EXPECT_EQ(form.CFled->BrushColor(), QColor(255, 0, 0));
    EXPECT_FALSE(form.CFhaveimage->isVisibleTo(&form));
    for (QPushButton* b : {form.SBboot, form.SBrimuovi, form.TelnetHereSB})
        EXPECT_FALSE(b->isEnabled());
    form.MB_SetPercento(150);
    EXPECT_EQ(form.MB_LB_percento->text(), "100 %");
    EXPECT_EQ(form.MB_PBar_percento->value(), 100);
    form.MB_SetPercento(7);
    EXPECT_EQ(form.MB_LB_percento->text(), "7 %");
}

TEST_F(MultibootPage, SelectionEnablesAndShowsTheMedium) {
    Survey();
    Pick(form.LB_inflash, 0);
    EXPECT_TRUE(form.SBboot->isEnabled());       // the flash image is not the default
    EXPECT_TRUE(form.TelnetHereSB->isEnabled()); // the box runs it
    EXPECT_FALSE(form.SBrimuovi->isEnabled());
    EXPECT_EQ(form.LastListSender, form.LB_inflash);

    Pick(form.LB_img, 1); // the default already
    EXPECT_FALSE(form.SBboot->isEnabled());
    EXPECT_TRUE(form.SBrimuovi->isEnabled());
    EXPECT_TRUE(form.CFhaveimage->isVisibleTo(&form));

    Pick(form.LB_img, 2); // a name the box's shell would run: only looked at
    EXPECT_FALSE(form.SBboot->isEnabled());
    EXPECT_FALSE(form.SBrimuovi->isEnabled());
    EXPECT_FALSE(form.SBrinomina->isEnabled());
    EXPECT_FALSE(form.SBlogo->isEnabled());
    EXPECT_FALSE(form.TelnetHereSB->isEnabled());
    EXPECT_TRUE(form.SB_imageSize->isEnabled());

    Pick(form.LB_img, 3);
    EXPECT_TRUE(form.SBboot->isEnabled());
    EXPECT_TRUE(form.TelnetHereSB->isEnabled());
    EXPECT_TRUE(form.USBhaveimage->isVisibleTo(&form));
    EXPECT_FALSE(form.CFhaveimage->isVisibleTo(&form));
}

// A press on one list clears the other's selection; a press below the last item leaves no
// selection and disables the image buttons.
TEST_F(MultibootPage, PressesOnTheLists) {
    form.show();
    Survey();
    QApplication::processEvents();
    Pick(form.LB_img, 1);
    form.LB_imgMouseDown(form.LB_inflash,
                         form.LB_inflash->visualItemRect(form.LB_inflash->item(0)).center());
    EXPECT_TRUE(form.LB_img->selectedItems().isEmpty());
    Pick(form.LB_inflash, 0);
    form.LB_imgMouseDown(form.LB_img, form.LB_img->visualItemRect(form.LB_img->item(0)).center());
    EXPECT_TRUE(form.LB_inflash->selectedItems().isEmpty());
    Pick(form.LB_img, 3);
    const QPoint below(5, form.LB_img->visualItemRect(form.LB_img->item(3)).bottom() + 4);
    ASSERT_LT(below.y(), form.LB_img->viewport()->height());
    form.LB_imgMouseDown(form.LB_img, below);
    EXPECT_TRUE(form.LB_img->selectedItems().isEmpty());
    for (QPushButton* b : {form.SBlogo, form.SBrimuovi, form.TelnetHereSB, form.SBbackup,
                           form.SB_imageSize, form.SBrinomina, form.SBboot})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
}

// The running mark (red) stands at the left of its entry, the default mark (green) at the
// right; names are drawn with blanks for "-" and "_".
TEST_F(MultibootPage, MarksStandOnTheirEntries) {
    form.show(); // its start-up empties the page
    Survey();
    QApplication::processEvents(); // the lists lay their items out
    const QImage flash = form.LB_inflash->viewport()->grab().toImage();
    const QImage images = form.LB_img->viewport()->grab().toImage();
    auto hasColour = [](const QImage& im, QRect area, auto pick) {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (pick(im.pixelColor(x, y)))
                    return true;
        return false;
    };
    auto red = [](QColor c) { return c.red() > 180 && c.green() < 60 && c.blue() < 60; };
    auto green = [](QColor c) { return c.green() > 120 && c.red() < 60 && c.blue() < 60; };
    const int w = images.width();
    const QRect left(0, 0, 14, 16), right(w - 16, 0, 15, 16);
    EXPECT_TRUE(hasColour(flash, left, red));
    EXPECT_FALSE(hasColour(flash, QRect(flash.width() - 16, 0, 15, 16), green));
    for (int row = 0; row < 4; ++row) {
        const QRect l = left.translated(0, row * 16), r = right.translated(0, row * 16);
        EXPECT_FALSE(hasColour(images, l, red)) << row;
        EXPECT_EQ(hasColour(images, r, green), row == 1) << row;
    }
}

} // namespace
