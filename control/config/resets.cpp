// Restarts of the box: hard through its front processor with the box tool rb, soft through
// the web interface of its user interface.
#include <QApplication>

#include "app/tform1.h"
#include "flash/embedded.h"
#include "flash/flash_run.h"
#include "forms/simplewaitform.h"

namespace {

// rb restarts the box at once; its connection ends then. The wait lets the line reach the
// box before the program closes the connection itself.
constexpr int kRestartDropMs = 5000;

} // namespace

void TForm1::RIAVVIA() {
    QString failure;
    try {
        if (TempDirAndConnect(0)) {
            const std::string rb = PcTempDir + "/dt.2";
            WriteEmbeddedFile("RB", rb);
            flash::Upload(*this, rb, "/tmp/rb");
            flash::Command(*this, "chmod 755 /tmp/rb", 2000);
            TelnetString("/tmp/rb", true);
            WaitOnBox([] { return false; }, kRestartDropMs);
            try {
                if (SimpleWaitForm && SimpleWaitForm->isVisible())
                    SimpleWaitForm->close();
                MyDlg(GetStr(124), mtInformation, mbOK, 0, 0);
            } catch (...) {
            }
        }
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    try {
        TempDirAndConnect(1);
    } catch (...) {
    }
    if (!failure.isEmpty())
        MyDlg(failure, mtError, mbOK, 0, 16);
}

void TForm1::RIAVVIASOFT(bool connected) {
    QString failure;
    try {
        if (!connected && !TempDirAndConnect(0)) {
            TempDirAndConnect(1);
            return;
        }
        WebInterfaceCall("/cgi-bin/admin?command=reboot", 3000);
        QCoreApplication::processEvents();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    TempDirAndConnect(1);
    if (!failure.isEmpty()) {
        MyDlg(failure, mtError, mbOK, 0, 16);
        return;
    }
    MyDlg(GetStr(140) + "\r" + GetStr(141), mtInformation, mbOK, 0, 0);
}

void TForm1::SBhardResetClick() {
    if (MyDlg(GetStr(139), mtConfirmation, mbYesNo, 0, 0) == mrYes)
        RIAVVIA();
}

void TForm1::SBsoftResetClick() {
    if (MyDlg(GetStr(139), mtConfirmation, mbYesNo, 0, 0) == mrYes)
        RIAVVIASOFT(false);
}

void TForm1::SB_MBresetClick() {
    SBsoftResetClick();
}
