// The image patches and the smart copy against the simulated box: an image folder laid out in
// the box's tree, the running image's settings beside it, and the results compared byte for
// byte. Hostile folder names must reach the box as names and run nothing, also when the new
// image runs its start-up script.
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>

#include "app/dialogs.h"
#include "app/paths.h"
#include "app/tform1.h"
#include "boxsim.h"
#include "flash/flash_run.h"
#include "forms/advancedcopy.h"
#include "multiboot/patches.h"
#include "multiboot/smart_copy.h"
#include "net/idftp.h"

namespace fs = std::filesystem;
using mb::SmartCopyCaller;

namespace {

// A path as the box sees it. Host() turns it into the place on the test machine where the
// simulated box keeps the file.
const char* const kImg = "/hdd/ztsel/img1";
// Ends with a line end, so the SC_old a test expects is this text with the network keys simply
// appended. The ip here differs from the one in kMultiLineInterfaces, which shows where an
// appended key came from.
const std::string kConfig = "i:/elitedvb/audio/volume=00000020\n"
                            "s:/elitedvb/network/hostname=box\n"
                            "u:/elitedvb/network/ip=0a000001\n";
const std::string kMultiLineInterfaces = "auto lo\niface lo inet loopback\n\nauto eth0\n"
                                         "iface eth0 inet static\n\taddress 192.168.1.24\n"
                                         "\tnetmask 255.255.255.0\n\tgateway 192.168.1.1\n";
const std::string kResolv = "nameserver 192.168.1.2\n";
const std::string kStaticKeys = "u:/elitedvb/network/ip=c0a80118\n"
                                "u:/elitedvb/network/gateway=c0a80101\n"
                                "u:/elitedvb/network/dns=c0a80102\n"
                                "u:/elitedvb/network/netmask=ffffff00\n"
                                "i:/elitedvb/network/usedhcp=00000000\n"
                                "i:/elitedvb/network/dosetup=00000001\n";
// Has one line for each rule of the start script patch: two flash lines (the jffs2 mount and
// showlogo), the eth0 line for NFS and the init line that the smart copy hook goes in front of.
const std::string kRcs = "#!/bin/sh\n"
                         "mount -t proc proc /proc\n"
                         "mount -t jffs2 /dev/mtdblock/1 /var\n"
                         "/bin/showlogo /boot/bootlogo.mvi\n"
                         "ifconfig eth0 up\n"
                         "/var/etc/init"; // no line end after the last line
// The last line of SC_go. As its test comes last, the script ends with status 1 when the merge
// program is not there.
const std::string kMergeLine = "[ -f /bin/SC_sss ] && /bin/SC_sss\n";
// Stand at the head of SC_go only when the new image has the new layout. The second line removes
// the link that started the script, so later starts do not come through it again.
const std::string kLinkLines = "[ -e /etc/enigma ] || cp -R /usr/share/enigma/default /etc/enigma\n"
                               "rm -f /etc/rcS.d/SZZsmartcopy\n";

// A resource that cannot be opened gives a text with its name, so the comparison with the box file
// fails and says which one, instead of comparing with empty text.
std::string Resource(const char* name) {
    QFile f(QStringLiteral(":/onbox/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        return "(no resource " + std::string(name) + ")";
    return f.readAll().toStdString();
}

// Describes the running image, not the new one. The new image's layout is passed to SmartCopy()
// separately, and tests combine the two in different ways.
struct Box {
    std::string model = "DM7000";
    bool newLayout = false; // the running image has usr/bin/enigma.sh
};

// Each test calls Start() to get a simulated box and a program connected to it, lets the patches
// or SmartCopy() work over that connection, and then reads the results from the host's file system
// through Get, List, Mode and Exists. Form1, AdvancedCopy and the dialog hook are global, so
// TearDown puts them back for the next test.
class SmartCopyBox : public ::testing::Test {
protected:
    // The box's files have to be in place before TempDirAndConnect(0), because the two asserts
    // after it expect the model and layout to be known by then.
    void Start(const Box& b = {}) {
        BoxSimOptions o;
        o.model = b.model;
        o.timeoutSec = 600;
        box = std::make_unique<BoxSim>(o);
        // The running image.
        Put("/var/tuxbox/config/enigma/config", kConfig);
        // These two and satellites.xml turn up again by name in the new image's /bin/SC_ folder.
        Put("/var/tuxbox/config/enigma/bouquets.tv", "bouquets\n");
        Put("/var/tuxbox/config/enigma/services", "services\n");
        Put("/var/etc/satellites.xml", "<satellites/>\n");
        Put("/etc/network/interfaces", kMultiLineInterfaces);
        Put("/etc/resolv.conf", kResolv);
        if (b.newLayout)
            Put("/usr/bin/enigma.sh", "#!/bin/sh\nexec enigma\n");
        // The new image, unpacked.
        MakeImage(kImg);

        ASSERT_TRUE(program.isValid());
        // QTemporaryDir gives its path without a slash at the end, so one is added. LoadZtasc
        // finds ztasc.ini in this folder.
        ProgramFolderOverride = program.path() + "/";
        DialogService::ResetTestHook();
        // Dialogs are recorded in DialogService::Shown, where the tests read them.
        DialogService::Headless = true;
        Form1 = new TForm1();
        // Each text is named after its index, so an expected dialog such as "t235\rt236\rt237\r"
        // tells exactly which entries were used.
        for (int i = 0; i < TForm1State::LocaleTextCount; ++i)
            Form1->LocaleTable[size_t(i)] = "t" + std::to_string(i);
        Form1->PcTempDir = program.path().toStdString() + "/zttmp";
        Form1->IP->setText(QString::fromStdString(box->Address()));
        Form1->Login->setText("root");
        Form1->Password->setText("quilvent");
        Form1->SilenceLimitMs = 10000;
        Form1->IdFTP1->ReadTimeout = 10000;
        AdvancedCopy = new TAdvancedCopy(Form1);
        AdvancedCopy->FormCreate();
        ASSERT_TRUE(Form1->TempDirAndConnect(0)) << Shown();
        ASSERT_EQ(Form1->IsDM7020, b.model == "DM7020");
        ASSERT_EQ(Form1->BoxNewLayout, b.newLayout);
    }
    // Also runs when Start() stopped before there was a Form1, hence the test. The connection is
    // closed and the form deleted while the box still exists; the box goes last.
    void TearDown() override {
        if (Form1) {
            Form1->TempDirAndConnect(1);
            delete Form1;
        }
        Form1 = nullptr;
        AdvancedCopy = nullptr;
        ProgramFolderOverride.clear();
        DialogService::ResetTestHook();
        box.reset();
    }

    // /bin is created empty, so a test can tell that smart copy wrote nothing by listing it.
    void MakeImage(const std::string& img) {
        Put(img + "/etc/fstab", "proc /proc proc defaults 0 0\n");
        Put(img + "/etc/init.d/rcS", kRcs);
        fs::create_directories(Host(img + "/etc/rcS.d"));
        fs::create_directories(Host(img + "/etc/network"));
        fs::create_directories(Host(img + "/bin"));
        fs::create_directories(Host(img + "/var/etc"));
    }
    std::string Host(const std::string& boxPath) const { return box->HostPath(boxPath); }
    // Writes straight to the host's file system and not over the connection, so it works whatever
    // state the session is in. A second call replaces the text.
    void Put(const std::string& boxPath, const std::string& text) {
        fs::create_directories(fs::path(Host(boxPath)).parent_path());
        BoxSim::WriteText(Host(boxPath), text);
    }
    std::string Get(const std::string& boxPath) const { return BoxSim::ReadText(Host(boxPath)); }
    // Looks at the link itself. A link to /bin/SC_go would otherwise be followed to the host's own
    // /bin and count as missing.
    bool Exists(const std::string& boxPath) const {
        std::error_code ec;
        return fs::exists(fs::symlink_status(Host(boxPath), ec));
    }
    // A file that is not there gives -1, which equals no mode. The mask drops the file type bits
    // and keeps the permissions with setuid, setgid and sticky.
    int Mode(const std::string& boxPath) const {
        struct stat st {};
        return ::stat(Host(boxPath).c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    }
    // The names in a box folder, sorted, one per line.
    std::string List(const std::string& boxPath) const {
        std::vector<std::string> names;
        // With the error code a missing folder gives an empty list instead of an exception, so ""
        // alone does not prove that the folder exists.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(Host(boxPath), ec))
            names.push_back(e.path().filename().string());
        // A directory is read in no fixed order.
        std::sort(names.begin(), names.end());
        std::string s;
        for (const auto& n : names)
            s += n + "\n";
        return s;
    }
    static std::string Shown() {
        std::string s;
        for (const auto& d : DialogService::Shown)
            s += d.text.toStdString() + "\n";
        return s;
    }
    // Goes through AddFolder directly, past the text field and ztasc.ini, which the hostile folder
    // test uses.
    void SetFolders(const std::vector<mb::CopyFolder>& folders) {
        AdvancedCopy->CheckListBox_adv->clear();
        for (const auto& f : folders)
            AdvancedCopy->AddFolder(f.path, f.checked);
    }
    // Runs the two steps in the order they depend on: SmartCopyReachable reads the running image's
    // settings, and SmartCopyBlock then writes into the new image. newLayout speaks of the new
    // image and may differ from the Box given to Start().
    void SmartCopy(SmartCopyCaller caller, bool newLayout = false,
                   const std::string& medium = "/hdd") {
        mb::SmartCopyJob job;
        job.imageFolder = kImg;
        job.medium = medium;
        job.caller = caller;
        job.newLayout = newLayout;
        ASSERT_TRUE(Form1->SmartCopyReachable()) << Shown();
        Form1->SmartCopyBlock(job);
    }
    // The merge program and its key list, as the resources hold them, with their modes.
    void ExpectMergeFiles() {
        EXPECT_EQ(Get(std::string(kImg) + "/bin/SC_sss"), Resource("SCGO"));
        EXPECT_EQ(Get(std::string(kImg) + "/bin/SC_data"), Resource("SCDATA"));
        EXPECT_EQ(Mode(std::string(kImg) + "/bin/SC_sss"), 0755);
        EXPECT_EQ(Mode(std::string(kImg) + "/bin/SC_go"), 0755);
        // A working file of the network step must not stay behind on the box.
        EXPECT_FALSE(Exists("/tmp/ifaces"));
    }

    std::unique_ptr<BoxSim> box;
    QTemporaryDir program;
};

// ---- Patches ----

TEST_F(SmartCopyBox, FstabGetsTheMediaEntries) {
    Start();
    const std::string fstab = "# /etc/fstab: static file system information.\n"
                              "proc /proc proc defaults 0 0\n\n"
                              "/dev/mtdblock/2 /var jffs2 defaults 0 0\n"
                              "tmpfs /tmp tmpfs defaults 0 0\n"
                              "/dev/ide/host0/bus0/target0/lun0/part1 /hdd auto defaults 0 0";
    // The table has no line end after its last line. The backup must keep it that way, while the
    // rewritten table ends each line.
    Put(std::string(kImg) + "/etc/fstab", fstab);
    Form1->FSTAB_Patch(kImg);
    // Both /dev/ lines and the empty line are gone, the other three keep their order, and the
    // media entries follow.
    std::string want = "# /etc/fstab: static file system information.\n"
                       "proc /proc proc defaults 0 0\ntmpfs /tmp tmpfs defaults 0 0\n";
    for (const char* m : mb::kMediaMounts)
        want += std::string(m) + "\n";
    EXPECT_EQ(Get(std::string(kImg) + "/etc/fstab"), want);
    EXPECT_EQ(Get(std::string(kImg) + "/etc/fstab.orig"), fstab);
    EXPECT_EQ(List("/tmp").find("fstab"), std::string::npos) << List("/tmp");
}

TEST_F(SmartCopyBox, FstabThatCannotBeFetchedLeavesTheImageAsItWas) {
    Start();
    fs::remove(Host(std::string(kImg) + "/etc/fstab"));
    const std::string before = List(std::string(kImg) + "/etc");
    EXPECT_THROW(Form1->FSTAB_Patch(kImg), EIdException);
    // The same listing as before means that neither an empty fstab nor an fstab.orig was created.
    EXPECT_EQ(List(std::string(kImg) + "/etc"), before);

    // A table that is there but cannot be replaced on the box stays in place as well.
    Put(std::string(kImg) + "/etc/fstab", "proc /proc proc defaults 0 0\n");
    box->SetFault(BoxSim::Fault::FtpDrop, true, "100"); // the fetch passes, the upload drops
    EXPECT_ANY_THROW(Form1->FSTAB_Patch(kImg));
    box->SetFault(BoxSim::Fault::FtpDrop, false);
    EXPECT_EQ(Get(std::string(kImg) + "/etc/fstab"), "proc /proc proc defaults 0 0\n");
    // No backup may be left either, or the image would look patched although its table is still
    // the old one.
    EXPECT_FALSE(Exists(std::string(kImg) + "/etc/fstab.orig"));
}

TEST_F(SmartCopyBox, HardDiskMountScriptAndItsLink) {
    Start();
    Form1->HDD_Patch_OE(kImg);
    const std::string script = std::string(kImg) + "/etc/init.d/ZT_mounthdd.sh";
    EXPECT_EQ(Get(script), std::string(mb::kMountHddLine) + "\n");
    EXPECT_EQ(Mode(script), 0755);
    const std::string link = Host(std::string(kImg) + "/etc/rcS.d/S35mounthdd.sh");
    ASSERT_TRUE(fs::is_symlink(link));
    // The target is relative, so the link works both while the image lies under /hdd/ztsel/img1
    // and when it has become the root.
    EXPECT_EQ(fs::read_symlink(link).string(), "../init.d/ZT_mounthdd.sh");
}

TEST_F(SmartCopyBox, StartScriptByMediumAndSmartCopy) {
    Start();
    const std::string rcs = std::string(kImg) + "/etc/init.d/rcS";
    const std::string head = "#!/bin/sh\nmount -t proc proc /proc\n"
                             ": Line removed by Zantrovelle\n: Line removed by Zantrovelle\n";
    // On the hard disk the ifconfig line stays, both flash lines are replaced and the hook goes in
    // before the init line.
    Form1->RCS_Patch(kImg, "/hdd");
    EXPECT_EQ(Get(rcs),
              head + "ifconfig eth0 up\n[ -f /bin/SC_go ] && /bin/SC_go\n/var/etc/init\n");
    EXPECT_EQ(Mode(rcs), 0755);

    // The first patch has changed the script, so the second case needs a fresh one.
    Put(rcs, kRcs);
    Form1->CB_smartCopy->setChecked(false);
    // Without the check mark there is no hook, and a medium under /mnt/nfs has the ifconfig line
    // replaced too.
    Form1->RCS_Patch(kImg, "/mnt/nfs");
    EXPECT_EQ(Get(rcs),
              head + ": Line removed by Zantrovelle (NFS installed image)\n/var/etc/init\n");

    fs::remove(Host(rcs));
    EXPECT_THROW(Form1->RCS_Patch(kImg, "/hdd"), EIdException);
    EXPECT_FALSE(Exists(rcs));
}

TEST_F(SmartCopyBox, PatchesQuoteTheImageFolder) {
    Start();
    // The quote in the name would end a plainly quoted argument, and the shell would then run the
    // touch. Its slashes also make it three nested folders, "a'$(touch ", "tmp" and "p)'". The
    // files found below show that the commands reached the right place.
    const std::string img = "/hdd/ztsel/a'$(touch /tmp/p)'";
    MakeImage(img);
    Form1->FSTAB_Patch(img);
    Form1->HDD_Patch_OE(img);
    Form1->RCS_Patch(img, "/hdd");
    EXPECT_TRUE(Exists(img + "/etc/fstab.orig"));
    EXPECT_EQ(Get(img + "/etc/init.d/ZT_mounthdd.sh"), std::string(mb::kMountHddLine) + "\n");
    EXPECT_NE(Get(img + "/etc/init.d/rcS").find("/bin/SC_go"), std::string::npos);
    EXPECT_FALSE(Exists("/tmp/p"));
}

// ---- Smart copy ----

TEST_F(SmartCopyBox, CramfsInstallCarriesSettingsFoldersAndNetwork) {
    Start({"DM7020", true});
    Put("/var/tuxbox/plugins/a.so", "a");
    Put("/usr/lib/plugins/b.so", "b");
    Put("/var/keys/k", "k");
    // Two checked folders share the name plugins, so the second goes to slot 2. /var/keys is
    // unchecked and must appear neither in to_c nor in SC_go.
    SetFolders({{"/var/tuxbox/plugins", true}, {"/var/keys", false}, {"/usr/lib/plugins/", true}});
    SmartCopy(SmartCopyCaller::CramfsInstall);

    // The keys are appended because a new layout DM7020 has its network settings in files, while
    // the new image is of the old layout.
    EXPECT_EQ(Get(std::string(kImg) + "/bin/SC_old"), kConfig + kStaticKeys);
    ExpectMergeFiles();
    EXPECT_EQ(List(std::string(kImg) + "/bin/SC_"),
              "bouquets.tv\nsatellites.xml\nservices\nto_c\n");
    EXPECT_EQ(Get(std::string(kImg) + "/bin/SC_/to_c/plugins/a.so"), "a");
    EXPECT_EQ(Get(std::string(kImg) + "/bin/SC_/to_c/2/plugins/b.so"), "b");
    EXPECT_EQ(List(std::string(kImg) + "/bin/SC_/to_c"), "2\nplugins\n");
    EXPECT_EQ(Get(std::string(kImg) + "/bin/SC_go"),
              "cp -a '/bin/SC_/to_c/plugins' '/var/tuxbox/'\n"
              "cp -a '/bin/SC_/to_c/2/plugins' '/usr/lib/'\n" +
                  kMergeLine);
    EXPECT_FALSE(Exists(std::string(kImg) + "/etc/rcS.d/SZZsmartcopy"));
}

TEST_F(SmartCopyBox, OldLayoutNfiImageReadsTheOneLineInterfacesForm) {
    Start({"DM7020", true});
    Put("/etc/network/interfaces", "auto eth0\niface eth0 inet static address 10.0.0.5 netmask "
                                   "255.0.0.0 gateway 10.0.0.254\n");
    Put("/etc/resolv.conf", "search lan\nnameserver 10.0.0.253\n");
    SmartCopy(SmartCopyCaller::NfiInstall, false);
    EXPECT_EQ(Get(std::string(kImg) + "/bin/SC_old"),
              kConfig +
                  "u:/elitedvb/network/ip=0a000005\nu:/elitedvb/network/gateway=0a0000fe\n"
                  "u:/elitedvb/network/dns=0a0000fd\nu:/elitedvb/network/netmask=ff000000\n"
                  "i:/elitedvb/network/usedhcp=00000000\ni:/elitedvb/network/dosetup=00000001\n");
    // No list: no to_c folder, and the script only starts the merge.
    EXPECT_EQ(List(std::string(kImg) + "/bin/SC_"), "bouquets.tv\nsatellites.xml\nservices\n");
    EXPECT_EQ(Get(std::string(kImg) + "/bin/SC_go"), kMergeLine);
}

TEST_F(SmartCopyBox, NetworkKeysOnlyFromANewLayoutDm7020) {
    Start(); // a DM7000: its network settings travel in the configuration itself
    SmartCopy(SmartCopyCaller::CramfsInstall);
    EXPECT_EQ(Get(std::string(kImg) + "/bin/SC_old"), kConfig);
    ExpectMergeFiles();
}

TEST_F(SmartCopyBox, RestoredStandardImageGetsItsStartLineAndDhcp) {
    Start({"DM7020", true});
    // The address after the dhcp line must not become a key: with DHCP only usedhcp and dosetup
    // are written.
    Put("/etc/network/interfaces", "auto eth0\niface eth0 inet dhcp\n\taddress 1.2.3.4\n");
    SetFolders({{"/var/keys", false}});
    // For a restore SmartCopyBlock changes rcS itself, without a call of RCS_Patch. The medium
    // brings in the NFS line.
    SmartCopy(SmartCopyCaller::Restore, false, "/mnt/nfs");
    EXPECT_EQ(Get(std::string(kImg) + "/bin/SC_old"), kConfig +
                                                          "i:/elitedvb/network/usedhcp=00000001\n"
                                                          "i:/elitedvb/network/dosetup=00000001\n");
    // The restore's own rcS rule: start line and the NFS line, the flash lines left alone.
    EXPECT_EQ(Get(std::string(kImg) + "/etc/init.d/rcS"),
              "#!/bin/sh\nmount -t proc proc /proc\nmount -t jffs2 /dev/mtdblock/1 /var\n"
              "/bin/showlogo /boot/bootlogo.mvi\n"
              ": Line removed by Zantrovelle (NFS installed image)\n"
              "[ -f /bin/SC_go ] && /bin/SC_go\n/var/etc/init\n");
    // Items but none checked: an empty to_c folder.
    EXPECT_EQ(List(std::string(kImg) + "/bin/SC_/to_c"), "");
    // Needed beside the empty listing, which a missing folder would give as well.
    EXPECT_TRUE(fs::is_directory(Host(std::string(kImg) + "/bin/SC_/to_c")));
    EXPECT_EQ(Get(std::string(kImg) + "/bin/SC_go"), kMergeLine);
}

TEST_F(SmartCopyBox, NewLayoutImagesStartThroughTheirLink) {
    Start({"DM7020", true});
    Put(std::string(kImg) + "/etc/init.d/rcS", kRcs);
    SmartCopy(SmartCopyCaller::NfiInstall, true);
    EXPECT_EQ(Get(std::string(kImg) + "/etc/network/interfaces"), kMultiLineInterfaces);
    EXPECT_EQ(Get(std::string(kImg) + "/etc/resolv.conf"), kResolv);
    EXPECT_EQ(Get(std::string(kImg) + "/bin/SC_old"), kConfig); // no keys: the files carry them
    EXPECT_EQ(Get(std::string(kImg) + "/bin/SC_go"), kLinkLines + kMergeLine);
    const std::string link = Host(std::string(kImg) + "/etc/rcS.d/SZZsmartcopy");
    // The link is read and not followed: its target /bin/SC_go is right only once the image is the
    // root.
    ASSERT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link).string(), "/bin/SC_go");
    EXPECT_EQ(Get(std::string(kImg) + "/etc/init.d/rcS"), kRcs); // left as it was
}

TEST_F(SmartCopyBox, NewLayoutImageFromAnOldLayoutBoxTakesTheFlashFiles) {
    Start({"DM7020", false});
    // What the flash file system holds; the box's own /etc has other files.
    ASSERT_EQ(box->Exec("mkdir -p /.media/jffs2/etc/network && echo 'iface eth0 inet dhcp' > "
                        "/.media/jffs2/etc/network/interfaces && echo 'nameserver 10.1.1.1' > "
                        "/.media/jffs2/etc/resolv.conf"),
              0);
    SmartCopy(SmartCopyCaller::NfiInstall, true);
    EXPECT_EQ(Get(std::string(kImg) + "/etc/network/interfaces"), "iface eth0 inet dhcp\n");
    EXPECT_EQ(Get(std::string(kImg) + "/etc/resolv.conf"), "nameserver 10.1.1.1\n");
    // grep finding no such mount ends with a status other than 0.
    EXPECT_NE(box->Exec("grep -q ' /tmp/jf ' /proc/mounts"), 0) << "the flash stayed mounted";
}

TEST_F(SmartCopyBox, UnreadableSettingsSwitchSmartCopyOff) {
    Start();
    fs::remove(Host("/var/tuxbox/config/enigma/config"));
    EXPECT_FALSE(Form1->SmartCopyReachable());
    ASSERT_EQ(DialogService::Shown.size(), 1u);
    // Entries 235 to 237 of the locale table, each followed by a carriage return.
    EXPECT_EQ(DialogService::Shown[0].text.toStdString(), "t235\rt236\rt237\r");
    EXPECT_EQ(DialogService::Shown[0].dlgType, int(mtWarning));
    EXPECT_EQ(DialogService::Shown[0].beep, 64u);
    EXPECT_FALSE(Form1->CB_smartCopy->isChecked());
    EXPECT_FALSE(Form1->SB_AdvSmartCopy->isEnabled());
    // The rest of the block and the start line of the patches stay out.
    mb::SmartCopyJob job;
    job.imageFolder = kImg;
    job.medium = "/hdd";
    Form1->SmartCopyBlock(job);
    Form1->RCS_Patch(kImg, "/hdd");
    EXPECT_EQ(List(std::string(kImg) + "/bin"), "");
    EXPECT_EQ(Get(std::string(kImg) + "/etc/init.d/rcS").find("SC_go"), std::string::npos);
}

// A box that stops answering while its settings are read ends the operation: the error goes
// on, and smart copy is neither switched off nor reported unreachable.
TEST_F(SmartCopyBox, ABoxThatStopsAnsweringIsNotTakenForUnreadableSettings) {
    Start();
    // Shortened so that the frozen box runs into the timeout sooner.
    Form1->IdFTP1->ReadTimeout = 1000;
    box->Freeze();
    EXPECT_THROW(Form1->SmartCopyReachable(), EIdTimeout);
    // The box must answer again before TearDown closes the connection.
    box->Thaw();
    EXPECT_TRUE(DialogService::Shown.empty()) << Shown();
    EXPECT_TRUE(Form1->CB_smartCopy->isChecked());
}

TEST_F(SmartCopyBox, HostileFoldersRunNothingAndComeBackAsNamed) {
    Start();
    // The names try a command separator, a command substitution and a single quote. The second
    // contains slashes, so its last part is "p)" and its parent "/$(touch /tmp/".
    const std::vector<std::string> hostile = {"/var/x;reboot", "/$(touch /tmp/p)", "/var/it's"};
    for (const auto& f : hostile)
        Put(f + "/f", f);
    // Typed: a ".." folder is refused; listed in ztasc.ini: left out.
    AdvancedCopy->TEadvCopy->setText("/var/../etc");
    AdvancedCopy->SB_advcopy_add->click();
    EXPECT_EQ(AdvancedCopy->CheckListBox_adv->count(), 0);
    // WriteZtasc does not filter, so the ".." folder does get into the file. LoadZtasc has to drop
    // it, leaving three of the four.
    BoxSim::WriteText(
        program.path().toStdString() + "/ztasc.ini",
        mb::WriteZtasc(
            {{hostile[0], true}, {"/var/../etc", true}, {hostile[1], true}, {hostile[2], true}}));
    AdvancedCopy->LoadZtasc();
    ASSERT_EQ(AdvancedCopy->CheckListBox_adv->count(), 3);

    SmartCopy(SmartCopyCaller::CramfsInstall);
    EXPECT_FALSE(Exists("/tmp/p"));
    EXPECT_EQ(box->StandInLog().find("reboot"), std::string::npos) << box->StandInLog();
    EXPECT_EQ(List(std::string(kImg) + "/bin/SC_/to_c"), "it's\np)\nx;reboot\n");
    // Lines follow the folder list, not the sorted listing above. The quote in "it's" is written
    // as '\'', which ends the quoted part, adds a bare quote and opens the next.
    EXPECT_EQ(Get(std::string(kImg) + "/bin/SC_go"), "cp -a '/bin/SC_/to_c/x;reboot' '/var/'\n"
                                                     "cp -a '/bin/SC_/to_c/p)' '/$(touch /tmp/'\n"
                                                     "cp -a '/bin/SC_/to_c/it'\\''s' '/var/'\n" +
                                                         kMergeLine);

    // The image's first start, as root: its shell runs SC_go (the merge itself left out). The
    // folders' parents are part of the new image.
    fs::create_directories(Host(std::string(kImg) + "/$(touch /tmp"));
    // Inside chroot only the image's own files can be run, so the shell has to be in there.
    fs::copy_file(Host("/bin/busybox"), Host(std::string(kImg) + "/bin/busybox"));
    fs::remove(Host(std::string(kImg) + "/bin/SC_sss"));
    std::string out;
    EXPECT_EQ(box->Exec(std::string("chroot ") + kImg + " /bin/busybox sh /bin/SC_go", &out), 1)
        << out; // the last line's test fails without the merge program
    // Each file holds its folder's name, so a copy that landed in the wrong folder shows as well.
    for (const auto& f : hostile)
        EXPECT_EQ(Get(std::string(kImg) + f + "/f"), f) << out;
    EXPECT_FALSE(Exists("/tmp/p"));
    EXPECT_FALSE(Exists(std::string(kImg) + "/tmp/p"));
    EXPECT_EQ(box->StandInLog().find("reboot"), std::string::npos);
}

} // namespace
