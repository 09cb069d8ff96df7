// Not a test: a picture of the multiboot page after a survey of a simulated box, with the
// selector installed and a default image set (for looking at the page under Xvfb).
//   multiboot_screenshot PROGRAM_FOLDER BOX_ADDRESS OUT.png DEFAULT_IMAGE [SELECT_IMAGE]
// The program folder must hold Locale/ (build/control/); the box is a simulated one started
// with boxsim.sh (user root, password quilvent).
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

#include "app/dialogs.h"
#include "app/paths.h"
#include "app/startup.h"
#include "app/tform1.h"
#include "forms/startform.h"

namespace {
int RowOf(const QListWidget* list, const QString& text) {
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == text)
            return i;
    return -1;
}
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s PROGRAM_FOLDER BOX_ADDRESS OUT.png DEFAULT [SELECT]\n",
                     argv[0]);
        return 2;
    }
    ProgramFolderOverride = QString::fromLocal8Bit(argv[1]);
    // Dialogs answer their first button (install the selector: Yes), but the restart question.
    DialogService::Headless = true;
    // A program folder without a settings file shows the first-run window: take its language.
    QTimer::singleShot(300, [] {
        if (auto* w = qobject_cast<TStartForm*>(QApplication::activeModalWidget()))
            w->SpeedButton1->click();
    });
    if (!CreateWindows())
        return 1;
    Form1->IP->setText(QString::fromLocal8Bit(argv[2]));
    Form1->Login->setText("root");
    Form1->Password->setText("quilvent");
    Form1->SB_MultibootClick();
    const int def = RowOf(Form1->LB_img, QString::fromLocal8Bit(argv[4]));
    if (def < 0) {
        std::fprintf(stderr, "no image %s on the box\n", argv[4]);
        return 1;
    }
    Form1->LB_img->setCurrentRow(def);
    Form1->LB_imgClick(Form1->LB_img);
    DialogService::ScriptedAnswers = {mrNo};
    Form1->SBbootClick();
    Form1->SB_MultibootClick(); // the marks as the box's configuration now has them
    const int pick = argc > 5 ? RowOf(Form1->LB_img, QString::fromLocal8Bit(argv[5])) : def;
    if (pick >= 0) {
        Form1->LB_img->setFocus();
        Form1->LB_img->setCurrentRow(pick);
        Form1->LB_imgClick(Form1->LB_img);
    }
    QApplication::processEvents();
    const bool saved = Form1->grab().save(QString::fromLocal8Bit(argv[3]));
    for (const ShownDialog& d : DialogService::Shown)
        std::fprintf(stderr, "dialog: %s\n", d.text.toUtf8().constData());
    DestroyWindows();
    return saved ? 0 : 1;
}
