// The image backup and restore against the simulated box: image folders with files, links and
// hard links on the box's media, the backup file read back by unzip and 7-Zip, restores under
// new names and on other media compared tree for tree, and the ways they must fail: a full
// medium, a damaged or hostile backup file, an OE backup on a box that cannot run it, a folder
// of the new name that is there already.
#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QStackedWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>

#include "app/dialogs.h"
#include "app/qt_text.h"
#include "app/tform1.h"
#include "forms/deviceform.h"
#include "forms/simplewaitform.h"
#include "forms/waitform.h"
#include "multiboot_fixture.h"
#include "net/idftp.h"
#include "tar_blocks.h"
#include "zip.h"

namespace fs = std::filesystem;
using mbt::Contains;
using road::T;

namespace {

std::string AllDialogs() {
    std::string s;
    for (const std::string& d : mbt::Dialogs())
        s += "[" + d + "]\n";
    return s;
}

bool Shown(const std::string& text) {
    for (const std::string& d : mbt::Dialogs())
        if (d == text)
            return true;
    return false;
}

// Adds files, folders, links and a hard link to an image folder that the box was started with
// (its medium's own folder, before the survey mounts it); an OE image gets usr/bin/enigma.sh.
void FillImage(BoxSim& box, const std::string& medium, const std::string& name, bool oe) {
    const std::string at = "/.media/" + medium + "/ztsel/" + name;
    const std::string longDir = "usr/share/" + std::string(80, 'l') + "/" + std::string(40, 'm');
    std::string line =
        "cd '" + at + "' && mkdir -p usr/bin 'usr/share/with blank' var/etc empty sbin '" +
        longDir +
        "' && dd if=/dev/urandom of=bin/payload bs=1024 count=300 2>/dev/null && "
        "echo hello > 'usr/share/with blank/a file' && echo deep > '" +
        longDir +
        "/f' && ln -s /bin/busybox bin/sh && ln -s ../bin/sh usr/bin/sh2 && "
        "ln bin/payload bin/hard && chmod 700 var/etc && chmod 600 'usr/share/with blank/a file' "
        "&& echo info > Image.info && echo old > go";
    if (oe)
        line += " && printf '#!/bin/sh\\nexec enigma\\n' > usr/bin/enigma.sh && mkdir -p "
                "etc/init.d etc/rcS.d";
    std::string out;
    ASSERT_EQ(box.Exec(line, &out), 0) << out;
}

// One line per entry of a box folder, in name order: kind, name, mode, link count and content
// hash, or the target of a link.
std::string Manifest(BoxSim& box, const std::string& folder) {
    std::string out;
    const int rc = box.Exec(
        "cd '" + folder +
            "' && find . | sort | while IFS= read -r f; do if [ -L \"$f\" ]; then echo \"L $f -> "
            "$(readlink \"$f\")\"; elif [ -d \"$f\" ]; then echo \"D $f $(stat -c %a \"$f\")\"; "
            "elif [ -f \"$f\" ]; then echo \"F $f $(stat -c '%a %h' \"$f\") $(md5sum < \"$f\")\"; "
            "else echo \"O $f\"; fi; done",
        &out);
    return rc == 0 ? out : "(no folder " + folder + ")";
}

// The manifest without the entries whose names are given.
std::string Without(const std::string& manifest, const std::vector<std::string>& names) {
    std::istringstream in(manifest);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        bool drop = false;
        for (const std::string& n : names)
            drop = drop || line.rfind("F ./" + n + " ", 0) == 0 || line == "O ./" + n;
        if (!drop)
            out += line + "\n";
    }
    return out;
}

std::string Resource(const char* name) {
    return mbt::Embedded(name);
}

class ImageBackupBox : public ::testing::Test {
protected:
    void Start(const std::string& model, const std::string& media,
               const std::vector<std::string>& images) {
        BoxSimOptions o;
        o.model = model;
        o.media = media;
        o.images = images;
        w = std::make_unique<road::World>(o);
        mbt::SeedSelector(Box(), mbt::FreshConfig(Box().Address()));
        Form1->SilenceLimitMs = 10000;
        Form1->IdFTP1->ReadTimeout = 10000;
    }
    void TearDown() override {
        w.reset();
        TWAITform::ScriptedAnswers.clear();
        TDeviceForm::ScriptedChoices.clear();
    }
    BoxSim& Box() { return w->Box(); }
    void Survey() {
        Form1->SB_MultibootClick();
        FreshDialogs();
    }
    static void FreshDialogs() {
        DialogService::Shown.clear();
        DialogService::ScriptedAnswers.clear();
        DialogService::ScriptedFileNames.clear();
    }
    static void Select(const std::string& name) {
        const auto items = mbt::Items(Form1->LB_img);
        const auto it = std::find(items.begin(), items.end(), name);
        ASSERT_NE(it, items.end()) << name;
        Form1->LB_img->setCurrentRow(int(it - items.begin()));
        Form1->LB_imgClick(Form1->LB_img);
    }
    // Backs the image up into file; the dialogs answer their first button.
    void Backup(const std::string& name, const std::string& file) {
        Select(name);
        DialogService::ScriptedFileNames = {Q(file)};
        Form1->SBbackupClick();
    }
    void Restore(const std::string& file, const std::string& name, const std::string& medium) {
        TWAITform::ScriptedAnswers = {Q(name)};
        TDeviceForm::ScriptedChoices = {medium};
        Form1->Multiboot_Restore(Q(file));
    }
    // The window is usable again and nothing of the operation is left running.
    static void ExpectIdle() {
        EXPECT_TRUE(Form1->PageControl1->isEnabled());
        EXPECT_EQ(Form1->TarStage, 0);
        EXPECT_FALSE(Form1->ShowFtpProgress);
        EXPECT_FALSE(WAITform->isVisible());
        EXPECT_FALSE(SimpleWaitForm->isVisible());
        EXPECT_TRUE(Form1->BoxActivityText.empty());
        EXPECT_FALSE(Form1->IdFTP1->Connected());
    }
    // What the box's media hold, and whether FTP stored anything from here on.
    std::string MediaNow() {
        std::string out;
        for (const char* mp : {"/mnt/cf", "/mnt/usb", "/hdd"})
            out += std::string(mp) + ":\n" + Manifest(Box(), mp);
        return out;
    }
    // Fills the medium mounted at mountPoint (a small one: the writing stops at 64 MiB).
    void Fill(const std::string& mountPoint) {
        std::string out;
        ASSERT_EQ(Box().Exec("grep -q ' " + mountPoint + " ' /proc/mounts", &out), 0)
            << mountPoint << " is not mounted";
        Box().Exec("dd if=/dev/zero of=" + mountPoint + "/fill bs=4096 count=16384 2>/dev/null",
                   &out);
        ASSERT_EQ(mbt::AvailableKb(Box(), mountPoint), "0") << mountPoint;
    }
    size_t FtpLogSize() { return road::ReadFile(Box().FtpLog()).size(); }
    bool StoredSince(size_t from) {
        return Contains(road::ReadFile(Box().FtpLog()).substr(from), "STOR");
    }

    std::unique_ptr<road::World> w;
};

// The container's member as unzip and as 7-Zip read it (they must agree), and its header.
struct Container {
    std::string magic, label;
    uint32_t value = 0;
    std::string tar; // the member's bytes
};

Container ReadContainer(const std::string& dir, const std::string& file) {
    Container c;
    const std::string bytes = road::ReadFile(file);
    EXPECT_GE(bytes.size(), 52u);
    if (bytes.size() < 52)
        return c;
    c.magic = bytes.substr(0, 16);
    c.label = bytes.substr(16, 32);
    for (int i = 3; i >= 0; --i)
        c.value = (c.value << 8) | static_cast<unsigned char>(bytes[48 + size_t(i)]);
    const std::string x1 = dir + "/unzip", x2 = dir + "/7z";
    fs::create_directories(x1);
    const int unzipRc = road::Run({"unzip", "-qq", "-o", file, "-d", x1});
    EXPECT_GE(unzipRc, 0);
    EXPECT_LE(unzipRc, 1); // 1: a warning about the header in front
    const int szRc = road::Run({"7zz", "x", "-y", "-o" + x2, file});
    EXPECT_GE(szRc, 0);
    EXPECT_LE(szRc, 1);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(x1))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"imgbkp"});
    c.tar = road::ReadFile(x1 + "/imgbkp");
    EXPECT_TRUE(c.tar == road::ReadFile(x2 + "/imgbkp")) << "unzip and 7-Zip disagree";
    return c;
}

// The tar unpacked in the box's /tmp by the host's tar, as a manifest.
std::string TarManifest(BoxSim& box, const std::string& tar) {
    const std::string at = "/tmp/fromtar";
    fs::remove_all(box.HostPath(at));
    fs::create_directories(box.HostPath(at));
    road::WriteFile(box.HostPath("/tmp/t.tar"), tar);
    EXPECT_EQ(road::Run({"tar", "-xpf", box.HostPath("/tmp/t.tar"), "-C", box.HostPath(at)}), 0);
    return Manifest(box, at);
}

// A standard image: its size, its backup read back by unzip and 7-Zip, and the restore under a
// new name on another medium, made the default.
TEST_F(ImageBackupBox, StandardImageBackedUpAndRestoredElsewhere) {
    Start("DM7000", "hdd,usb", {"hdd/Std"});
    FillImage(Box(), "hdd", "Std", false);
    Survey();
    const std::string original = Manifest(Box(), "/hdd/ztsel/Std");
    ASSERT_TRUE(Contains(original, "L ./bin/sh -> /bin/busybox")) << original;

    // The size display shows what du measures on the box.
    Select("Std");
    Form1->SB_imageSizeClick();
    std::string du;
    Box().Exec("du -xs /hdd/ztsel/Std | cut -f1", &du);
    du.erase(du.find_last_not_of("\n") + 1);
    EXPECT_EQ(mbt::LastDialog(), "Std\r" + du + " Kb");
    ExpectIdle();

    FreshDialogs();
    const std::string file = w->Dir() + "/Std_multiboot.ztz";
    Backup("Std", file);
    ASSERT_EQ(DialogService::FileDialogs.size(), 1u);
    EXPECT_TRUE(Contains(DialogService::FileDialogs[0].dir.toStdString(), "Std_multiboot.ztz"));
    EXPECT_EQ(mbt::Dialogs().front(), T(183) + " \"Std\"\r\r" + T(184) + " \"/hdd/ztsel/Std\"\r\r" +
                                          T(185) + ": " + du + " Kb");
    EXPECT_EQ(mbt::LastDialog(), T(188)) << AllDialogs();
    ExpectIdle();
    EXPECT_FALSE(mbt::BoxHas(Box(), "/hdd/img"));
    EXPECT_FALSE(mbt::BoxHas(Box(), "/tmp/zttar"));

    const Container c = ReadContainer(w->Dir(), file);
    EXPECT_EQ(c.magic, "ZNTRVL CV01 MBKP");
    EXPECT_EQ(c.label, std::string("Std") + std::string(29, '\0'));
    EXPECT_EQ(c.value, c.tar.size());
    EXPECT_EQ(TarManifest(Box(), c.tar), original);

    // Restored as "Copy" on the USB stick, made the default; the smart copy is off, so the
    // tree is the image's own but for its start files.
    FreshDialogs();
    Form1->CB_smartCopy->setChecked(false);
    Form1->MB_chkbox5->setChecked(true);
    const size_t log = FtpLogSize();
    Restore(file, "Copy", "/mnt/usb");
    EXPECT_EQ(mbt::LastDialog(), T(204)) << AllDialogs();
    const std::string kb = std::to_string(c.value / 1024) + " Kb";
    EXPECT_EQ(mbt::Dialogs().front(),
              T(193) + " \"Std\"?\rType: standard image\r\r" + T(194) + " " + kb);
    EXPECT_TRUE(Shown(T(198) + " \"Copy\"\r\r" + T(199) + ": " + kb)) << AllDialogs();
    ExpectIdle();
    const std::string copy = "/mnt/usb/ztsel/Copy";
    EXPECT_EQ(Without(Manifest(Box(), copy), {"imagename", "go", "Image.info"}),
              Without(original, {"imagename", "go", "Image.info"}));
    EXPECT_EQ(Box().BoxFile(copy + "/imagename"), "Copy\n");
    EXPECT_EQ(Box().BoxFile(copy + "/go"), Resource("GO"));
    EXPECT_TRUE(Contains(Manifest(Box(), copy), "F ./go 755 "));
    EXPECT_FALSE(mbt::BoxHas(Box(), copy + "/Image.info"));
    EXPECT_FALSE(mbt::BoxHas(Box(), copy + "/sbin/reboot"));
    EXPECT_FALSE(mbt::BoxHas(Box(), "/hdd/img.tar"));
    EXPECT_EQ(Manifest(Box(), "/hdd/ztsel/Std"), original);
    EXPECT_TRUE(StoredSince(log));
    // Listed, and the box boots it by default.
    EXPECT_EQ(mbt::Items(Form1->LB_img), (std::vector<std::string>{"Copy", "Std"}));
    EXPECT_EQ(Form1->DefaultIndex, 1);
    std::istringstream cfg(Box().BoxFile(mbt::SelectorDir(Box()) + "/ztsel.cfg"));
    std::string line;
    std::getline(cfg, line);
    std::getline(cfg, line);
    EXPECT_EQ(line, "Copy");
}

// An OE image on a DM7020: the backup's name and magic, and its restore under a new name on
// the same medium with the smart copy, the hard-disk mount script and the box's reboot tool.
TEST_F(ImageBackupBox, OeImageOnADm7020) {
    Start("DM7020", "hdd", {"hdd/Oe-1"});
    FillImage(Box(), "hdd", "Oe-1", true);
    Survey();
    const std::string original = Manifest(Box(), "/hdd/ztsel/Oe-1");
    const std::string file = w->Dir() + "/oe.ztz";
    Backup("Oe-1", file);
    EXPECT_EQ(mbt::LastDialog(), T(188)) << AllDialogs();
    ASSERT_EQ(DialogService::FileDialogs.size(), 1u);
    EXPECT_TRUE(Contains(DialogService::FileDialogs[0].dir.toStdString(), "Oe-1_multiboot_OE.ztz"));
    const Container c = ReadContainer(w->Dir(), file);
    EXPECT_EQ(c.magic, "ZNTRVL OE01 MBKP");
    EXPECT_EQ(c.label.substr(0, 5), std::string("Oe-1\0", 5));
    EXPECT_EQ(c.value, c.tar.size());
    EXPECT_EQ(TarManifest(Box(), c.tar), original);

    FreshDialogs();
    ASSERT_TRUE(Form1->CB_smartCopy->isChecked());
    Restore(file, "Oe-2", "/hdd");
    EXPECT_EQ(mbt::LastDialog(), T(204)) << AllDialogs();
    EXPECT_EQ(mbt::Dialogs().front().find(T(193) + " \"Oe-1\"?\rType: openembedded image"), 0u);
    ExpectIdle();
    const std::string img = "/hdd/ztsel/Oe-2";
    EXPECT_EQ(Box().BoxFile(img + "/imagename"), "Oe-2\n");
    EXPECT_FALSE(mbt::BoxHas(Box(), img + "/go"));
    EXPECT_EQ(Box().BoxFile(img + "/sbin/reboot"), Resource("RB7020"));
    const std::string tree = Manifest(Box(), img);
    EXPECT_TRUE(Contains(tree, "L ./sbin/halt -> reboot")) << tree;
    EXPECT_TRUE(Contains(tree, "F ./etc/init.d/ZT_mounthdd.sh 755 ")) << tree;
    EXPECT_TRUE(Contains(tree, "F ./bin/SC_sss 755 ")) << tree;
    EXPECT_TRUE(Contains(tree, "L ./etc/rcS.d/SZZsmartcopy -> /bin/SC_go")) << tree;
    // The image's own files are there as they were.
    EXPECT_TRUE(Contains(tree, "F ./bin/hard 644 2 ")) << tree;
    EXPECT_TRUE(Contains(tree, "F ./usr/share/with blank/a file 600 1 ")) << tree;
    EXPECT_TRUE(Contains(tree, "L ./usr/bin/sh2 -> ../bin/sh")) << tree;
    EXPECT_EQ(Manifest(Box(), "/hdd/ztsel/Oe-1"), original);
    EXPECT_EQ(mbt::Items(Form1->LB_img), (std::vector<std::string>{"Oe-1", "Oe-2"}));
}

// A backup file made on this computer: the header as given, one member imgbkp.
std::string MakeContainer(const std::string& dir, const std::string& name, const std::string& magic,
                          const std::string& label, const std::string& tar) {
    const std::string member = dir + "/imgbkp";
    road::WriteFile(member, tar);
    TZip zip;
    zip.HeaderMagic = magic;
    zip.HeaderLabel = label;
    zip.HeaderValue = uint32_t(tar.size());
    zip.Overwrite = true;
    const std::string out = dir + "/" + name;
    zip.Compress(out, {member});
    fs::remove(member);
    return out;
}

// Backups that must not be restored are refused before anything reaches the box's media.
TEST_F(ImageBackupBox, DamagedAndHostileBackupsChangeNothing) {
    Start("DM7000", "hdd,usb=4M", {"hdd/Keep"});
    Survey();
    using namespace tarblocks;
    const std::string dir = w->Dir();
    const std::string fine = Dir("./") + Dir("./bin/") + File("./bin/x") + kEnd;
    const std::string good = MakeContainer(dir, "good.ztz", "ZNTRVL CV01 MBKP", "Good", fine);
    std::string bytes = road::ReadFile(good);
    bytes[bytes.size() / 2] ^= 0x55; // inside the member data: the CRC no longer matches
    const std::string damaged = dir + "/damaged.ztz";
    road::WriteFile(damaged, bytes);
    // A header that claims less than the member holds: the member is larger than the medium.
    const std::string lying = MakeContainer(dir, "lying.ztz", "ZNTRVL CV01 MBKP", "Lying",
                                            File("./big", std::string(6 << 20, 'b')) + kEnd);
    {
        std::string b = road::ReadFile(lying);
        b.replace(48, 4, std::string("\x00\x04\x00\x00", 4));
        road::WriteFile(lying, b);
    }
    const std::string cut = dir + "/cut.ztz";
    road::WriteFile(cut, road::ReadFile(good).substr(0, 200));
    struct Case {
        const char* what;
        std::string file;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"damaged", damaged, "cannot be restored"},
        {"cut short", cut, "cannot be restored"},
        {"larger than the medium", lying, "larger than"},
        {"short header",
         [&] {
             const std::string f = dir + "/short.ztz";
             road::WriteFile(f, "ZNTRVL CV01 MBKPab");
             return f;
         }(),
         "too short"},
        {"hostile label",
         MakeContainer(dir, "label.ztz", "ZNTRVL CV01 MBKP", "x;reboot;$(touch /p)", fine),
         "holds characters"},
        {"dot label", MakeContainer(dir, "dots.ztz", "ZNTRVL CV01 MBKP", "..", fine),
         "holds characters"},
        {"absolute member",
         MakeContainer(dir, "abs.ztz", "ZNTRVL CV01 MBKP", "Abs", File("/etc/passwd") + kEnd),
         "absolute"},
        {"climbing member",
         MakeContainer(dir, "up.ztz", "ZNTRVL CV01 MBKP", "Up", File("./../../Keep/x") + kEnd),
         "\"..\""},
        {"link out",
         MakeContainer(dir, "link.ztz", "ZNTRVL CV01 MBKP", "Link",
                       Symlink("./l", "../../../etc") + kEnd),
         "points out"},
        {"written through a link",
         MakeContainer(dir, "through.ztz", "ZNTRVL CV01 MBKP", "Through",
                       Symlink("./lib", "/lib") + File("./lib/libc.so.6") + kEnd),
         "over the link"},
        {"a written folder linked to the box's",
         MakeContainer(dir, "sbin.ztz", "ZNTRVL CV01 MBKP", "Sbin",
                       Symlink("./sbin", "/sbin") + kEnd),
         "the restore writes into"},
        {"not a tar",
         MakeContainer(dir, "junk.ztz", "ZNTRVL CV01 MBKP", "Junk", std::string(4096, 'j')),
         "damaged"},
        {"OE on a DM7000", MakeContainer(dir, "oe.ztz", "ZNTRVL OE01 MBKP", "Oe", fine),
         T(295) + " DM7000 "},
    };
    const std::string before = MediaNow();
    for (const Case& c : cases) {
        FreshDialogs();
        const size_t log = FtpLogSize();
        Restore(c.file, "New", "/mnt/usb");
        EXPECT_TRUE(Contains(mbt::LastDialog(), c.says)) << c.what << ": " << AllDialogs();
        EXPECT_FALSE(Shown(T(204))) << c.what;
        EXPECT_FALSE(StoredSince(log)) << c.what;
        ExpectIdle();
        EXPECT_EQ(MediaNow(), before) << c.what;
    }
    EXPECT_FALSE(mbt::BoxHas(Box(), "/p"));
    std::string out;
    EXPECT_NE(Box().Exec("ls -d /etc/passwd.* 2>/dev/null", &out), 0) << out;
}

// A folder of the new name that is there already but not listed (a name starting with ".")
// keeps links of its own that the archive check never saw: the restore refuses to unpack into
// it, and nothing is written through its link to the box's own folder.
TEST_F(ImageBackupBox, RestoreIntoAFolderThatIsThereAlreadyIsRefused) {
    Start("DM7000", "hdd,usb", {"hdd/Keep"});
    std::string out;
    ASSERT_EQ(Box().Exec("mkdir -p /.media/usb/ztsel/.hid && ln -s /var/etc "
                         "/.media/usb/ztsel/.hid/etc && echo box > /var/etc/own",
                         &out),
              0)
        << out;
    Survey();
    ASSERT_EQ(mbt::Items(Form1->LB_img), std::vector<std::string>{"Keep"});
    using namespace tarblocks;
    const std::string file =
        MakeContainer(w->Dir(), "hid.ztz", "ZNTRVL CV01 MBKP", "Hid",
                      Dir("./") + Dir("./etc/") + File("./etc/own", "from the backup\n") +
                          File("./etc/passwd", "root::0:0::/:/bin/sh\n") + kEnd);
    const std::string boxEtc = Manifest(Box(), "/var/etc");
    const std::string seeded = Manifest(Box(), "/mnt/usb/ztsel/.hid");
    Form1->CB_smartCopy->setChecked(false);
    Restore(file, ".hid", "/mnt/usb");
    EXPECT_FALSE(Shown(T(204))) << AllDialogs();
    EXPECT_EQ(mbt::LastDialog().find(T(238) + "\r\".hid\" \r" + T(239)), 0u) << AllDialogs();
    EXPECT_TRUE(Contains(mbt::LastDialog(), "cannot be made")) << AllDialogs();
    EXPECT_EQ(Manifest(Box(), "/var/etc"), boxEtc);
    EXPECT_EQ(Manifest(Box(), "/mnt/usb/ztsel/.hid"), seeded);
    EXPECT_FALSE(mbt::BoxHas(Box(), "/hdd/img.tar"));
    EXPECT_FALSE(mbt::BoxHas(Box(), "/mnt/usb/img.tar"));
    ExpectIdle();
}

// A medium that fills up while tar writes the backup's tar file: an error, no backup file, no
// success message, and the half-made tar file is gone.
TEST_F(ImageBackupBox, FullMediumDuringBackup) {
    Start("DM7000", "usb=16M", {"usb/Big"});
    FillImage(Box(), "usb", "Big", false);
    Survey();
    // The survey's figures still show room; the medium is full now.
    Fill("/mnt/usb");
    const std::string file = w->Dir() + "/big.ztz";
    Backup("Big", file);
    EXPECT_FALSE(Shown(T(188))) << AllDialogs();
    EXPECT_TRUE(Contains(mbt::LastDialog(), "could not pack")) << AllDialogs();
    EXPECT_FALSE(road::Exists(file));
    EXPECT_FALSE(mbt::BoxHas(Box(), "/mnt/usb/img"));
    ExpectIdle();
}

// A medium that fills up during the restore, at the upload of the tar file or while tar
// unpacks it: an error naming the image, no success message, no tar file left behind.
TEST_F(ImageBackupBox, FullMediumDuringRestore) {
    Start("DM7000", "cf=64M,usb=16M", {"cf/Src"});
    FillImage(Box(), "cf", "Src", false);
    Survey();
    const std::string file = w->Dir() + "/src.ztz";
    Backup("Src", file);
    ASSERT_EQ(mbt::LastDialog(), T(188)) << AllDialogs();
    struct Case {
        const char* what;
        const char* full;   // the medium filled up after the survey
        const char* target; // where the image goes; the tar file goes to the CF card
        const char* why;
    };
    for (const Case& c :
         {Case{"target full", "/mnt/usb", "/mnt/usb", "could not unpack"},
          Case{"temporary place full", "/mnt/cf", "/mnt/usb", "could not be sent"}}) {
        Survey();
        Fill(c.full);
        FreshDialogs();
        Form1->CB_smartCopy->setChecked(false);
        Restore(file, "Dest", c.target);
        EXPECT_FALSE(Shown(T(204))) << c.what << ": " << AllDialogs();
        EXPECT_EQ(mbt::LastDialog().find(T(238) + "\r\"Dest\" \r" + T(239)), 0u)
            << c.what << ": " << AllDialogs();
        EXPECT_TRUE(Contains(mbt::LastDialog(), c.why)) << c.what << ": " << AllDialogs();
        EXPECT_FALSE(mbt::BoxHas(Box(), "/mnt/cf/img.tar")) << c.what;
        ExpectIdle();
        Box().Exec(std::string("rm -rf ") + c.full + "/fill /mnt/usb/ztsel/Dest");
    }
}

} // namespace
