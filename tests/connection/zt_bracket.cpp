// Developer tool: opens the box connection to a box (a simulated one, or a real one), prints
// the model it read and closes again, as every operation of the program does.
//
//   zt_bracket ADDRESS [LOGIN [PASSWORD]]
//
// Runs headless (offscreen, dialogs answered and printed). Exit status 0 when the bracket
// opened and closed.
#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cstdio>
#include <exception>

#include "app/dialogs.h"
#include "app/paths.h"
#include "app/tform1.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: %s ADDRESS [LOGIN [PASSWORD]]\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    DialogService::Headless = true;
    QTemporaryDir scratchBase;
    ProgramFolderOverride = QStringLiteral(ZT_RESOURCES_DIR "/"); // language texts
    TForm1 form;
    form.InitLocale();
    form.LoadLocale();
    form.PcTempDir = scratchBase.path().toStdString() + "/zttmp";
    form.IP->setText(QString::fromLocal8Bit(argv[1]));
    form.Login->setText(QString::fromLocal8Bit(argc > 2 ? argv[2] : "root"));
    form.Password->setText(QString::fromLocal8Bit(argc > 3 ? argv[3] : "quilvent"));

    bool opened = false;
    try {
        opened = form.TempDirAndConnect(0);
        if (opened) {
            std::string kernel;
            form.CHECK_KERNEL(kernel);
            std::printf("logged in: yes\nFTP: %s\nmodel: %s\nDM7020: %s\nkernel: %s\n",
                        form.FtpConnected ? "logged in" : "not logged in",
                        form.ModelPrefix.empty() ? "(unknown)" : form.ModelPrefix.c_str(),
                        form.IsDM7020 ? "yes" : "no", kernel.c_str());
        }
        form.TempDirAndConnect(1);
    } catch (const std::exception& e) {
        form.TempDirAndConnect(1);
        form.MyDlg(QString::fromUtf8(e.what()), mtError, mbOK, 0, 16);
        opened = false;
    }
    for (const ShownDialog& d : DialogService::Shown)
        std::printf("message: %s\n", DialogService::LineBreaks(d.text).toLocal8Bit().constData());
    std::printf("closed: %s\n", opened ? "yes" : "after a failure");
    return opened ? 0 : 1;
}
