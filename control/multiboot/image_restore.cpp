// Restoring an image backup onto a medium.
#include "app/tform1.h"

void TForm1::Multiboot_Restore(const QString& /*fileName*/) {
    MyDlg(QStringLiteral("image backups cannot be restored yet"), mtError, mbOK, 0, 16);
}
