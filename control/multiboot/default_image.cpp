// Making the selected entry the image the box boots by default.
#include <QCoreApplication>
#include <QListWidget>

#include "app/tform1.h"
#include "multiboot/image_name.h"

// Makes the selected row of LB_img the default, or the flash image when no row is selected.
// DefaultIndex is 0 for the flash image and the row plus 1 otherwise, so the third row gives 3.
void TForm1::SBbootClick() {
    const QList<QListWidgetItem*> picked = LB_img->selectedItems();
    QString name;
    int position = 0;
    if (!picked.isEmpty()) {
        name = picked.front()->text();
        position = LB_img->row(picked.front()) + 1;
        // A listed name can break the naming rule; it is refused before the box is contacted or
        // DefaultIndex changes.
        if (!mb::IsValidImageName(name.toUtf8().toStdString())) {
            MyDlg(QString::fromStdString(
                      mb::ListedNameRefusal(name.toUtf8().toStdString(), "the default image")),
                  mtError, mbOK, 0, 16);
            return;
        }
    } else if (LB_inflash->count() > 0) {
        name = LB_inflash->item(0)->text();
    } else {
        return; // nothing surveyed yet
    }

    Enable_All_Panels(false);
    QString failure;
    try {
        if (TempDirAndConnect(0)) {
            // Set only once the connection stands, so a failed connect keeps the earlier default.
            DefaultIndex = position;
            LB_img->viewport()->update();
            LB_inflash->viewport()->update();
            QCoreApplication::processEvents();
            Save_ZtSelCfg();
            if (MyDlg("\"" + name + "\" " + GetStr(136) + "\r" + GetStr(137) + "\r\r" + GetStr(138),
                      mtConfirmation, mbYesNo, 0, 0) == mrYes)
                RIAVVIASOFT(true); // closes the connection and shows its own message
        }
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    Enable_All_Panels(true);
    // The error message waits until the connection is closed.
    TempDirAndConnect(1);
    if (!failure.isEmpty())
        MyDlg(failure, mtError, mbOK, 0, 16);
}
