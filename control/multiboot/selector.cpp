// The boot selector on the box: its flash file system, reading and writing its configuration,
// installing and updating it with its start-up hook, and removing it again.
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>

#include <filesystem>

#include "app/qt_text.h"
#include "app/tform1.h"
#include "connection/box_command.h"
#include "connection/box_wait.h"
#include "connection/connection_logic.h"
#include "flash/embedded.h"
#include "flash/flash_run.h"
#include "forms/simplewaitform.h"
#include "multiboot/box_steps.h"
#include "multiboot/image_name.h"
#include "multiboot/selector_rules.h"
#include "multiboot/survey_rules.h"
#include "net/idftp.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kStartupScript = "/tmp/jf/etc/init";

std::string BoxAddress(const TForm1& f) {
    return S(f.IP->text().trimmed());
}

// The copy in the flash answers its version: a copy cut short by a full flash does not.
bool SelectorAnswers(TForm1& f) {
    bool ok = false;
    conn::Probe([&] {
        const std::vector<std::string> lines = f.RunAndFetch(f.SelectorDir + "/ztsel -v", "ztv");
        ok = !lines.empty() && lines.front() == mb::kSelectorVersion;
    });
    flash::Command(f, "rm -f /tmp/ztv");
    return ok;
}

// DM7020: the wrapper takes init's place; the box's own init stays beside it as init.orig. The
// wrapper goes into the flash under a name of its own first, so that a full flash or a lost
// connection never leaves the box without an init it can start.
bool InstallWrapper(TForm1& f) {
    const std::string init = f.InitDir + "/init";
    const std::string orig = f.InitDir + "/init.orig";
    const std::string fresh = f.InitDir + "/init.zt-new";
    try {
        flash::UploadEmbedded(f, "INIT7020", "init", fresh);
    } catch (...) {
        conn::RethrowIfOperationEnds();
        flash::Command(f, "rm -f " + fresh);
        return false;
    }
    mb::Pause(200);
    flash::Command(f, "chmod 755 " + fresh);
    // The box's own init is moved aside only once: a reinstall keeps the saved one.
    const bool ok = mb::ShellSucceeds(f, "{ [ -e " + orig + " ] || mv " + init + " " + orig +
                                             "; } && mv " + fresh + " " + init);
    flash::Command(f, "rm -f " + fresh);
    flash::Command(f, "chmod 755 " + init);
    return ok;
}

// Other models: the hook line in the box's start-up script, never twice. False when the flash
// could not take the new script (the old one stays).
bool InstallHook(TForm1& f) {
    std::error_code ec;
    fs::remove(f.PcTempDir + "/init", ec);
    fs::remove(f.PcTempDir + "/init2", ec);
    if (!mb::ShellSucceeds(f, std::string("[ -e ") + kStartupScript + " ]")) {
        // A box without a start-up script in its flash gets one that holds the hook alone.
        flash::Command(f, std::string("echo \"") + mb::kSelectorHook + "\" > " + kStartupScript);
        flash::Command(f, std::string("chmod 755 ") + kStartupScript);
        return true;
    }
    // A script that is there but cannot be fetched is never replaced by the hook alone.
    const std::optional<std::string> hooked =
        mb::HookedStartupScript(f.FetchBoxFile(kStartupScript, "init"));
    if (!hooked)
        return true;
    mb::WriteScratch(f, "init2", *hooked);
    try {
        mb::ReplaceFlashFile(f, "init2", kStartupScript);
    } catch (...) {
        conn::RethrowIfOperationEnds();
        return false;
    }
    flash::Command(f, std::string("chmod 755 ") + kStartupScript);
    return true;
}

} // namespace

void TForm1::MountJffs2() {
    flash::Command(*this, "mkdir /tmp/jf");
    flash::Command(*this, IsDM7020 ? "mount -t jffs2 /dev/mtdblock/3 /tmp/jf"
                                   : "mount -t jffs2 /dev/mtdblock/1 /tmp/jf");
    mb::Pause(200);
}

void TForm1::UMountJffs2() {
    flash::Command(*this, "umount -f /tmp/jf && rm -rf /tmp/jf");
}

void TForm1::Load_ZtSelCfg() {
    SelectorInstalled = false;
    SelectorNeedsUpdate = false;
    const std::string dir = SelectorDir;
    mb::WithFlashMounted(*this, [&] {
        flash::Command(*this, "rm -f /tmp/ztsel; cp " + dir + "/ztsel /tmp/ztsel");
        // Only the server's answer says the selector is missing; a connection that cannot ask
        // ends the operation, never offering an installation over a selector that is there.
        SelectorInstalled = mb::SelectorCountsInstalled(IdFTP1->Size("/tmp/ztsel"));
        conn::Probe([&] { IdFTP1->Delete("/tmp/ztsel"); });
        if (!SelectorInstalled)
            return;
        SelectorNeedsUpdate = true; // until the configuration has been read and is current
        conn::Probe([&] {
            flash::Command(*this, "rm -f /tmp/ztcfg; cp " + dir + "/ztsel.cfg /tmp/ztcfg");
            const std::vector<std::string> lines = FetchBoxFile("/tmp/ztcfg", "ztcfg");
            IdFTP1->Delete("/tmp/ztcfg");
            for (size_t i = 0; i < 7; ++i)
                SelectorCfg[i] = i < lines.size() ? lines[i] : std::string();
            SelectorNeedsUpdate = !mb::SelectorConfigCurrent(SelectorCfg[0]);
        });
    });
    SelectorCfgLoaded = true;
    if (!SelectorInstalled || SelectorNeedsUpdate) {
        SelectorCfg = mb::FreshSelectorConfig(BoxAddress(*this));
    } else if (SelectorCfg[5] != "no") {
        CB_enableNFS->setChecked(true);
        TEdit_nfsExport->setText(QString::fromStdString(SelectorCfg[5]));
        TEdit_nfsIP->setText(QString::fromStdString(SelectorCfg[6]));
    }
}

bool TForm1::InstallSelectorIfNeeded() {
    if (SelectorInstalled && !SelectorNeedsUpdate)
        return true;
    if (SimpleWaitForm && SimpleWaitForm->isVisible())
        SimpleWaitForm->close();
    if (SelectorInstalled) {
        MyDlg(GetStr(224) + "\r" + GetStr(225), mtInformation, mbOK, 0, 64);
    } else if (MyDlg(GetStr(74) + "\r" + GetStr(75), mtConfirmation, mbYesNo, 0, 64) != mrYes) {
        MyDlg(GetStr(77) + "\r" + GetStr(78), mtError, mbOK, 0, 16);
        return false;
    }
    const std::string dir = SelectorDir;
    bool installed = false;
    mb::WithFlashMounted(*this, [&] {
        // The new selector is on the box before the old one goes.
        flash::UploadEmbedded(*this, "ZTSEL", "ztsel", "/tmp/ztsel");
        flash::Command(*this, "rm -f " + dir + "/ztsel " + dir + "/ztsel.*");
        flash::Command(*this, "cp /tmp/ztsel " + dir + "/ztsel");
        flash::Command(*this, "chmod 755 " + dir + "/ztsel; rm -f /tmp/ztsel");
        // The start-up runs the selector only once the copy in the flash is known to work;
        // whatever fails, no copy of it stays half installed.
        const std::string removeCopy = "rm -f " + dir + "/ztsel";
        try {
            installed =
                SelectorAnswers(*this) && (IsDM7020 ? InstallWrapper(*this) : InstallHook(*this));
        } catch (...) {
            conn::RethrowIfOperationEnds();
            flash::Command(*this, removeCopy);
            throw;
        }
        if (!installed)
            flash::Command(*this, removeCopy);
    });
    if (!installed) {
        MyDlg(QString::fromLatin1(mb::kInstallFailedText), mtError, mbOK, 0, 16);
        return false;
    }
    MyDlg(GetStr(76), mtInformation, mbOK, 0, 0);
    return true;
}

void TForm1::Save_ZtSelCfg() {
    // Lines 1 and 3 to 5 come from the box: never write them before they were read.
    if (!SelectorCfgLoaded)
        Load_ZtSelCfg();
    std::string def = mb::kFlashImageName;
    if (DefaultIndex > 0 && DefaultIndex <= LB_img->count()) {
        const std::string name = S(LB_img->item(DefaultIndex - 1)->text());
        if (mb::IsValidImageName(name))
            def = name;
    }
    SelectorCfg[1] = def;

    const std::string exportPath = S(TEdit_nfsExport->text());
    const std::string server = S(TEdit_nfsIP->text());
    const std::string address = BoxAddress(*this);
    const bool addressOk = box::IsIPv4(address);
    bool nfs = CB_enableNFS->isChecked() && MediaPresentNFS;
    if (nfs && !(mb::IsNfsExport(exportPath) && mb::IsNfsServer(server) && addressOk)) {
        // The box runs these values as root at every boot.
        MyDlg(QStringLiteral("The NFS export, its server or the box address cannot be used by "
                             "the boot menu; the NFS option is switched off."),
              mtWarning, mbOK, 0, 48);
        nfs = false;
    }
    if (nfs) {
        SelectorCfg[5] = exportPath;
        SelectorCfg[6] = server;
    } else {
        CB_enableNFS->setChecked(false);
        SelectorCfg[5] = "no";
        SelectorCfg[6] = "no";
    }
    SelectorCfg[7] = addressOk ? address : "no";

    const std::string dir = SelectorDir;
    mb::WithFlashMounted(*this, [&] {
        const std::string local =
            mb::WriteScratch(*this, "ztcfg", mb::SelectorConfigText(SelectorCfg));
        flash::Upload(*this, local, "/tmp/ztcfg");
        flash::Command(*this, "cp /tmp/ztcfg " + dir + "/ztsel.cfg; rm -f /tmp/ztcfg");
    });
}

void TForm1::SB_rimuoviZtSelClick() {
    if (UninstallBusy)
        return;
    UninstallBusy = true;
    // A failed removal reports nothing; the box keeps what it had.
    mb::InOwnConnection(*this, [&] {
        const std::string dir = SelectorDir;
        mb::WithFlashMounted(*this, [&] {
            if (IsDM7020) {
                // The box's own init is back in place before the selector goes, renamed over
                // the wrapper in one step: the box is never left without an init.
                const std::string init = InitDir + "/init";
                const std::string orig = InitDir + "/init.orig";
                flash::Command(*this, "[ -e " + orig + " ] && mv " + orig + " " + init);
            } else {
                const std::vector<std::string> lines = FetchBoxFile(kStartupScript, "init");
                mb::WriteScratch(*this, "init2", mb::UnhookedStartupScript(lines));
                mb::ReplaceFlashFile(*this, "init2", kStartupScript);
                flash::Command(*this, std::string("chmod 755 ") + kStartupScript);
            }
            flash::Command(*this, "rm -f " + dir + "/ztsel*");
        });
        MyDlg(GetStr(104), mtInformation, mbOK, 0, 0);
    });
    UninstallBusy = false;
}
