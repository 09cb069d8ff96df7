// The smart-copy block that the installations and the image restore run on a new image folder
// while the box connection is open, and the network settings it carries over.
#include <QCheckBox>

#include <algorithm>
#include <stdexcept>

#include "app/tform1.h"
#include "connection/box_command.h"
#include "connection/box_wait.h"
#include "flash/embedded.h"
#include "flash/flash_run.h"
#include "forms/advancedcopy.h"
#include "multiboot/box_steps.h"
#include "multiboot/image_files.h"
#include "multiboot/patches.h"
#include "multiboot/smart_copy.h"

using box::ShellQuote;
using mb::SmartCopyCaller;

namespace {
constexpr const char* kEnigmaConfig = "/var/tuxbox/config/enigma/config";
} // namespace

bool TForm1::SmartCopyReachable() {
    if (!CB_smartCopy->isChecked())
        return false;
    if (conn::Probe([this] { FetchBoxFile(kEnigmaConfig, "cfg"); }))
        return true;
    MyDlg(GetStr(235) + "\r" + GetStr(236) + "\r" + GetStr(237) + "\r", mtWarning, mbOK, 0, 64);
    CB_smartCopy->setChecked(false);
    return false;
}

void TForm1::SmartCopyBlock(const mb::SmartCopyJob& job) {
    if (!CB_smartCopy->isChecked())
        return;
    const std::string& img = job.imageFolder;
    const std::string bin = img + "/bin";
    const std::string store = bin + "/SC_";
    const bool install = job.caller != SmartCopyCaller::Restore;
    const auto progress = [this, install] {
        if (install)
            MB_SetPercento(std::min(100, ProgressTicks));
    };
    const auto command = [this](const std::string& line) { flash::Command(*this, line); };

    // A restored standard image gets its start line here; the installs have it from RCS_Patch.
    if (job.caller == SmartCopyCaller::Restore && !job.newLayout) {
        mb::RcsRules rules;
        rules.smartCopyHook = true;
        rules.flash = false;
        rules.nfs = job.medium == mb::kNfsMedium;
        mb::PatchImageRcS(*this, img, rules);
    }

    // The merge program, its key list and the running image's configuration.
    const std::string keyList = PcTempDir + "/SC_DATA";
    const std::string merge = PcTempDir + "/SC_SSS";
    WriteEmbeddedFile("SCDATA", keyList);
    WriteEmbeddedFile("SCGO", merge);
    flash::Upload(*this, keyList, bin + "/SC_data");
    flash::Upload(*this, merge, bin + "/SC_sss");
    command("chmod 755 " + ShellQuote(bin + "/SC_sss"));
    // The store is made anew and the configuration copy replaces what stood there: a link the
    // image carries under either name would otherwise take the copies below to its target.
    command("rm -rf " + ShellQuote(store) + " && mkdir " + ShellQuote(store));
    const std::string old = ShellQuote(bin + "/SC_old");
    command("rm -f " + old + " && cp " + kEnigmaConfig + " " + old);

    if (job.caller == SmartCopyCaller::CramfsInstall ||
        (job.caller == SmartCopyCaller::Restore && !job.newLayout && IsDM7020))
        NetworkLogic(img);

    // The other Enigma files and the satellite list.
    command("cp /var/tuxbox/config/enigma/* /var/tuxbox/config/enigma/*.* " +
            ShellQuote(store + "/"));
    command("rm -f " + ShellQuote(store + "/config"));
    command("cp /var/etc/satellites.xml " + ShellQuote(store + "/"));
    if (job.caller == SmartCopyCaller::CramfsInstall)
        progress();

    if (job.caller == SmartCopyCaller::NfiInstall) {
        if (!job.newLayout) {
            NetworkLogic(img);
        } else {
            const auto copyNetwork = [&](const std::string& from) {
                command("cp " + from + "/etc/network/interfaces " +
                        ShellQuote(img + "/etc/network"));
                const std::string resolv = ShellQuote(img + "/etc/resolv.conf");
                command("rm -f " + resolv + " && cp " + from + "/etc/resolv.conf " + resolv);
            };
            if (BoxNewLayout) {
                copyNetwork("");
            } else {
                // A box running an old-layout image keeps them in its flash file system.
                mb::WithFlashMounted(*this, [&] { copyNetwork("/tmp/jf"); });
            }
        }
        progress();
    }

    // New-layout images start the script through a link of their own.
    const bool startLink = (job.caller == SmartCopyCaller::NfiInstall && job.newLayout) ||
                           (job.caller == SmartCopyCaller::Restore && job.newLayout && IsDM7020);
    if (startLink) {
        const std::string link = ShellQuote(img + "/etc/rcS.d/SZZsmartcopy");
        command("rm -f " + link + " && ln -s /bin/SC_go " + link);
    }

    // The listed folders.
    const std::vector<mb::CopyFolder> folders =
        AdvancedCopy ? AdvancedCopy->Folders() : std::vector<mb::CopyFolder>();
    const std::vector<mb::FolderCopy> copies = mb::PlanFolderCopies(folders);
    if (!folders.empty()) {
        const std::string toCopy = img + mb::kToCopyFolder;
        command("mkdir " + ShellQuote(toCopy));
        for (const mb::FolderCopy& c : copies) {
            progress();
            std::string into = toCopy;
            if (!c.slot.empty()) {
                into += "/" + c.slot;
                command("mkdir " + ShellQuote(into));
            }
            command("cp -a " + ShellQuote(c.source) + " " + ShellQuote(into));
        }
    }

    mb::PutImageFile(*this, "SC_go", mb::SmartCopyScript(startLink, copies), bin + "/SC_go");
    command("chmod 755 " + ShellQuote(bin + "/SC_go"));
}

void TForm1::NetworkLogic(const std::string& imageFolder) {
    if (!IsDM7020 || !BoxNewLayout)
        return;
    std::vector<std::string> keys;
    try {
        flash::Command(*this, "cat /etc/network/interfaces > /tmp/ifaces");
        flash::Command(*this, "cat /etc/resolv.conf >> /tmp/ifaces");
        keys = mb::NetworkKeyLines(mb::ParseNetworkSettings(FetchBoxFile("/tmp/ifaces", "ifaces")));
    } catch (...) {
        conn::RethrowIfOperationEnds();
        // Unreadable settings: the new image keeps those its configuration copy holds.
    }
    const std::string out = ShellQuote(imageFolder + "/bin/SC_old");
    for (const std::string& key : keys)
        flash::Command(*this, "echo \"" + key + "\" >> " + out);
    flash::Command(*this, "rm -f /tmp/ifaces");
}
