// The media survey against the simulated box with the real PowerPC box programs (df2, ztsel)
// running under qemu in the box: lists, labels and indicators per model, the CF size rule, the
// default and running marks, hostile folder names, the NFS export, and a box that goes away.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

#include "app/dialogs.h"
#include "app/shape.h"
#include "app/tform1.h"
#include "flash/embedded.h"
#include "forms/simplewaitform.h"
#include "multiboot_fixture.h"
#include "net/idftp.h"

using mbt::Contains;
using mbt::Items;
using mbt::Led;
using mbt::LedOf;
using mbt::Text;
using road::T;

namespace {

using Strings = std::vector<std::string>;

class Survey : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"DF", "ZTSEL", "INIT7020"})
            ASSERT_TRUE(HasEmbeddedFile(name)) << "the simulation box builds are not embedded";
    }
    // Runs the page refresh; a selector that is missing is installed (the dialogs answer
    // their first button).
    static void Refresh() { Form1->SB_MultibootClick(); }
    static void ExpectUsablePage() {
        EXPECT_TRUE(Form1->PageControl1->isEnabled());
        EXPECT_FALSE(Form1->SurveyBusy);
        EXPECT_FALSE(SimpleWaitForm->isVisible());
        EXPECT_FALSE(Form1->NFSTimer->isActive());
        EXPECT_TRUE(Form1->BoxActivityText.empty());
    }
};

// What the page shows of one medium after a survey.
struct MediumView {
    Led led;
    bool present;
    std::string count; // count caption
};

struct ModelCase {
    const char* name;
    const char* model;
    const char* media;
    Strings images;
    const char* flashEntry;
    Strings listed;
    MediumView cf, usb, hdd;
    int firstUsb, firstHdd;
    const char* hddPrefix;
    bool unmountsHdd; // a CF card beside the disk makes the survey remount it from target1
};

void PrintTo(const ModelCase& c, std::ostream* os) {
    *os << c.name;
}

class SurveyPerModel : public Survey, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(SurveyPerModel, ListsLabelsAndIndicators) {
    const ModelCase& c = GetParam();
    BoxSimOptions o;
    o.model = c.model;
    o.media = c.media;
    o.images = c.images;
    road::World w(o);
    Refresh();
    ASSERT_EQ(Form1->PageControl1->currentIndex(), 1);
    EXPECT_EQ(Items(Form1->LB_inflash), Strings{c.flashEntry});
    EXPECT_EQ(Items(Form1->LB_img), c.listed);
    struct Row {
        const char* what;
        const MediumView& want;
        TShape* led;
        QLabel* label;
        QLabel* count;
        bool present;
        const char* mountPoint;
    };
    const Row rows[] = {
        {"CF", c.cf, Form1->CFled, Form1->CFlabel, Form1->ST_immaginiCF, Form1->MediaPresentCF,
         "/mnt/cf"},
        {"USB", c.usb, Form1->USBled, Form1->USBlabel, Form1->ST_immaginiUSB,
         Form1->MediaPresentUSB, "/mnt/usb"},
        {"HDD", c.hdd, Form1->HDDled, Form1->HDDlabel, Form1->ST_immaginiHDD,
         Form1->MediaPresentHDD, "/hdd"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(LedOf(r.led), r.want.led) << r.what;
        EXPECT_EQ(r.present, r.want.present) << r.what;
        EXPECT_EQ(Text(r.count), r.want.count) << r.what;
        if (r.want.present) {
            // Free space as the box's df sees it, in the caption's units, then the use.
            const std::string label = Text(r.label);
            const std::string free = Form1->FloatFormat(mbt::AvailableKb(w.Box(), r.mountPoint));
            EXPECT_EQ(label.rfind(free + "\n", 0), 0u) << r.what << ": " << label;
            const std::string use = "% " + T(262);
            EXPECT_TRUE(label.size() > use.size() &&
                        label.compare(label.size() - use.size(), use.size(), use) == 0)
                << r.what << ": " << label;
        } else {
            EXPECT_EQ(Text(r.label), T(68)) << r.what;
        }
    }
    // NFS is not probed with the option off.
    EXPECT_EQ(LedOf(Form1->NFSled), Led::Red);
    EXPECT_EQ(Text(Form1->NFSlabel), "");
    EXPECT_EQ(Form1->MediaFirstIndexUSB, c.firstUsb);
    EXPECT_EQ(Form1->MediaFirstIndexHDD, c.firstHdd);
    EXPECT_EQ(Form1->MediaFirstIndexNFS, 9999);
    EXPECT_EQ(Form1->HddDevicePrefix, c.hddPrefix);
    EXPECT_EQ(Contains(BoxSim::ReadText(w.Box().StandInLog()), "umount /hdd\n"), c.unmountsHdd);
    // The box runs its flash image and the selector's default is the flash image.
    EXPECT_EQ(Form1->RunningIndex, c.listed.empty() ? -1 : 0);
    EXPECT_EQ(Form1->DefaultIndex, c.listed.empty() ? -1 : 0);
    // Nothing selected: the image buttons wait for a selection.
    for (QPushButton* b : {Form1->SBrimuovi, Form1->SBrinomina, Form1->SBboot, Form1->SBlogo,
                           Form1->SBbackup, Form1->SB_imageSize, Form1->TelnetHereSB})
        EXPECT_FALSE(b->isEnabled());
    EXPECT_FALSE(mbt::FlashLeftMounted(w.Box()));
    EXPECT_FALSE(mbt::BoxHas(w.Box(), "/tmp/df2"));
    ExpectUsablePage();
}

const std::string kNone = T(68);

INSTANTIATE_TEST_SUITE_P(Models, SurveyPerModel,
                         ::testing::Values(ModelCase{"DM7000AllMedia",
                                                     "DM7000",
                                                     "cf,usb,hdd",
                                                     {"cf/Cf-One", "usb/Usb-A", "usb/Usb-B",
                                                      "hdd/Disk"},
                                                     "DM7000 FlashImage (2.4.20)",
                                                     {"Cf-One", "Usb-A", "Usb-B", "Disk"},
                                                     {Led::Lime, true, "1 " + T(70) + " CF"},
                                                     {Led::Lime, true, "2 " + T(70) + " USB"},
                                                     {Led::Lime, true, "1 " + T(70) + " HDD"},
                                                     1,
                                                     3,
                                                     "/dev/ide/host0/bus0/target1/lun0/",
                                                     true},
                                           ModelCase{"DM7020AllMedia",
                                                     "DM7020",
                                                     "cf,usb,hdd",
                                                     {"cf/A", "hdd/B", "hdd/C"},
                                                     "DM7020 FlashImage (2.6.12)",
                                                     {"A", "B", "C"},
                                                     {Led::Lime, true, "1 " + T(70) + " CF"},
                                                     {Led::Lime, true, T(69) + " USB"},
                                                     {Led::Lime, true, "2 " + T(70) + " HDD"},
                                                     1,
                                                     1,
                                                     "/dev/ide/host0/bus0/target0/lun0/",
                                                     false},
                                           ModelCase{"DM500UsbOnly",
                                                     "DM500",
                                                     "usb",
                                                     {"usb/Only"},
                                                     "DM500 FlashImage (2.4.20)",
                                                     {"Only"},
                                                     {Led::Red, false, ""},
                                                     {Led::Lime, true, "1 " + T(70) + " USB"},
                                                     {Led::Red, false, ""},
                                                     0,
                                                     9999,
                                                     "/dev/ide/host0/bus0/target0/lun0/",
                                                     false},
                                           ModelCase{"DM5620DiskWithoutImages",
                                                     "DM5620",
                                                     "hdd",
                                                     {},
                                                     "DM5620 FlashImage (2.4.20)",
                                                     {},
                                                     {Led::Red, false, ""},
                                                     {Led::Red, false, ""},
                                                     {Led::Lime, true, T(69) + " HDD"},
                                                     9999,
                                                     0,
                                                     "/dev/ide/host0/bus0/target0/lun0/",
                                                     false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Off a DM7020 a CF-position device of 20,000,000 KiB or more is a hard disk: not listed as
// CF, and the disk is then looked for at the first IDE target (where it is). On a DM7020 any
// size is a CF card. (A simulated medium's total counts in pages of 4 KiB: 19,999,996 KiB is
// the largest below the limit.)
TEST_F(Survey, CfSizeRuleAtTheLimit) {
    struct Case {
        const char* model;
        const char* size;
        bool card;
    };
    for (const Case& c : {Case{"DM7000", "19999996k", true}, Case{"DM7000", "20000000k", false},
                          Case{"DM7020", "20000000k", true}, Case{"DM7020", "30G", true}}) {
        BoxSimOptions o;
        o.model = c.model;
        o.media = std::string("cf=") + c.size;
        o.images = {"cf/Big"};
        road::World w(o);
        Refresh();
        const std::string what = std::string(c.model) + " " + c.size;
        EXPECT_EQ(Form1->MediaPresentCF, c.card) << what;
        EXPECT_EQ(LedOf(Form1->CFled), c.card ? Led::Lime : Led::Red) << what;
        EXPECT_EQ(Items(Form1->LB_img), Strings{"Big"}) << what;
        if (c.card) {
            EXPECT_EQ(Text(Form1->ST_immaginiCF), "1 " + T(70) + " CF") << what;
            EXPECT_FALSE(Form1->MediaPresentHDD) << what;
        } else {
            EXPECT_EQ(Text(Form1->CFlabel), T(68)) << what;
            // The same disk, mounted at /hdd from the first target.
            EXPECT_TRUE(Form1->MediaPresentHDD) << what;
            EXPECT_EQ(Text(Form1->ST_immaginiHDD), "1 " + T(70) + " HDD") << what;
            EXPECT_EQ(Form1->HddDevicePrefix, "/dev/ide/host0/bus0/target0/lun0/") << what;
        }
    }
}

// A mount at /mnt/cfg is no CF card: the hard disk is not unmounted because of it.
TEST_F(Survey, MountPointsMatchExactly) {
    BoxSimOptions o;
    o.media = "hdd";
    o.images = {"hdd/Disk"};
    road::World w(o);
    ASSERT_EQ(w.Box().Exec("mkdir -p /mnt/cfg && mount -t tmpfs tmpfs /mnt/cfg"), 0);
    Refresh();
    EXPECT_FALSE(Form1->MediaPresentCF);
    EXPECT_EQ(Text(Form1->CFlabel), T(68));
    EXPECT_TRUE(Form1->MediaPresentHDD);
    EXPECT_EQ(Items(Form1->LB_img), Strings{"Disk"});
    EXPECT_FALSE(Contains(BoxSim::ReadText(w.Box().StandInLog()), "umount /hdd\n"));
}

// The running image comes from /imagename; the default from the selector's configuration,
// and a default that no medium lists falls back to the flash image.
TEST_F(Survey, DefaultAndRunningMarks) {
    struct Case {
        const char* what;
        const char* running; // content of /imagename, or nullptr for none
        const char* def;
        int wantRunning, wantDefault;
        const char* written; // line 2 after the survey
    };
    for (const Case& c :
         {Case{"both named", "Usb-B\n", "Cf-One", 3, 1, "Cf-One"},
          Case{"flash running, default gone", nullptr, "Gone", 0, -1, "FlashImage"},
          Case{"running unknown", "Elsewhere\n", "FlashImage", -1, 0, "FlashImage"}}) {
        BoxSimOptions o;
        o.media = "cf,usb";
        o.images = {"cf/Cf-One", "usb/Usb-A", "usb/Usb-B"};
        road::World w(o);
        mbt::SeedSelector(w.Box(),
                          std::string("1.8\n") + c.def + "\nkeep3\nno\nyes\nno\nno\n1.2.3.4\n");
        if (c.running)
            BoxSim::WriteText(w.Box().HostPath("/imagename"), c.running);
        Refresh();
        EXPECT_TRUE(DialogService::Shown.empty()) << c.what << ": " << mbt::LastDialog();
        EXPECT_EQ(Form1->RunningIndex, c.wantRunning) << c.what;
        EXPECT_EQ(Form1->DefaultIndex, c.wantDefault) << c.what;
        // Lines 3 to 5 go back as the box had them; line 8 is the address in use.
        EXPECT_EQ(w.Box().BoxFile(mbt::SelectorDir(w.Box()) + "/ztsel.cfg"),
                  std::string("1.8\n") + c.written + "\nkeep3\nno\nyes\nno\nno\n" +
                      w.Box().Address() + "\n")
            << c.what;
    }
}

// Folder names that a shell would run are listed greyed, refused as the default, and run
// nothing on the box.
TEST_F(Survey, HostileFolderNamesAreShownAndRefused) {
    BoxSimOptions o;
    o.media = "cf,usb";
    o.images = {"cf/x;reboot", "cf/$(touch p)", "usb/Plain"};
    road::World w(o);
    mbt::SeedSelector(w.Box(), "1.8\n$(touch p)\ndummy\nyes\nyes\nno\nno\n1.2.3.4\n");
    Refresh();
    const Strings listed = Items(Form1->LB_img);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[2], "Plain");
    EXPECT_NE(std::find(listed.begin(), listed.end(), "x;reboot"), listed.end());
    EXPECT_NE(std::find(listed.begin(), listed.end(), "$(touch p)"), listed.end());
    EXPECT_EQ(Form1->DefaultIndex, -1);
    for (int i = 0; i < 2; ++i) {
        Form1->LB_img->setCurrentRow(i);
        Form1->LB_imgClick(Form1->LB_img);
        EXPECT_FALSE(Form1->SBboot->isEnabled()) << listed[size_t(i)];
        EXPECT_FALSE(Form1->SBrimuovi->isEnabled()) << listed[size_t(i)];
        EXPECT_FALSE(Form1->SBrinomina->isEnabled()) << listed[size_t(i)];
        EXPECT_TRUE(Form1->CFhaveimage->isVisibleTo(Form1)) << listed[size_t(i)];
        DialogService::Shown.clear();
        Form1->SBbootClick();
        EXPECT_TRUE(Contains(mbt::LastDialog(), "cannot be the default image"))
            << listed[size_t(i)];
    }
    Form1->LB_img->setCurrentRow(2);
    Form1->LB_imgClick(Form1->LB_img);
    EXPECT_TRUE(Form1->SBboot->isEnabled());
    EXPECT_TRUE(Form1->USBhaveimage->isVisibleTo(Form1));
    EXPECT_FALSE(Form1->CFhaveimage->isVisibleTo(Form1));
    EXPECT_EQ(w.Box().BoxFile(mbt::SelectorDir(w.Box()) + "/ztsel.cfg"),
              mbt::FreshConfig(w.Box().Address()));
    for (const char* planted : {"/p", "/root/p", "/tmp/p", "/tmp/jf/p"})
        EXPECT_FALSE(mbt::BoxHas(w.Box(), planted)) << planted;
    EXPECT_FALSE(Contains(BoxSim::ReadText(w.Box().StandInLog()), "reboot"));
}

// Setting the default: an image, then the flash entry; the restart question answered No.
TEST_F(Survey, DefaultImageIsWritten) {
    BoxSimOptions o;
    o.media = "usb";
    o.images = {"usb/First", "usb/Second"};
    road::World w(o);
    Refresh();
    const std::string cfg = mbt::SelectorDir(w.Box()) + "/ztsel.cfg";
    Form1->LB_img->setCurrentRow(1);
    Form1->LB_imgClick(Form1->LB_img);
    ASSERT_TRUE(Form1->SBboot->isEnabled());
    DialogService::Shown.clear();
    DialogService::ScriptedAnswers = {mrNo};
    Form1->SBbootClick();
    EXPECT_EQ(mbt::LastDialog(), "\"Second\" " + T(136) + "\r" + T(137) + "\r\r" + T(138));
    EXPECT_EQ(Form1->DefaultIndex, 2);
    EXPECT_EQ(w.Box().BoxFile(cfg),
              "1.8\nSecond\ndummy\nyes\nyes\nno\nno\n" + w.Box().Address() + "\n");
    EXPECT_TRUE(BoxSim::ReadText(w.Box().WebLog()).empty()) << "no restart after No";
    // The flash entry: with nothing selected in the image list.
    Form1->LB_img->clearSelection();
    Form1->LB_inflash->setCurrentRow(0);
    Form1->LB_imgClick(Form1->LB_inflash);
    EXPECT_TRUE(Form1->SBboot->isEnabled());
    DialogService::ScriptedAnswers = {mrNo};
    Form1->SBbootClick();
    EXPECT_EQ(Form1->DefaultIndex, 0);
    EXPECT_EQ(w.Box().BoxFile(cfg), mbt::FreshConfig(w.Box().Address()));
    // A new survey finds the flash image as the default.
    Refresh();
    EXPECT_EQ(Form1->DefaultIndex, 0);
    EXPECT_FALSE(mbt::FlashLeftMounted(w.Box()));
    // Yes to the question restarts the box softly, through its web interface.
    Form1->LB_img->setCurrentRow(0);
    Form1->LB_imgClick(Form1->LB_img);
    DialogService::Shown.clear();
    DialogService::ScriptedAnswers = {mrYes, mrOk};
    Form1->SBbootClick();
    EXPECT_EQ(mbt::Dialogs(), (Strings{"\"First\" " + T(136) + "\r" + T(137) + "\r\r" + T(138),
                                       T(140) + "\r" + T(141)}));
    EXPECT_EQ(BoxSim::ReadText(w.Box().WebLog()), "GET /cgi-bin/admin?command=reboot user=root\n");
    EXPECT_EQ(w.Box().BoxFile(cfg),
              "1.8\nFirst\ndummy\nyes\nyes\nno\nno\n" + w.Box().Address() + "\n");
    ExpectUsablePage();
}

// The NFS export: mounted and listed, refused by the server, or hanging until the watchdog's
// Ctrl-C; only a mounted export is stored in the configuration.
TEST_F(Survey, NfsExport) {
    struct Case {
        const char* what;
        const char* nfs;
        bool present;
    };
    for (const Case& c :
         {Case{"mounted", "10.0.0.2:/export/zt=64M", true},
          Case{"refused", "10.0.0.2:/export/other", false}, Case{"hanging", "hang", false}}) {
        BoxSimOptions o;
        o.media = "usb";
        o.nfs = c.nfs;
        o.images = {"usb/Stick"};
        if (c.present)
            o.images.push_back("nfs/OnNet");
        road::World w(o);
        Form1->TEdit_nfsExport->setText("export/zt");
        Form1->TEdit_nfsIP->setText("10.0.0.2");
        Form1->CB_enableNFS->setChecked(true);
        const auto started = std::chrono::steady_clock::now();
        Form1->CB_enableNFSMouseUp();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_LT(seconds, 40.0) << c.what;
        EXPECT_EQ(Form1->MediaPresentNFS, c.present) << c.what;
        EXPECT_EQ(LedOf(Form1->NFSled), c.present ? Led::Lime : Led::Red) << c.what;
        EXPECT_EQ(Form1->CB_enableNFS->isChecked(), c.present) << c.what;
        const std::string cfg = w.Box().BoxFile(mbt::SelectorDir(w.Box()) + "/ztsel.cfg");
        const std::string ip = w.Box().Address();
        if (c.present) {
            EXPECT_EQ(Items(Form1->LB_img), (Strings{"Stick", "OnNet"})) << c.what;
            EXPECT_EQ(Form1->MediaFirstIndexNFS, 1);
            EXPECT_EQ(Text(Form1->ST_immaginiNFS), "1 " + T(70) + " NFS");
            EXPECT_EQ(Form1->GetDevice(1), "/mnt/nfs");
            EXPECT_EQ(cfg, "1.8\nFlashImage\ndummy\nyes\nyes\nexport/zt\n10.0.0.2\n" + ip + "\n");
        } else {
            EXPECT_EQ(Text(Form1->NFSlabel), T(68)) << c.what;
            EXPECT_EQ(Items(Form1->LB_img), Strings{"Stick"}) << c.what;
            EXPECT_EQ(cfg, mbt::FreshConfig(ip)) << c.what;
        }
        EXPECT_TRUE(Contains(BoxSim::ReadText(w.Box().StandInLog()),
                             "mount -t nfs 10.0.0.2:/export/zt /mnt/nfs -o "
                             "rw,nolock,rsize=8192,wsize=8192\n"))
            << c.what;
        ExpectUsablePage();
        // The shell is usable after the interrupt: the next survey runs as usual.
        if (std::string(c.nfs) == "hang") {
            Form1->CB_enableNFS->setChecked(false);
            Refresh();
            EXPECT_EQ(Items(Form1->LB_img), Strings{"Stick"});
            ExpectUsablePage();
        }
    }
}

// NFS values the box would run as root at boot are refused before anything is sent.
TEST_F(Survey, HostileNfsValuesAreRefused) {
    struct Case {
        const char* exportPath;
        const char* server;
        const char* address; // the box address of the configuration page; "" for the box's
        const char* shown;   // what the message says
    };
    road::World w;
    const std::string ip = w.Box().Address();
    for (const Case& c :
         {Case{"x;reboot", "10.0.0.2", "", "exported folder"},
          Case{"-o", "10.0.0.2", "", "exported folder"},
          Case{"a b", "10.0.0.2", "", "exported folder"},
          Case{"export", "$(touch p)", "", "NFS server"}, Case{"export", "-h", "", "NFS server"},
          Case{"export", "", "", nullptr}, Case{"export", "box-host", "localhost", "IPv4"}}) {
        Form1->IP->setText(QString::fromStdString(*c.address ? c.address : ip));
        Form1->TEdit_nfsExport->setText(c.exportPath);
        Form1->TEdit_nfsIP->setText(c.server);
        Form1->CB_enableNFS->setChecked(true);
        DialogService::Shown.clear();
        Form1->CB_enableNFSMouseUp();
        ASSERT_EQ(DialogService::Shown.size(), 1u) << c.exportPath << " " << c.server;
        EXPECT_TRUE(c.shown ? Contains(mbt::LastDialog(), c.shown)
                            : mbt::LastDialog() == T(245) + "\r" + T(246))
            << mbt::LastDialog();
        EXPECT_FALSE(Form1->CB_enableNFS->isChecked());
    }
    // The server may not be the box itself.
    Form1->IP->setText(QString::fromStdString(ip));
    Form1->TEdit_nfsExport->setText("export");
    Form1->TEdit_nfsIP->setText(QString::fromStdString(ip));
    Form1->CB_enableNFS->setChecked(true);
    DialogService::Shown.clear();
    Form1->CB_enableNFSMouseUp();
    EXPECT_EQ(mbt::LastDialog(), T(247) + "\r" + T(248));
    EXPECT_FALSE(Contains(BoxSim::ReadText(w.Box().FtpLog()), "USER")) << "nothing reached the box";
}

// Switching the NFS option off before any survey of this run reads the configuration first:
// lines 1 and 3 to 5 stay as the box has them.
TEST_F(Survey, NfsOffBeforeAnySurveyKeepsTheConfiguration) {
    BoxSimOptions o;
    o.nfs = "10.0.0.2:/export/zt";
    road::World w(o);
    const std::string ip = w.Box().Address();
    mbt::SeedSelector(w.Box(), "1.8\nFlashImage\nkeep3\nno\nno\nexport/zt\n10.0.0.2\n" + ip + "\n");
    Form1->CB_enableNFS->setChecked(false); // as the click has just toggled it
    DialogService::ScriptedAnswers = {mrYes};
    Form1->CB_enableNFSMouseUp();
    EXPECT_EQ(w.Box().BoxFile(mbt::SelectorDir(w.Box()) + "/ztsel.cfg"),
              "1.8\nFlashImage\nkeep3\nno\nno\nno\nno\n" + ip + "\n");
    EXPECT_FALSE(Form1->CB_enableNFS->isChecked());
    EXPECT_FALSE(Form1->MediaPresentNFS);
}

// A box that stops answering or drops the connection during the survey ends it with a message;
// the page is usable again.
TEST_F(Survey, BoxGoingAwayEndsTheSurvey) {
    struct Case {
        const char* what;
        const char* at;
        bool freeze;
        const char* says;
    };
    for (const Case& c :
         {Case{"silent at the disk report", "/tmp/df2 /mnt/usb", true, "has not answered"},
          Case{"silent in the flash", "mount -t jffs2", true, "has not answered"},
          Case{"dropped at the listing", "ls -1 /mnt/usb", false,
               "connection to the box was lost"}}) {
        BoxSimOptions o;
        o.media = "usb";
        o.images = {"usb/Stick"};
        road::World w(o);
        Form1->SilenceLimitMs = 2000;
        Form1->IdFTP1->ReadTimeout = 2000;
        BoxSim& box = w.Box();
        const auto hook = road::OnBoxLine(c.at, [&box, &c] {
            if (c.freeze)
                box.Freeze();
            else
                box.DropSessions();
        });
        const auto started = std::chrono::steady_clock::now();
        Refresh();
        QObject::disconnect(hook);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_LT(seconds, 30.0) << c.what;
        EXPECT_TRUE(Contains(mbt::LastDialog(), c.says)) << c.what << ": " << mbt::LastDialog();
        EXPECT_EQ(DialogService::Shown.back().dlgType, int(mtError)) << c.what;
        ExpectUsablePage();
        box.Thaw();
    }
}

// A click on refresh while a refresh runs does nothing.
TEST_F(Survey, RefreshWhileRefreshingDoesNothing) {
    BoxSimOptions o;
    o.media = "usb";
    o.images = {"usb/Stick"};
    road::World w(o);
    int inner = 0;
    const auto hook = road::OnBoxLine("ls -1 /mnt/usb", [&inner] {
        Form1->MB_RefreshSBClick();
        Form1->SB_MultibootClick();
        ++inner;
    });
    Refresh();
    QObject::disconnect(hook);
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(Items(Form1->LB_img), Strings{"Stick"});
    const std::string log = BoxSim::ReadText(w.Box().StandInLog());
    size_t mounts = 0;
    for (size_t at = 0; (at = log.find("/mnt/usb\n", at)) != std::string::npos; ++at)
        ++mounts;
    EXPECT_EQ(mounts, 1u) << log;
    ExpectUsablePage();
}

} // namespace
