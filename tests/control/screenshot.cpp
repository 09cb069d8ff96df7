// Not a test: starts the program's windows from a given program folder and saves pictures of
// the first-run window, the main window, its pages, the About page in every language and the
// smart-copy folder list (for looking at the layout under Xvfb or offscreen).
//   control_screenshot PROGRAM_FOLDER OUT_PREFIX
#include <QApplication>
#include <QComboBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>

#include "app/paths.h"
#include "app/startup.h"
#include "app/tform1.h"
#include "forms/advancedcopy.h"
#include "forms/startform.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    ProgramFolderOverride = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    QTimer::singleShot(300, [out] {
        if (auto* w = qobject_cast<TStartForm*>(QApplication::activeModalWidget())) {
            QGuiApplication::primaryScreen()->grabWindow(0).save(out + "-screen-first-run.png");
            w->grab().save(out + "-first-run.png");
            w->SpeedButton1->click();
        }
    });
    if (!CreateWindows())
        return 1;
    QTimer::singleShot(500, [out] {
        Form1->grab().save(out + "-main.png");
        QGuiApplication::primaryScreen()->grabWindow(0).save(out + "-screen-main.png");
        for (int page = 0; page < 3; ++page) {
            Form1->PageControl1->setCurrentIndex(page);
            Form1->grab().save(out + QString("-page%1.png").arg(page));
        }
        for (int i = 0; i < Form1->LinguaComboBox->count(); ++i) {
            Form1->LinguaComboBox->setCurrentIndex(i); // relabels the window
            Form1->AboutPanelClick();
            Form1->grab().save(out + "-about-" + Form1->LinguaComboBox->itemText(i) + ".png");
        }
        // The folder list as ztasc.ini in the program folder left it, shown without its modal
        // loop so that it can be taken and put away again.
        Form1->LinguaComboBox->setCurrentIndex(0);
        AdvancedCopy->show();
        QCoreApplication::processEvents();
        AdvancedCopy->grab().save(out + "-smartcopy.png");
        AdvancedCopy->hide();
        QApplication::quit();
    });
    const int rc = app.exec();
    DestroyWindows();
    return rc;
}
