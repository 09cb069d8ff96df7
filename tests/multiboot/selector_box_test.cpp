// Installing, updating and removing the boot selector against the simulated box: the exact
// start-up script, wrapper and configuration bytes afterwards, the version check of the copy
// in the flash (the real PowerPC ztsel answers under qemu), a full flash, and a declined
// installation.
#include <QApplication>
#include <QListWidget>
#include <QStackedWidget>
#include <gtest/gtest.h>

#include <csignal>

#include "app/dialogs.h"
#include "app/tform1.h"
#include "flash/embedded.h"
#include "multiboot/selector_rules.h"
#include "multiboot_fixture.h"

using mbt::Contains;
using mbt::Dialogs;
using road::T;

namespace {

using Strings = std::vector<std::string>;

const std::string kHook = "/var/tuxbox/plugins/ztsel || /tmp/ztp";
const std::string kScript = "#!/bin/sh\n# start-up of the image in flash (simulated)\n"
                            "/bin/mount -t proc proc /proc\n/etc/init.d/rcS\n";
const std::string kHooked = "#!/bin/sh\n" + kHook +
                            "\n# start-up of the image in flash (simulated)\n"
                            "/bin/mount -t proc proc /proc\n/etc/init.d/rcS\n";
const std::string kUnhooked = "#!/bin/sh\n\n# start-up of the image in flash (simulated)\n"
                              "/bin/mount -t proc proc /proc\n/etc/init.d/rcS\n";
const std::string kOwnInit = "#!/bin/sh\n# the box's own init (simulated)\nexec /bin/sh\n";

class Selector : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"DF", "ZTSEL", "INIT7020"})
            ASSERT_TRUE(HasEmbeddedFile(name)) << "the simulation box builds are not embedded";
    }
    static std::string Cfg(BoxSim& box) {
        return box.BoxFile(mbt::SelectorDir(box) + "/ztsel.cfg");
    }
    static std::string Program(BoxSim& box) {
        return box.BoxFile(mbt::SelectorDir(box) + "/ztsel");
    }
    // What the flash tree holds under the selector's folder and beside init.
    static std::string Listing(BoxSim& box) {
        std::string dir, sbin;
        box.Exec("ls " + mbt::SelectorDir(box), &dir);
        box.Exec("ls /.media/jffs2/sbin 2>/dev/null", &sbin);
        return dir + sbin;
    }
    // Leaves pages free pages of 4 KiB in the flash file system.
    static void FillFlash(BoxSim& box, int pages) {
        ASSERT_EQ(box.Exec("dd if=/dev/zero of=/.media/jffs2/fill bs=4096 2>/dev/null; "
                           "n=$(( $(wc -c < /.media/jffs2/fill) / 4096 - " +
                           std::to_string(pages) +
                           " )); rm /.media/jffs2/fill; "
                           "dd if=/dev/zero of=/.media/jffs2/fill bs=4096 count=$n 2>/dev/null"),
                  0);
    }
};

// Installation on each kind of box, an update of a configuration that is not current, then the
// removal.
TEST_F(Selector, InstallUpdateAndRemoveOnTheDM7000Family) {
    road::World w("DM500");
    BoxSim& box = w.Box();
    const std::string ip = box.Address();
    Form1->SB_MultibootClick();
    EXPECT_EQ(Dialogs(), (Strings{T(74) + "\r" + T(75), T(76)}));
    EXPECT_EQ(box.BoxFile("/.media/jffs2/etc/init"), kHooked);
    EXPECT_EQ(Program(box), mbt::Embedded("ZTSEL"));
    EXPECT_EQ(Cfg(box), mbt::FreshConfig(ip));
    EXPECT_EQ(Form1->LB_inflash->count(), 1);
    EXPECT_FALSE(mbt::FlashLeftMounted(box));
    EXPECT_EQ(
        box.Exec("test -x /.media/jffs2/etc/init && test -x " + mbt::SelectorDir(box) + "/ztsel"),
        0);

    // An old configuration: the selector is replaced after a notice, the hook not doubled,
    // and the flash image becomes the default again.
    mbt::PutBoxFile(box, mbt::SelectorDir(box) + "/ztsel.cfg",
                    "1.7\nSome\nSome\nno\nno\nno\nno\n1.2.3.4\n");
    DialogService::Shown.clear();
    Form1->SB_MultibootClick();
    EXPECT_EQ(Dialogs(), (Strings{T(224) + "\r" + T(225), T(76)}));
    EXPECT_EQ(box.BoxFile("/.media/jffs2/etc/init"), kHooked);
    EXPECT_EQ(Cfg(box), mbt::FreshConfig(ip));

    // A current selector is left alone.
    DialogService::Shown.clear();
    Form1->SB_MultibootClick();
    EXPECT_TRUE(Dialogs().empty()) << mbt::LastDialog();

    Form1->SB_rimuoviZtSelClick();
    EXPECT_EQ(mbt::LastDialog(), T(104));
    EXPECT_EQ(box.BoxFile("/.media/jffs2/etc/init"), kUnhooked);
    EXPECT_EQ(Listing(box), "");
    EXPECT_FALSE(mbt::FlashLeftMounted(box));
    EXPECT_FALSE(Form1->UninstallBusy);
}

TEST_F(Selector, InstallUpdateAndRemoveOnTheDM7020) {
    road::World w("DM7020");
    BoxSim& box = w.Box();
    const std::string ip = box.Address();
    Form1->SB_MultibootClick();
    EXPECT_EQ(Dialogs(), (Strings{T(74) + "\r" + T(75), T(76)}));
    const std::string wrapper = mbt::Embedded("INIT7020");
    EXPECT_EQ(box.BoxFile("/.media/jffs2/sbin/init"), wrapper);
    EXPECT_EQ(box.BoxFile("/.media/jffs2/sbin/init.orig"), kOwnInit);
    EXPECT_EQ(Program(box), mbt::Embedded("ZTSEL"));
    EXPECT_EQ(Cfg(box), mbt::FreshConfig(ip));
    EXPECT_EQ(box.Exec("test -x /.media/jffs2/sbin/init && test -x /.media/jffs2/usr/bin/ztsel"),
              0);

    // A reinstall keeps the saved init.
    mbt::PutBoxFile(box, mbt::SelectorDir(box) + "/ztsel.cfg", "");
    DialogService::Shown.clear();
    Form1->SB_MultibootClick();
    EXPECT_EQ(Dialogs(), (Strings{T(224) + "\r" + T(225), T(76)}));
    EXPECT_EQ(box.BoxFile("/.media/jffs2/sbin/init"), wrapper);
    EXPECT_EQ(box.BoxFile("/.media/jffs2/sbin/init.orig"), kOwnInit);

    Form1->SB_rimuoviZtSelClick();
    EXPECT_EQ(mbt::LastDialog(), T(104));
    EXPECT_EQ(box.BoxFile("/.media/jffs2/sbin/init"), kOwnInit);
    EXPECT_EQ(Listing(box), "init\n");
    EXPECT_FALSE(mbt::FlashLeftMounted(box));
}

// A start-up script that holds the hook already is left as it is; a box without one gets a
// script with the hook alone.
TEST_F(Selector, HookOnceAndNewScript) {
    {
        road::World w("DM7000");
        const std::string hooked = "#!/bin/sh\necho x\n" + kHook + "\n";
        mbt::PutBoxFile(w.Box(), "/.media/jffs2/etc/init", hooked);
        Form1->SB_MultibootClick();
        EXPECT_EQ(w.Box().BoxFile("/.media/jffs2/etc/init"), hooked);
    }
    {
        road::World w("DM5620");
        ASSERT_EQ(w.Box().Exec("rm /.media/jffs2/etc/init"), 0);
        Form1->SB_MultibootClick();
        EXPECT_EQ(mbt::LastDialog(), T(76));
        EXPECT_EQ(w.Box().BoxFile("/.media/jffs2/etc/init"), kHook + "\n");
    }
}

// Declined: nothing is installed and the page stays empty.
// The FTP connection is lost while the survey asks whether the selector is there: the survey
// ends with an error and never offers an installation over the selector that is installed.
TEST_F(Selector, LostFtpNeverTakesTheSelectorForMissing) {
    road::World w("DM500");
    BoxSim& box = w.Box();
    Form1->SB_MultibootClick();
    ASSERT_EQ(Program(box), mbt::Embedded("ZTSEL"));
    DialogService::ResetTestHook();
    DialogService::Headless = true;
    const std::string ftpd = BoxSim::ReadText(box.Dir() + "/pids/ftpd");
    bool killed = false;
    const auto hook = QObject::connect(Form1, &TForm1::BoxLine, [&](const std::string& line) {
        if (!killed && Contains(line, "/ztsel /tmp/ztsel")) {
            killed = true;
            ::kill(std::stoi(ftpd), SIGKILL);
        }
    });
    Form1->SB_MultibootClick();
    QObject::disconnect(hook);
    ASSERT_TRUE(killed);
    const Strings shown = Dialogs();
    ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
    EXPECT_NE(shown[0], T(74) + "\r" + T(75));
    EXPECT_EQ(Program(box), mbt::Embedded("ZTSEL"));
    EXPECT_TRUE(Form1->PageControl1->isEnabled());
}

TEST_F(Selector, DeclinedInstallation) {
    road::World w("DM7000");
    DialogService::ScriptedAnswers = {mrNo};
    Form1->SB_MultibootClick();
    EXPECT_EQ(Dialogs(), (Strings{T(74) + "\r" + T(75), T(77) + "\r" + T(78)}));
    EXPECT_EQ(w.Box().BoxFile("/.media/jffs2/etc/init"), kScript);
    EXPECT_EQ(Listing(w.Box()), "");
    EXPECT_EQ(Form1->LB_inflash->count(), 0);
    EXPECT_FALSE(mbt::FlashLeftMounted(w.Box()));
    EXPECT_TRUE(Form1->PageControl1->isEnabled());
}

// A flash too full for the selector, or for the script or wrapper after it: refused with the
// fixed text, nothing half installed, the start-up as it was.
TEST_F(Selector, FullFlashInstallsNothing) {
    const int selectorPages = int((mbt::Embedded("ZTSEL").size() + 4095) / 4096);
    struct Case {
        const char* model;
        int freePages;
    };
    for (const Case& c : {Case{"DM7000", 4}, Case{"DM7000", selectorPages}, Case{"DM7020", 4},
                          Case{"DM7020", selectorPages}}) {
        road::World w(c.model);
        BoxSim& box = w.Box();
        const std::string what =
            std::string(c.model) + " with " + std::to_string(c.freePages) + " pages free";
        FillFlash(box, c.freePages);
        Form1->SB_MultibootClick();
        EXPECT_EQ(Dialogs(), (Strings{T(74) + "\r" + T(75), mb::kInstallFailedText})) << what;
        EXPECT_EQ(Listing(box), std::string(c.model) == "DM7020" ? "init\n" : "") << what;
        EXPECT_EQ(box.BoxFile(mbt::StartupFile(box)),
                  std::string(c.model) == "DM7020" ? kOwnInit : kScript)
            << what;
        for (const char* left : {"/.media/jffs2/etc/init.zt-new", "/.media/jffs2/sbin/init.orig"})
            EXPECT_FALSE(mbt::BoxHas(box, left)) << what << ": " << left;
        EXPECT_EQ(Form1->LB_inflash->count(), 0) << what;
        EXPECT_FALSE(mbt::FlashLeftMounted(box)) << what;
        EXPECT_TRUE(Form1->PageControl1->isEnabled()) << what;
    }
}

// The uninstall of a box whose flash has no start-up script reports nothing and keeps the
// selector; the connection is closed.
TEST_F(Selector, UninstallWithoutScriptReportsNothing) {
    road::World w("DM7000");
    mbt::SeedSelector(w.Box(), mbt::FreshConfig(w.Box().Address()));
    ASSERT_EQ(w.Box().Exec("rm /.media/jffs2/etc/init"), 0);
    Form1->SB_rimuoviZtSelClick();
    EXPECT_TRUE(Dialogs().empty()) << mbt::LastDialog();
    EXPECT_EQ(Listing(w.Box()), "ztsel\nztsel.cfg\n");
    EXPECT_FALSE(mbt::FlashLeftMounted(w.Box()));
    EXPECT_FALSE(Form1->UninstallBusy);
    EXPECT_TRUE(Form1->PageControl1->isEnabled());
}

// On a DM7020 whose init was never moved aside the uninstall removes only the program and its
// configuration; the init in place stays.
TEST_F(Selector, UninstallOnDM7020WithoutSavedInit) {
    road::World w("DM7020");
    mbt::SeedSelector(w.Box(), mbt::FreshConfig(w.Box().Address()));
    Form1->SB_rimuoviZtSelClick();
    EXPECT_EQ(mbt::LastDialog(), T(104));
    EXPECT_EQ(Listing(w.Box()), "init\n");
    EXPECT_EQ(w.Box().BoxFile("/.media/jffs2/sbin/init"), kOwnInit);
}

} // namespace
