// The multiboot page's reset, which the language change calls. The definition is weak: the
// page's own file replaces it.
#include <QListWidget>
#include <QString>

#include "app/tform1.h"

__attribute__((weak)) void TForm1::Refresh_Multiboot() {
    LB_img->clear();
    LB_inflash->clear();
}
