// Installing image files against the simulated box, driven through the multiboot page's drop
// handler and the dialog service: cramfs images (with and without their squashfs part, made
// with mkfs.cramfs and mksquashfs) and NFI images (made of JFFS2 partitions) are unpacked by
// the real scripts and PowerPC tools under qemu in the box; the image folders are compared with
// the images' files. Also the copy report's answers, the refusals, smart copy, hostile names
// and a box that goes away in the middle.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/dialogs.h"
#include "app/paths.h"
#include "app/tform1.h"
#include "flash/embedded.h"
#include "forms/advancedcopy.h"
#include "forms/deviceform.h"
#include "forms/memowindform.h"
#include "forms/waitform.h"
#include "multiboot/install_rules.h"
#include "multiboot_fixture.h"
#include "net/idftp.h"

namespace fs = std::filesystem;
using mbt::Contains;
using mbt::Dialogs;
using mbt::Items;
using road::T;

namespace {

using Strings = std::vector<std::string>;

// ---- Image files ----

const std::string kRcs = "#!/bin/sh\n"
                         "mount -t proc proc /proc\n"
                         "mount -t jffs2 /dev/mtdblock/1 /var\n"
                         "/bin/showlogo /boot/bootlogo.mvi\n"
                         "ifconfig eth0 192.168.1.3 up\n"
                         "/var/etc/init\n";
const std::string kRcsPatched = "#!/bin/sh\n"
                                "mount -t proc proc /proc\n"
                                ": Line removed by Zantrovelle\n"
                                ": Line removed by Zantrovelle\n"
                                "ifconfig eth0 192.168.1.3 up\n"
                                "/var/etc/init\n";
const std::string kRcsHooked = "#!/bin/sh\n"
                               "mount -t proc proc /proc\n"
                               ": Line removed by Zantrovelle\n"
                               ": Line removed by Zantrovelle\n"
                               "ifconfig eth0 192.168.1.3 up\n"
                               "[ -f /bin/SC_go ] && /bin/SC_go\n"
                               "/var/etc/init\n";

void Write(const fs::path& p, const std::string& bytes, fs::perms mode = fs::perms(0644)) {
    fs::create_directories(p.parent_path());
    road::WriteFile(p.string(), bytes);
    fs::permissions(p, mode);
}

std::string Pattern(size_t n, unsigned seed) {
    std::string s(n, '\0');
    unsigned x = seed * 2654435761u + 1;
    for (auto& c : s) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 16);
    }
    return s;
}

// The cramfs part of a DM7000 image: its start-up script, var_init, the kernel folder whose
// os folder the unpack drops.
void CramfsTree(const fs::path& t) {
    Write(t / "etc/init.d/rcS", kRcs, fs::perms(0755));
    Write(t / "etc/fstab", "proc /proc proc defaults 0 0\n");
    Write(t / "bin/shared", "from cramfs\n");
    Write(t / "bin/tool", Pattern(30000, 1), fs::perms(0755));
    Write(t / "var_init/tuxbox/config/enigma/config", "i:/elitedvb/audio/volume=00000020\n");
    Write(t / "var/placeholder", "replaced by var_init\n");
    Write(t / "root/platform/kernel/os/module", "kernel module\n");
    Write(t / "root/platform/kernel/other", "kept\n");
    fs::create_symlink("tool", t / "bin/alias");
}

// The squashfs part: most of the files; zeros (a file that begins with zero bytes) is what
// the verifying copy reports.
void SquashfsTree(const fs::path& t, bool withZeros) {
    Write(t / "usr/bin/enigma", Pattern(120000, 2), fs::perms(0755));
    Write(t / "usr/lib/libx.so", Pattern(40000, 3));
    Write(t / "bin/shared", "from squashfs\n");
    fs::create_directories(t / "usr/empty");
    if (withZeros)
        Write(t / "usr/share/zeros", std::string(20000, '\0'));
}

// The image folder a good unpack makes of the trees: the cramfs files over the squashfs ones,
// var_init as var, no kernel os folder, a copy of rcS.
void ExpectedTree(const fs::path& out, const fs::path& cramfs, const fs::path* squashfs) {
    fs::remove_all(out);
    const auto copy = fs::copy_options::recursive | fs::copy_options::copy_symlinks |
                      fs::copy_options::overwrite_existing;
    fs::create_directories(out);
    if (squashfs)
        fs::copy(*squashfs, out, copy);
    fs::copy(cramfs, out, copy);
    fs::remove_all(out / "var");
    fs::rename(out / "var_init", out / "var");
    fs::copy_file(out / "etc/init.d/rcS", out / "etc/init.d/rcS_original");
    fs::remove_all(out / "root/platform/kernel/os");
}

// One line per entry of a tree: path, kind, mode and content checksum; the same script runs on
// the host and in the box, so both listings compare as text.
const char* const kManifest =
    "find . | LC_ALL=C sort | while IFS= read -r f; do "
    "if [ -L \"$f\" ]; then echo \"$f -> $(readlink \"$f\")\"; "
    "elif [ -d \"$f\" ]; then echo \"$f/ $(ls -ld \"$f\" | cut -c1-10)\"; "
    "else echo \"$f $(ls -ld \"$f\" | cut -c1-10) $(md5sum < \"$f\" | cut -c1-32)\"; fi; done";

std::string HostManifest(const fs::path& dir) {
    const std::string cmd = "cd '" + dir.string() + "' && " + kManifest;
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    if (p)
        pclose(p);
    return out;
}

// The listing without the lines of the named entries (and what lies under them).
std::string Without(const std::string& manifest, const Strings& entries) {
    std::string out;
    size_t at = 0;
    while (at < manifest.size()) {
        size_t end = manifest.find('\n', at);
        end = end == std::string::npos ? manifest.size() : end + 1;
        const std::string line = manifest.substr(at, end - at);
        bool keep = true;
        for (const std::string& e : entries)
            if (line.rfind("./" + e + " ", 0) == 0 || line.rfind("./" + e + "/", 0) == 0)
                keep = false;
        if (keep)
            out += line;
        at = end;
    }
    return out;
}

// A DM7000 image file: the cramfs part alone, or padded to 1,179,648 bytes and followed by
// the squashfs part.
std::string MakeImage(const fs::path& dir, const std::string& name, const fs::path& cramfs,
                      const fs::path* squashfs) {
    // The tools make plain names; the image then takes its own, which may hold anything.
    const fs::path cr = dir / "made.cramfs";
    EXPECT_EQ(road::Run({ZT_MKFS_CRAMFS, "-N", "big", cramfs.string(), cr.string()}), 0);
    const fs::path out = dir / name;
    fs::create_directories(out.parent_path());
    if (!squashfs) {
        fs::rename(cr, out);
        return out.string();
    }
    EXPECT_LE(fs::file_size(cr), 1179648u);
    fs::resize_file(cr, 1179648);
    const fs::path sq = dir / "made.squashfs";
    EXPECT_EQ(road::Run({ZT_MKSQUASHFS, squashfs->string(), sq.string(), "-noappend", "-no-xattrs",
                         "-quiet"}),
              0);
    road::WriteFile(out.string(), road::ReadFile(cr.string()) + road::ReadFile(sq.string()));
    fs::remove(cr);
    fs::remove(sq);
    return out.string();
}

std::string Be32(uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// A DM7020 NFI image: a chain of an unused block, a second-stage loader and the boot and root
// partitions as big-endian JFFS2 images in 528-byte NAND pages.
std::string MakeNfi(const fs::path& dir, const std::string& name, const fs::path& root,
                    const fs::path& boot) {
    const auto jffs2 = [&](const fs::path& tree, const std::string& out) {
        EXPECT_EQ(road::Run({ZT_MKFS_JFFS2, "-b", "-n", "-e", "16KiB", "-x", "rtime", "-d",
                             tree.string(), "-o", (dir / out).string()}),
                  0);
        std::string data = road::ReadFile((dir / out).string());
        fs::remove(dir / out);
        data.append((512 - data.size() % 512) % 512, '\xff');
        std::string pages;
        for (size_t i = 0; i < data.size(); i += 512)
            pages += data.substr(i, 512) + std::string(16, '\xff');
        return pages;
    };
    std::string body;
    for (const std::string& block : {std::string(64, '\0'), Pattern(262144, 7),
                                     jffs2(boot, "boot.jffs2"), jffs2(root, "root.jffs2")})
        body += Be32(uint32_t(block.size())) + block;
    const fs::path out = dir / name;
    road::WriteFile(out.string(), Be32(uint32_t(body.size())) + body);
    return out.string();
}

// ---- The window and the box ----

// The step icon shows picture index (0 busy, 1 done, 2 failed).
bool ShowsIcon(QLabel* icon, int index) {
    QLabel probe;
    probe.setPalette(icon->palette());
    Form1->setImageBitmap(&probe, index);
    return icon->pixmap().toImage() == probe.pixmap().toImage();
}

struct BoxSetup {
    std::string model = "DM7000";
    std::string media = "usb,hdd";
    Strings images;
    bool smartCopy = false;
    bool runningNewLayout = false; // the running image has usr/bin/enigma.sh
    Strings ztasc;                 // lines of ztasc.ini after its two first lines
};

class Install : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"DF", "ZTSEL", "UN", "UN2", "UNC", "LOSETUP", "ZTCP", "NFIUN",
                                 "NFISPLIT", "BLKMTD", "GO", "RB7020", "SCGO", "SCDATA"})
            ASSERT_TRUE(HasEmbeddedFile(name))
                << name << ": the simulation builds are not embedded";
    }
    void TearDown() override {
        TMemoWindForm::ScriptedResults.clear();
        TDeviceForm::ScriptedChoices.clear();
        TWAITform::ScriptedAnswers.clear();
        AdvancedCopy = nullptr; // owned by the window
        world.reset();
        ProgramFolderOverride.clear();
    }

    // The window on a surveyed box with an installed selector.
    void Start(const BoxSetup& s) {
        BoxSimOptions o;
        o.model = s.model;
        o.media = s.media;
        o.images = s.images;
        world = std::make_unique<road::World>(o);
        BoxSim& b = Box();
        if (s.runningNewLayout)
            Put("/usr/bin/enigma.sh", "#!/bin/sh\nexec enigma\n");
        if (!s.ztasc.empty()) {
            std::string text = "Zantrovelle Advanced SmartCopy init file\r\nversion=1.0\r\n";
            for (const std::string& l : s.ztasc)
                text += l + "\r\n";
            road::WriteFile(world->Dir() + "/ztasc.ini", text);
        }
        AdvancedCopy = new TAdvancedCopy(Form1);
        AdvancedCopy->FormCreate();
        Form1->SilenceLimitMs = 2000;
        Form1->IdFTP1->ReadTimeout = 2000;
        Form1->CB_smartCopy->setChecked(s.smartCopy);
        mbt::SeedSelector(b, mbt::FreshConfig(b.Address()));
        Form1->SB_MultibootClick();
        ASSERT_TRUE(Dialogs().empty()) << mbt::LastDialog();
        DialogService::Shown.clear();
    }

    BoxSim& Box() { return world->Box(); }
    fs::path Dir() const { return world->Dir(); }
    void Put(const std::string& boxPath, const std::string& text) {
        fs::create_directories(fs::path(Box().HostPath(boxPath)).parent_path());
        BoxSim::WriteText(Box().HostPath(boxPath), text);
    }
    std::string BoxManifest(const std::string& folder) {
        std::string out;
        EXPECT_EQ(Box().Exec("cd '" + folder + "' && " + kManifest, &out), 0) << out;
        return out;
    }
    bool BoxHas(const std::string& path) { return mbt::BoxHas(Box(), path); }
    std::string StandIns() { return BoxSim::ReadText(Box().StandInLog()); }
    std::string Cfg() { return Box().BoxFile(mbt::SelectorDir(Box()) + "/ztsel.cfg"); }

    // Drops the file with the answers the user gives: the medium ("cancel": the chooser is
    // cancelled), the names typed in turn.
    void Drop(const std::string& file, const std::string& medium, const Strings& names) {
        if (!medium.empty())
            TDeviceForm::ScriptedChoices.push_back(medium == "cancel" ? "" : medium);
        for (const std::string& n : names)
            TWAITform::ScriptedAnswers.push_back(QString::fromStdString(n));
        Form1->DragDropPanel2FileDropped(QString::fromStdString(file));
    }

    // The page is usable again and nothing of the installation runs on.
    void ExpectIdlePage() {
        EXPECT_TRUE(Form1->PageControl1->isEnabled());
        EXPECT_FALSE(Form1->TaroccoTimer1->isActive());
        EXPECT_FALSE(Form1->ShowFtpProgress);
        EXPECT_EQ(Form1->InstallStep, 0);
        EXPECT_TRUE(Form1->BoxActivityText.empty());
        EXPECT_TRUE(Form1->HelpLabel->text().isEmpty());
    }

    std::unique_ptr<road::World> world;
};

// ---- cramfs images ----

struct CramfsCase {
    const char* name;
    bool squashfs;
    const char* medium;
    bool makeDefault;
    const char* model = "DM7000";
};

void PrintTo(const CramfsCase& c, std::ostream* os) {
    *os << c.name;
}

class CramfsInstall : public Install, public ::testing::WithParamInterface<CramfsCase> {};

// The image folder holds the image's files with go (on a DM7020 the reboot tool instead),
// imagename and the rewritten rcS; the tools and the image file are gone; the new image is
// listed and, when asked, the default.
TEST_P(CramfsInstall, UnpacksTheImageIntoItsFolder) {
    const CramfsCase& c = GetParam();
    const bool dm7020 = std::string(c.model) == "DM7020";
    BoxSetup setup;
    setup.model = c.model;
    Start(setup);
    const fs::path cr = Dir() / "cr", sq = Dir() / "sq";
    CramfsTree(cr);
    SquashfsTree(sq, false);
    const std::string image = MakeImage(Dir(), "image.img", cr, c.squashfs ? &sq : nullptr);
    Form1->MB_chkbox5->setChecked(c.makeDefault);

    Drop(image, c.medium, {"New-1.0"});

    const std::string type = c.squashfs
                                 ? "(cramfs + squashfs > 1.07 firmware)\rSquashfs version: 4.0"
                                 : "(cramfs < 1.07 firmware)";
    EXPECT_EQ(Dialogs(), (Strings{T(26) + " \"image.img\"?\r" + type, T(73)}));
    const std::string img = std::string(c.medium) + "/ztsel/New-1.0";
    ExpectedTree(Dir() / "expected", cr, c.squashfs ? &sq : nullptr);
    EXPECT_EQ(Without(BoxManifest(img), {"go", "imagename", "etc/init.d/rcS", "sbin"}),
              Without(HostManifest(Dir() / "expected"), {"etc/init.d/rcS"}));
    EXPECT_EQ(Box().BoxFile(img + "/etc/init.d/rcS"), kRcsPatched);
    EXPECT_EQ(Box().BoxFile(img + "/etc/init.d/rcS_original"), kRcs);
    EXPECT_EQ(Box().BoxFile(img + "/imagename"), "New-1.0\n");
    if (dm7020) {
        EXPECT_EQ(Box().BoxFile(img + "/sbin/reboot"), mbt::Embedded("RB7020"));
        EXPECT_EQ(Box().Exec("test -x '" + img + "/sbin/reboot' && test -L '" + img +
                             "/sbin/halt' && test ! -e '" + img + "/go'"),
                  0);
        // The squashfs module went in before the script and out after it.
        const std::string log = StandIns();
        EXPECT_LT(log.find("insmod /tmp/squashfs.ko\n"), log.find("rmmod squashfs\n")) << log;
        EXPECT_FALSE(BoxHas("/tmp/squashfs.ko"));
    } else {
        EXPECT_EQ(Box().BoxFile(img + "/go"), mbt::Embedded("GO"));
        EXPECT_EQ(Box().Exec("test -x '" + img + "/go' && test ! -e '" + img + "/sbin/reboot'"), 0);
    }
    for (const std::string& left :
         {std::string(c.medium) + "/img", std::string(c.medium) + "/un",
          std::string(c.medium) + "/unc", std::string(c.medium) + "/losetup",
          std::string(c.medium) + "/sqsh.tmp", std::string("/tmp/ztcp"),
          std::string("/tmp/ztcp.err"), std::string("/tmp/sqsh")})
        EXPECT_FALSE(BoxHas(left)) << left;
    EXPECT_EQ(Items(Form1->LB_img), Strings{"New-1.0"});
    const std::string def = c.makeDefault ? "New-1.0" : "FlashImage";
    EXPECT_EQ(Cfg().substr(0, Cfg().find('\n', 4) + 1), "1.8\n" + def + "\n");
    EXPECT_EQ(Form1->DefaultIndex, c.makeDefault ? 1 : 0);
    EXPECT_EQ(Form1->MB_LB_percento->text(), "100 %");
    EXPECT_TRUE(ShowsIcon(Form1->MB_img3, 1));
    ExpectIdlePage();
}

INSTANTIATE_TEST_SUITE_P(
    Images, CramfsInstall,
    ::testing::Values(CramfsCase{"SquashfsOnUsb", true, "/mnt/usb", true},
                      CramfsCase{"SquashfsOnHdd", true, "/hdd", false},
                      CramfsCase{"CramfsOnlyOnUsb", false, "/mnt/usb", false},
                      CramfsCase{"CramfsOnlyOnHdd", false, "/hdd", true},
                      CramfsCase{"SquashfsOnTheDM7020", true, "/hdd", true, "DM7020"}),
    [](const ::testing::TestParamInfo<CramfsCase>& i) { return std::string(i.param.name); });

// ---- The copy report ----

struct ReportCase {
    const char* name;
    int answer;
};

void PrintTo(const ReportCase& c, std::ostream* os) {
    *os << c.name;
}

class CopyReport : public Install, public ::testing::WithParamInterface<ReportCase> {};

// A file that begins with zero bytes is reported; Ignore keeps the image, Abort deletes it,
// Retry unpacks it once more (the second report offers no retry) and restarts the box.
TEST_P(CopyReport, ActsOnTheAnswer) {
    const ReportCase& c = GetParam();
    Start({});
    const fs::path cr = Dir() / "cr", sq = Dir() / "sq";
    CramfsTree(cr);
    SquashfsTree(sq, true);
    const std::string image = MakeImage(Dir(), "zeros.img", cr, &sq);
    TMemoWindForm::ScriptedResults = {c.answer, TMemoWindForm::kRetry};

    Drop(image, "/mnt/usb", {"Zeros"});

    const std::string report = T(265) + "\n" + T(266) + "\n\n*** ztsel/Zeros/usr/share/zeros";
    EXPECT_EQ(MemoWindForm->Memo1->toPlainText().toStdString(), report);
    EXPECT_EQ(MemoWindForm->windowTitle().toStdString(), "Zeros");
    const std::string img = "/mnt/usb/ztsel/Zeros";
    if (c.answer == TMemoWindForm::kAbort) {
        EXPECT_EQ(mbt::LastDialog(), T(263) + "\r" + T(264));
        EXPECT_FALSE(BoxHas(img));
        EXPECT_TRUE(Items(Form1->LB_img).empty());
        EXPECT_EQ(TMemoWindForm::ScriptedResults.size(), 1u);
    } else {
        ExpectedTree(Dir() / "expected", cr, &sq);
        EXPECT_EQ(Without(BoxManifest(img), {"go", "imagename", "etc/init.d/rcS"}),
                  Without(HostManifest(Dir() / "expected"), {"etc/init.d/rcS"}));
        EXPECT_EQ(Items(Form1->LB_img), Strings{"Zeros"});
    }
    const std::string log = StandIns();
    if (c.answer == TMemoWindForm::kRetry) {
        // The second report came with Retry disabled: its scripted Retry counted as Ignore.
        EXPECT_TRUE(TMemoWindForm::ScriptedResults.empty());
        EXPECT_FALSE(MemoWindForm->BitBtn3->isEnabled());
        EXPECT_TRUE(Contains(log, "killall un unc ztcp rcS enigma\n")) << log;
        EXPECT_EQ(Dialogs(), (Strings{T(26) + " \"zeros.img\"?\r(cramfs + squashfs > 1.07 "
                                              "firmware)\rSquashfs version: 4.0",
                                      T(73), T(124)}));
        // The restart of the box went to its front processor.
        EXPECT_TRUE(Contains(Box().BoxFile("/dev/dbox/fp0.requests"), "2 0\n"));
    } else {
        EXPECT_FALSE(Contains(log, "killall")) << log;
        EXPECT_FALSE(BoxHas("/dev/dbox/fp0.requests"));
    }
    ExpectIdlePage();
    EXPECT_FALSE(Form1->RestartAfter);
}

INSTANTIATE_TEST_SUITE_P(Answers, CopyReport,
                         ::testing::Values(ReportCase{"Ignore", TMemoWindForm::kIgnore},
                                           ReportCase{"Abort", TMemoWindForm::kAbort},
                                           ReportCase{"Retry", TMemoWindForm::kRetry}),
                         [](const ::testing::TestParamInfo<ReportCase>& i) {
                             return std::string(i.param.name);
                         });

// ---- Refusals ----

// Files and choices the page refuses before anything reaches the box.
TEST_F(Install, RefusesBeforeTouchingTheBox) {
    Start({"DM7000", "usb=16M,hdd", {"hdd/Gemini-4.2"}});
    const fs::path cr = Dir() / "cr";
    CramfsTree(cr);
    const std::string image = MakeImage(Dir(), "image.img", cr, nullptr);
    road::WriteFile(Dir() / "notes.txt", "Compressed ROMFX and some text after it\n");
    road::WriteFile(Dir() / "short.img", "Compressed");
    road::WriteFile(Dir() / "flash.ztz", std::string("ZANTROVELLE FBKP") + std::string(64, 'x'));
    const fs::path nr = Dir() / "nr", nb = Dir() / "nb";
    Write(nr / "etc/init.d/rcS", kRcs);
    Write(nb / "vmlinux.gz", Pattern(3000, 4));
    const std::string nfi = MakeNfi(Dir(), "dm7020.nfi", nr, nb);

    struct Case {
        const char* what;
        std::string file;
        std::string medium;
        Strings dialogs;
    };
    const std::vector<Case> cases = {
        {"unknown file", (Dir() / "notes.txt").string(), "", {"\"notes.txt\" " + T(27)}},
        {"file shorter than its signature",
         (Dir() / "short.img").string(),
         "",
         {"\"short.img\" " + T(27)}},
        {"flash backup",
         (Dir() / "flash.ztz").string(),
         "",
         {"\"flash.ztz\"\r" + T(189) + "\r" + T(190)}},
        {"too little space on the USB stick",
         image,
         "/mnt/usb",
         {T(26) + " \"image.img\"?\r(cramfs < 1.07 firmware)", T(116) + "\r" + T(117)}},
        {"medium chooser cancelled",
         image,
         "cancel",
         {T(26) + " \"image.img\"?\r(cramfs < 1.07 firmware)"}},
        {"NFI image on a DM7000", nfi, "", {}},
        {"file that cannot be opened", (Dir() / "missing.img").string(), "", {T(267)}},
    };
    const std::string ftpBefore = BoxSim::ReadText(Box().FtpLog());
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        DialogService::Shown.clear();
        Drop(k.file, k.medium, {});
        EXPECT_TRUE(TDeviceForm::ScriptedChoices.empty());
        if (std::string(k.what) == "NFI image on a DM7000") {
            ASSERT_EQ(Dialogs().size(), 2u);
            EXPECT_TRUE(Contains(Dialogs()[0], "DM7020 nfi image\rImage size :\t"));
            EXPECT_EQ(Dialogs()[1], T(295) + " DM7000 ");
            EXPECT_EQ(DialogService::Shown[1].buttons, mbAbort);
        } else {
            EXPECT_EQ(Dialogs(), k.dialogs);
        }
        ExpectIdlePage();
    }
    EXPECT_EQ(BoxSim::ReadText(Box().FtpLog()), ftpBefore);
    EXPECT_EQ(Items(Form1->LB_img), Strings{"Gemini-4.2"});
}

// A name that breaks the image-name rule and one that another image has in another letter case
// are asked again with the reason; the image goes in under the name finally accepted.
TEST_F(Install, AsksAgainForARefusedName) {
    Start({"DM7000", "hdd", {"hdd/Gemini-4.2"}});
    const fs::path cr = Dir() / "cr";
    CramfsTree(cr);
    const std::string image = MakeImage(Dir(), "image.img", cr, nullptr);

    Drop(image, "/hdd", {"img;reboot", "..", "GEMINI-4.2", "Fresh"});

    EXPECT_EQ(Dialogs(),
              (Strings{T(26) + " \"image.img\"?\r(cramfs < 1.07 firmware)",
                       mb::NameRuleNotice("img;reboot"), mb::NameRuleNotice(".."), T(121), T(73)}));
    EXPECT_EQ(Items(Form1->LB_img), (Strings{"Fresh", "Gemini-4.2"}));
    std::string listing;
    Box().Exec("ls /hdd/ztsel", &listing);
    EXPECT_EQ(listing, "Fresh\nGemini-4.2\n");
    ExpectIdlePage();
}

// An image folder the lists do not show (put there after the survey) is not replaced, neither
// by a cramfs image nor by an NFI image, whose script would clear the folder first.
struct UnlistedCase {
    const char* name;
    const char* model;
    bool nfi;
};

class UnlistedFolder : public Install, public ::testing::WithParamInterface<UnlistedCase> {};

TEST_P(UnlistedFolder, KeepsAnUnlistedFolderOfTheSameName) {
    const UnlistedCase& c = GetParam();
    Start({c.model, "hdd"});
    std::string image;
    if (c.nfi) {
        const fs::path root = Dir() / "root", boot = Dir() / "boot";
        Write(root / "etc/init.d/rcS", kRcs, fs::perms(0755));
        Write(boot / "vmlinux.gz", Pattern(3000, 4));
        image = MakeNfi(Dir(), "dm7020.nfi", root, boot);
    } else {
        const fs::path cr = Dir() / "cr";
        CramfsTree(cr);
        image = MakeImage(Dir(), "image.img", cr, nullptr);
    }
    ASSERT_EQ(Box().Exec("mkdir -p /hdd/ztsel/Later && echo mine > /hdd/ztsel/Later/imagename"), 0);

    Drop(image, "/hdd", {"Later"});

    EXPECT_EQ(mbt::LastDialog(), T(121) + "\r(/hdd/ztsel/Later)");
    EXPECT_EQ(Box().BoxFile("/hdd/ztsel/Later/imagename"), "mine\n");
    EXPECT_FALSE(BoxHas("/hdd/img"));
    ExpectIdlePage();
}

INSTANTIATE_TEST_SUITE_P(Images, UnlistedFolder,
                         ::testing::Values(UnlistedCase{"Cramfs", "DM7000", false},
                                           UnlistedCase{"Nfi", "DM7020", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Smart copy, hostile names, the DM7020 ----

// On a DM7020 running a new-layout image: the settings, the network keys and the listed folders
// go into the new image, whose start-up script starts the merge; the image gets the reboot
// tool instead of go. A file name and a folder built to run commands run nothing.
TEST_F(Install, SmartCopyOnTheDM7020WithHostileNames) {
    const std::string hostile = "/var/x'$(reboot)'";
    Start({"DM7020",
           "hdd",
           {},
           true,
           true,
           {"1 /var/tuxbox/plugins", "0 /var/keys", "1 " + hostile, "1 /usr/share/"}});
    Put("/etc/network/interfaces", "auto eth0\niface eth0 inet static\n\taddress 192.168.1.24\n"
                                   "\tnetmask 255.255.255.0\n\tgateway 192.168.1.1\n");
    Put("/etc/resolv.conf", "nameserver 192.168.1.2\n");
    Put("/var/tuxbox/plugins/tuxtxt.so", "plugin\n");
    Put(hostile + "/kept", "kept\n");
    Put("/usr/share/fonts/f.ttf", "font\n");
    Put("/var/etc/satellites.xml", "<satellites/>\n");
    const std::string config = Box().BoxFile("/var/tuxbox/config/enigma/config");
    const fs::path cr = Dir() / "cr";
    CramfsTree(cr);
    Write(cr / "sbin/reboot", "the image's own reboot\n", fs::perms(0755));
    // The file's path reads a'$(touch /tmp/p)'.img: its name is what follows the last "/".
    const std::string image = MakeImage(Dir(), "a'$(touch /tmp/p)'.img", cr, nullptr);

    Drop(image, "/hdd", {"p--.img"});

    EXPECT_EQ(Dialogs(), (Strings{T(26) + " \"p)'.img\"?\r(cramfs < 1.07 firmware)", T(73)}));
    const std::string img = "/hdd/ztsel/p--.img";
    EXPECT_EQ(Box().BoxFile(img + "/bin/SC_old"), config +
                                                      "u:/elitedvb/network/ip=c0a80118\n"
                                                      "u:/elitedvb/network/gateway=c0a80101\n"
                                                      "u:/elitedvb/network/dns=c0a80102\n"
                                                      "u:/elitedvb/network/netmask=ffffff00\n"
                                                      "i:/elitedvb/network/usedhcp=00000000\n"
                                                      "i:/elitedvb/network/dosetup=00000001\n");
    EXPECT_EQ(Box().BoxFile(img + "/bin/SC_go"),
              "cp -a '/bin/SC_/to_c/plugins' '/var/tuxbox/'\n"
              "cp -a '/bin/SC_/to_c/x'\\''$(reboot)'\\''' '/var/'\n"
              "cp -a '/bin/SC_/to_c/share' '/usr/'\n"
              "[ -f /bin/SC_sss ] && /bin/SC_sss\n");
    std::string kept;
    Box().Exec("cat " + img + "/bin/SC_/to_c/x*/kept", &kept);
    EXPECT_EQ(kept, "kept\n");
    EXPECT_EQ(Box().BoxFile(img + "/bin/SC_/to_c/plugins/tuxtxt.so"), "plugin\n");
    EXPECT_EQ(Box().BoxFile(img + "/bin/SC_/to_c/share/fonts/f.ttf"), "font\n");
    EXPECT_EQ(Box().BoxFile(img + "/bin/SC_/satellites.xml"), "<satellites/>\n");
    EXPECT_EQ(Box().BoxFile(img + "/bin/SC_sss"), mbt::Embedded("SCGO"));
    EXPECT_EQ(Box().BoxFile(img + "/etc/init.d/rcS"), kRcsHooked);
    EXPECT_EQ(Box().BoxFile(img + "/sbin/reboot"), mbt::Embedded("RB7020"));
    std::string halt;
    Box().Exec("readlink '" + img + "/sbin/halt'", &halt);
    EXPECT_EQ(halt, "reboot\n");
    EXPECT_FALSE(BoxHas(img + "/go"));
    EXPECT_TRUE(Contains(StandIns(), "rmmod squashfs\n"));
    // Neither the file name nor the folder ran anything in the box's shell.
    EXPECT_FALSE(BoxHas("/tmp/p"));
    const std::string log = StandIns();
    EXPECT_FALSE(log.rfind("reboot", 0) == 0 || Contains(log, "\nreboot")) << log;
    ExpectIdlePage();
}

// An image whose folders that the installation writes into are links to the box's own gets
// nothing written through them: the box's own tools and start-up files stay.
struct LinkedOutCase {
    const char* folder;
    const char* says; // who refuses: the unpack script (etc/init.d/rcS) or the installation
    const char* via = nullptr; // the folder links to this one of the image, which links out
};

class InstallLinkedOut : public Install, public ::testing::WithParamInterface<LinkedOutCase> {};

TEST_P(InstallLinkedOut, OnTheDM7020) {
    const std::string folder = GetParam().folder;
    BoxSetup setup;
    setup.model = "DM7020";
    setup.media = "hdd";
    Start(setup);
    const std::string boxFolder = "/" + folder;
    std::string before;
    Box().Exec("mkdir -p /etc/init.d /etc/rcS.d /etc/network && ls -lR " + boxFolder, &before);
    const fs::path cr = Dir() / "cr";
    CramfsTree(cr);
    fs::remove_all(cr / folder);
    if (const char* via = GetParam().via) {
        fs::create_symlink(via, cr / folder);
        fs::create_symlink(boxFolder, cr / via);
    } else {
        fs::create_symlink(boxFolder, cr / folder);
    }
    const std::string image = MakeImage(Dir(), "image.img", cr, nullptr);

    Drop(image, "/hdd", {"Linked"});

    const std::string says = std::string(GetParam().says) == "script" ? T(122) : GetParam().says;
    EXPECT_TRUE(Contains(mbt::LastDialog(), says)) << mbt::LastDialog();
    std::string after;
    Box().Exec("ls -lR " + boxFolder, &after);
    EXPECT_EQ(after, before);
    ExpectIdlePage();
}

INSTANTIATE_TEST_SUITE_P(
    Folders, InstallLinkedOut,
    ::testing::Values(LinkedOutCase{"sbin", "is a link out of the image"},
                      LinkedOutCase{"etc", "script"},
                      LinkedOutCase{"etc/network", "is a link out of the image"},
                      LinkedOutCase{"sbin", "is a link out of the image", "x"}),
    [](const auto& info) {
        std::string name = info.param.folder;
        std::replace(name.begin(), name.end(), '/', '_');
        if (info.param.via)
            name += "_through_" + std::string(info.param.via);
        return name;
    });

// ---- NFI images ----

const std::string kNfiFstab = "# the root\n"
                              "rootfs / auto defaults 1 1\n"
                              "/dev/mtdblock/2 /boot jffs2 ro 0 0\n"
                              "proc /proc proc defaults 0 0\n";
const std::string kNfiFstabPatched =
    "# the root\n"
    "rootfs / auto defaults 1 1\n"
    "proc /proc proc defaults 0 0\n"
    "/dev/ide/host0/bus0/target0/lun0/part1  /mnt/hdd  auto defaults            0 0\n"
    "/dev/scsi/host0/bus0/target0/lun0/disc  /mnt/usb  auto defaults            0 0\n"
    "/dev/scsi/host0/bus0/target0/lun0/part1 /mnt/usb  auto defaults            0 0\n"
    "/dev/ide/host1/bus0/target0/lun0/disc   /mnt/cf   auto defaults            0 0\n"
    "/dev/ide/host1/bus0/target0/lun0/part1  /mnt/cf   auto defaults            0 0\n";

struct NfiCase {
    const char* name;
    bool newLayout;        // the image has usr/bin/enigma.sh
    bool runningNewLayout; // the box runs a new-layout image
};

void PrintTo(const NfiCase& c, std::ostream* os) {
    *os << c.name;
}

class NfiInstall : public Install, public ::testing::WithParamInterface<NfiCase> {};

// The root partition with the boot partition in boot/ lands on the USB stick while the hard
// disk does the work; the image's mount table is patched, its start-up patched (old layout)
// or given the hard-disk mount script (new layout), and smart copy prepared for it.
TEST_P(NfiInstall, UnpacksBothPartitions) {
    const NfiCase& c = GetParam();
    Start({"DM7020", "usb,hdd", {}, true, c.runningNewLayout});
    Put("/etc/network/interfaces", "iface eth0 inet dhcp\n");
    // What the flash file system holds of the network settings.
    ASSERT_EQ(Box().Exec("mkdir -p /.media/jffs2/etc/network && echo 'flash interfaces' > "
                         "/.media/jffs2/etc/network/interfaces && echo 'nameserver 10.0.0.1' > "
                         "/.media/jffs2/etc/resolv.conf"),
              0);
    Put("/etc/resolv.conf", "nameserver 10.0.0.2\n");
    const fs::path root = Dir() / "root", boot = Dir() / "boot";
    Write(root / "etc/init.d/rcS", kRcs, fs::perms(0755));
    Write(root / "etc/fstab", kNfiFstab);
    fs::create_directories(root / "etc/rcS.d");
    fs::create_directories(root / "etc/network");
    fs::create_directories(root / "boot");
    Write(root / "bin/busybox", Pattern(70000, 5), fs::perms(0755));
    fs::create_symlink("busybox", root / "bin/sh");
    if (c.newLayout)
        Write(root / "usr/bin/enigma.sh", "#!/bin/sh\nexec enigma\n", fs::perms(0755));
    Write(boot / "vmlinux.gz", Pattern(30000, 6));
    Write(boot / "bootlogo.mvi", Pattern(5000, 8));
    Write(boot / "second.elf", "loader\n");
    Write(boot / "boot.bat", "script\n");
    const std::string nfi = MakeNfi(Dir(), "dm7020.nfi", root, boot);

    Drop(nfi, "/mnt/usb", {"Nfi-Image"});

    const Strings shown = Dialogs();
    ASSERT_EQ(shown.size(), 2u) << mbt::LastDialog();
    EXPECT_EQ(shown[0].substr(0, shown[0].find("Image size")),
              T(26) + " \"dm7020.nfi\"?\r\rDM7020 nfi image\r");
    EXPECT_TRUE(Contains(shown[0], "Secondstage :\t256.0 Kb \r")) << shown[0];
    EXPECT_EQ(shown[1], T(73));
    // The work went to the hard disk, which keeps nothing of it.
    EXPECT_TRUE(Contains(StandIns(), "insmod ./blkmtd.ko device=/dev/loop/7 erasesz=16\n"));
    const std::string ftp = BoxSim::ReadText(Box().FtpLog());
    EXPECT_TRUE(Contains(ftp, "STOR /hdd/img") && Contains(ftp, "STOR /hdd/nfiun"));
    std::string work;
    Box().Exec("ls -A /hdd", &work);
    EXPECT_EQ(work, "");
    EXPECT_FALSE(BoxHas("/mnt/usb/img"));

    const std::string img = "/mnt/usb/ztsel/Nfi-Image";
    // The partitions' files as they were, the loader's *.elf and *.bat files dropped.
    fs::path expected = Dir() / "expected";
    fs::copy(root, expected, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    fs::remove_all(expected / "boot");
    fs::copy(boot, expected / "boot", fs::copy_options::recursive);
    fs::remove(expected / "boot/second.elf");
    fs::remove(expected / "boot/boot.bat");
    Strings added = {"imagename",
                     "etc/fstab",
                     "etc/fstab.orig",
                     "etc/init.d/rcS",
                     "etc/init.d/rcS.original",
                     "bin/SC_",
                     "bin/SC_data",
                     "bin/SC_sss",
                     "bin/SC_old",
                     "bin/SC_go",
                     "etc/init.d/ZT_mounthdd.sh",
                     "etc/rcS.d/S35mounthdd.sh",
                     "etc/rcS.d/SZZsmartcopy",
                     "etc/network/interfaces",
                     "etc/resolv.conf"};
    EXPECT_EQ(Without(BoxManifest(img), added), Without(HostManifest(expected), added));
    EXPECT_EQ(Box().BoxFile(img + "/etc/fstab"), kNfiFstabPatched);
    EXPECT_EQ(Box().BoxFile(img + "/etc/fstab.orig"), kNfiFstab);
    EXPECT_EQ(Box().BoxFile(img + "/imagename"), "Nfi-Image\n");
    const std::string config = Box().BoxFile("/var/tuxbox/config/enigma/config");
    std::string links;
    Box().Exec("cd " + img + "/etc && for l in rcS.d/*; do echo \"$l $(readlink $l)\"; done",
               &links);
    if (c.newLayout) {
        EXPECT_EQ(Box().BoxFile(img + "/etc/init.d/rcS"), kRcs);
        EXPECT_FALSE(BoxHas(img + "/etc/init.d/rcS.original"));
        EXPECT_EQ(Box().BoxFile(img + "/etc/init.d/ZT_mounthdd.sh"),
                  "grep /mnt/hdd /proc/mounts || mount -t ext3 "
                  "/dev/ide/host0/bus0/target0/lun0/part1 /mnt/hdd\n");
        EXPECT_EQ(links, "rcS.d/S35mounthdd.sh ../init.d/ZT_mounthdd.sh\n"
                         "rcS.d/SZZsmartcopy /bin/SC_go\n");
        // The network settings of the running image, from the flash when it is old-layout.
        EXPECT_EQ(Box().BoxFile(img + "/etc/network/interfaces"),
                  c.runningNewLayout ? "iface eth0 inet dhcp\n" : "flash interfaces\n");
        EXPECT_EQ(Box().BoxFile(img + "/bin/SC_old"), config);
        EXPECT_EQ(Box().BoxFile(img + "/bin/SC_go"),
                  "[ -e /etc/enigma ] || cp -R /usr/share/enigma/default /etc/enigma\n"
                  "rm -f /etc/rcS.d/SZZsmartcopy\n[ -f /bin/SC_sss ] && /bin/SC_sss\n");
        EXPECT_FALSE(mbt::FlashLeftMounted(Box()));
    } else {
        EXPECT_EQ(Box().BoxFile(img + "/etc/init.d/rcS"), kRcsHooked);
        EXPECT_EQ(Box().BoxFile(img + "/etc/init.d/rcS.original"), kRcs);
        EXPECT_FALSE(BoxHas(img + "/etc/init.d/ZT_mounthdd.sh"));
        EXPECT_EQ(links, "rcS.d/* \n");
        // A new-layout box's network setting: DHCP.
        EXPECT_EQ(Box().BoxFile(img + "/bin/SC_old"),
                  config + (c.runningNewLayout ? "i:/elitedvb/network/usedhcp=00000001\n"
                                                 "i:/elitedvb/network/dosetup=00000001\n"
                                               : ""));
        EXPECT_EQ(Box().BoxFile(img + "/bin/SC_go"), "[ -f /bin/SC_sss ] && /bin/SC_sss\n");
    }
    EXPECT_EQ(Items(Form1->LB_img), Strings{"Nfi-Image"});
    ExpectIdlePage();
}

INSTANTIATE_TEST_SUITE_P(Layouts, NfiInstall,
                         ::testing::Values(NfiCase{"OldLayoutOnANewLayoutBox", false, true},
                                           NfiCase{"NewLayoutOnAnOldLayoutBox", true, false},
                                           NfiCase{"NewLayoutOnANewLayoutBox", true, true}),
                         [](const ::testing::TestParamInfo<NfiCase>& i) {
                             return std::string(i.param.name);
                         });

// An NFI image that carries links under the names the installation writes (the start-up
// copies, the hard-disk mount script and its start link, the smart copy's files, the network
// settings) gets its own files there: nothing is written through the links into the box's
// own folder they point at.
struct PlantedCase {
    const char* name;
    bool newLayout;
    Strings fileLinks;   // each to a file of its own in the box's folder
    Strings folderLinks; // each to the box's folder
};

void PrintTo(const PlantedCase& c, std::ostream* os) {
    *os << c.name;
}

class PlantedLinks : public Install, public ::testing::WithParamInterface<PlantedCase> {};

TEST_P(PlantedLinks, NothingIsWrittenThroughThem) {
    const PlantedCase& c = GetParam();
    Start({"DM7020", "hdd", {}, true, true});
    Put("/etc/network/interfaces", "iface eth0 inet dhcp\n");
    Put("/etc/resolv.conf", "nameserver 10.0.0.2\n");
    const std::string victims = "/etc/victims";
    const fs::path root = Dir() / "root", boot = Dir() / "boot";
    Write(root / "etc/init.d/rcS", kRcs, fs::perms(0755));
    Write(root / "etc/fstab", kNfiFstab);
    fs::create_directories(root / "etc/rcS.d");
    fs::create_directories(root / "etc/network");
    fs::create_directories(root / "bin");
    if (c.newLayout)
        Write(root / "usr/bin/enigma.sh", "#!/bin/sh\nexec enigma\n", fs::perms(0755));
    for (const std::string& entry : c.fileLinks) {
        const std::string victim = victims + "/" + fs::path(entry).filename().string();
        Put(victim, "the box's own " + entry + "\n");
        fs::create_symlink(victim, root / entry);
    }
    for (const std::string& entry : c.folderLinks)
        fs::create_symlink(victims, root / entry);
    Write(boot / "vmlinux.gz", Pattern(3000, 6));
    const std::string nfi = MakeNfi(Dir(), "dm7020.nfi", root, boot);
    const std::string look = "ls -lR " + victims + " && cat " + victims + "/*";
    std::string before;
    ASSERT_EQ(Box().Exec(look, &before), 0) << before;

    Drop(nfi, "/hdd", {"Planted"});

    EXPECT_EQ(mbt::LastDialog(), T(73));
    std::string after;
    Box().Exec(look, &after);
    EXPECT_EQ(after, before);
    const std::string img = "/hdd/ztsel/Planted";
    // What stands there now is the installation's own (the start links are links of its own).
    for (const Strings* entries : {&c.fileLinks, &c.folderLinks})
        for (const std::string& entry : *entries) {
            std::string target;
            const std::string at = "'" + img + "/" + entry + "'";
            EXPECT_EQ(Box().Exec("{ test -e " + at + " || test -L " + at + "; } && { readlink " +
                                     at + "; true; }",
                                 &target),
                      0)
                << entry;
            EXPECT_FALSE(Contains(target, victims)) << entry << ": " << target;
        }
    if (c.newLayout)
        EXPECT_EQ(Box().BoxFile(img + "/etc/init.d/ZT_mounthdd.sh"),
                  "grep /mnt/hdd /proc/mounts || mount -t ext3 "
                  "/dev/ide/host0/bus0/target0/lun0/part1 /mnt/hdd\n");
    else
        EXPECT_EQ(Box().BoxFile(img + "/etc/init.d/rcS.original"), kRcs);
    ExpectIdlePage();
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PlantedLinks,
    ::testing::Values(PlantedCase{"NewLayout",
                                  true,
                                  {"etc/init.d/ZT_mounthdd.sh", "etc/resolv.conf", "bin/SC_old"},
                                  {"etc/rcS.d/S35mounthdd.sh", "etc/rcS.d/SZZsmartcopy",
                                   "bin/SC_"}},
                      PlantedCase{"OldLayout",
                                  false,
                                  {"etc/init.d/rcS.original", "bin/SC_old"},
                                  {"etc/fstab.orig", "bin/SC_"}}),
    [](const ::testing::TestParamInfo<PlantedCase>& i) { return std::string(i.param.name); });

// ---- A box that goes away ----

enum class Gone { Silent, Dropped };

class BoxGone : public Install, public ::testing::WithParamInterface<Gone> {};

// The box falls silent or drops the connection while it unpacks: the installation ends with a
// message that says so and names the half-made image folder, and the page is usable again.
TEST_P(BoxGone, WhileUnpacking) {
    Start({});
    Form1->SilenceLimitMs = 400; // ten times as long while unpacking
    const fs::path cr = Dir() / "cr", sq = Dir() / "sq";
    CramfsTree(cr);
    SquashfsTree(sq, false);
    const std::string image = MakeImage(Dir(), "image.img", cr, &sq);
    BoxSim& box = Box();
    const auto action = GetParam() == Gone::Silent
                            ? std::function<void()>([&box] { box.Freeze(); })
                            : std::function<void()>([&box] { box.DropSessions(); });
    // The script's first step takes its time, so that the box goes away while it runs.
    BoxSim::WriteText(box.HostPath("/var/run/boxsim-slow"), "mount 2\n");
    const QMetaObject::Connection hook = road::OnBoxLine("--- DD", action);

    Drop(image, "/mnt/usb", {"Half"});
    QObject::disconnect(hook);
    box.Thaw();

    const std::string last = mbt::LastDialog();
    EXPECT_TRUE(Contains(last, "The box was unpacking the image into /mnt/usb/ztsel/Half."))
        << last;
    EXPECT_TRUE(Contains(last, "The new image folder /mnt/usb/ztsel/Half on the box may be left "
                               "half made"))
        << last;
    EXPECT_EQ(DialogService::Shown.back().dlgType, mtError);
    EXPECT_TRUE(ShowsIcon(Form1->MB_img2, 2));
    ExpectIdlePage();
    EXPECT_TRUE(Form1->InstallFolder.empty());
}

INSTANTIATE_TEST_SUITE_P(Ways, BoxGone, ::testing::Values(Gone::Silent, Gone::Dropped),
                         [](const ::testing::TestParamInfo<Gone>& i) {
                             return i.param == Gone::Silent ? "Silent" : "Dropped";
                         });

} // namespace
