// The NFS option of the multiboot page: switching the export on and off, and the watchdog that
// interrupts a mount that hangs.
#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>

#include "app/qt_text.h"
#include "app/tform1.h"
#include "connection/box_command.h"
#include "connection/box_wait.h"
#include "multiboot/box_steps.h"
#include "multiboot/selector_rules.h"
#include "net/idftp.h"
#include "net/tncnx.h"

namespace {

// Why the typed values cannot go to the box, or nothing when they can.
QString RefusalOf(TForm1& f, const std::string& exportPath, const std::string& server) {
    if (!mb::IsNfsExport(exportPath))
        return QStringLiteral("The exported folder may hold only letters, digits and . _ / = + - "
                              "and must not begin with \"-\".");
    if (!mb::IsNfsServer(server))
        return QStringLiteral("The NFS server must be an IPv4 address or a host name of letters, "
                              "digits, \".\" and \"-\".");
    if (!box::IsIPv4(S(f.IP->text().trimmed())))
        return QStringLiteral("The box address (configuration page) must be an IPv4 address: the "
                              "boot menu sets it on the box before it mounts the export.");
    return {};
}

} // namespace

void TForm1::CB_enableNFSMouseUp() {
    if (!CB_enableNFS->isChecked()) {
        if (MyDlg(GetStr(244), mtConfirmation, mbYesNo, 0, 64) != mrYes) {
            CB_enableNFS->setChecked(true);
            return;
        }
        mb::InOwnConnection(*this, [this] {
            Save_ZtSelCfg();
            CHECK_DEVICES();
        });
        return;
    }
    const std::string exportPath = S(TEdit_nfsExport->text());
    const std::string server = S(TEdit_nfsIP->text());
    if (exportPath.empty() || server.empty()) {
        MyDlg(GetStr(245) + "\r" + GetStr(246), mtWarning, mbOK, 0, 64);
        CB_enableNFS->setChecked(false);
        return;
    }
    if (TEdit_nfsIP->text() == IP->text()) {
        MyDlg(GetStr(247) + "\r" + GetStr(248), mtError, mbOK, 0, 16);
        CB_enableNFS->setChecked(false);
        return;
    }
    if (const QString why = RefusalOf(*this, exportPath, server); !why.isEmpty()) {
        MyDlg(why + "\r" + GetStr(246), mtError, mbOK, 0, 16);
        CB_enableNFS->setChecked(false);
        return;
    }
    mb::InOwnConnection(*this, [this] { CHECK_DEVICES(); });
}

void TForm1::NFSTimerTimer() {
    NFSTimer->stop();
    // Only while the mount line still waits: a Ctrl-C at an idle prompt would print a prompt
    // that a later command's wait takes for its own.
    if (NfsMountPending && !PromptSeen && TnCnx1->IsConnected())
        TnCnx1->SendStr(std::string(1, '\x03'));
}
