// The multiboot page's routines that other pages call. The page's own operations (survey,
// installation, image list) are not here yet: the page shows empty lists and its progress
// display has no widgets to update.
#include <QListWidget>
#include <QStackedWidget>

#include "app/tform1.h"
#include "forms/telnetform.h"

void TForm1::Refresh_Multiboot() {
    LB_img->clear();
    LB_inflash->clear();
}

void TForm1::MB_SetPercento(int) {}

void TForm1::SB_MultibootClick() {
    // The terminal window gives the box connection back before the page works with it.
    if (TelnetForm)
        TelnetForm->hide();
    PageControl1->setCurrentIndex(1);
}
