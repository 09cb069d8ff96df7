// Operations of the flash and multiboot pages that start-up and the language change call.
// These definitions are weak: the pages' own files replace them when they define the same
// methods.
#include <QListWidget>
#include <QString>

#include "app/tform1.h"

__attribute__((weak)) void TForm1::FirmRecenti(const std::string& path, bool add) {
    const QString q = QString::fromStdString(path);
    if (add) {
        for (const std::string& p : RecentImages)
            if (QString::fromStdString(p).compare(q, Qt::CaseInsensitive) == 0)
                return;
        if (RecentImages.size() >= 8) {
            RecentImages.erase(RecentImages.begin() + 7, RecentImages.end());
            while (LB_recent->count() > 7)
                delete LB_recent->takeItem(7);
        }
        RecentImages.insert(RecentImages.begin(), path);
        LB_recent->insertItem(0, q.section(QLatin1Char('/'), -1));
        LB_recent->setEnabled(true);
        return;
    }
    for (int i = 0; i < LB_recent->count(); ++i) {
        if (LB_recent->item(i)->text().compare(q, Qt::CaseInsensitive) == 0) {
            delete LB_recent->takeItem(i);
            if (i < static_cast<int>(RecentImages.size()))
                RecentImages.erase(RecentImages.begin() + i);
            break;
        }
    }
    LB_recent->setEnabled(LB_recent->count() > 0);
}

__attribute__((weak)) void TForm1::Refresh_Multiboot() {
    LB_img->clear();
    LB_inflash->clear();
}
