// The image list's operations against the simulated box: delete, rename and boot picture, the
// default and running marks after each, the running image when one name stands on two media,
// and folder names that a shell would run.
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "app/dialogs.h"
#include "app/paths.h"
#include "app/tform1.h"
#include "flash/embedded.h"
#include "forms/simplewaitform.h"
#include "forms/telnetform.h"
#include "forms/waitform.h"
#include "multiboot_fixture.h"

using mbt::BoxHas;
using mbt::Contains;
using mbt::Items;
using road::T;

namespace {

using Strings = std::vector<std::string>;

using road::BoxLines;

class ImageList : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"DF", "ZTSEL"})
            ASSERT_TRUE(HasEmbeddedFile(name)) << "the simulation box builds are not embedded";
    }
    static void Refresh() { Form1->SB_MultibootClick(); }
    static void Pick(int row) {
        Form1->LB_img->setCurrentRow(row);
        Form1->LB_imgClick(Form1->LB_img);
    }
    static std::string Config(BoxSim& box) {
        return box.BoxFile(mbt::SelectorDir(box) + "/ztsel.cfg");
    }
    // The configuration with line 2 naming the default, the rest as a fresh installation.
    static std::string ConfigWithDefault(BoxSim& box, const std::string& def) {
        return "1.8\n" + def + "\ndummy\nyes\nyes\nno\nno\n" + box.Address() + "\n";
    }
    static void ExpectUsablePage() {
        EXPECT_TRUE(Form1->PageControl1->isEnabled());
        EXPECT_FALSE(SimpleWaitForm->isVisible());
        EXPECT_TRUE(Form1->BoxActivityText.empty());
    }
};

// Delete: confirmed, the folder goes and the flash image becomes the default, whichever image
// was the default; the tree is made writable first (u+rwX, not 777); No deletes nothing.
TEST_F(ImageList, DeleteMakesTheFlashImageTheDefault) {
    BoxSimOptions o;
    o.media = "cf,usb";
    o.images = {"cf/Img1", "usb/Img2", "usb/Img3", "usb/Img4"};
    road::World w(o);
    mbt::SeedSelector(w.Box(), ConfigWithDefault(w.Box(), "Img4"));
    Refresh();
    ASSERT_EQ(Form1->DefaultIndex, 4);
    ASSERT_EQ(Form1->RunningIndex, 0);

    Pick(1);
    ASSERT_TRUE(Form1->SBrimuovi->isEnabled());
    DialogService::Shown.clear();
    DialogService::ScriptedAnswers = {mrNo};
    Form1->SBrimuoviClick();
    EXPECT_EQ(mbt::Dialogs(), Strings{T(84) + " \"Img2\"?"});
    EXPECT_EQ(DialogService::Shown.back().beep, 64u);
    EXPECT_TRUE(BoxHas(w.Box(), "/.media/usb/ztsel/Img2"));
    EXPECT_EQ(Form1->DefaultIndex, 4);

    ASSERT_EQ(w.Box().Exec("mkdir -p /.media/usb/ztsel/Img2/var/locked && chmod 0 "
                           "/.media/usb/ztsel/Img2/var/locked /.media/usb/ztsel/Img2/var"),
              0);
    Pick(1);
    BoxLines lines;
    DialogService::Shown.clear();
    DialogService::ScriptedAnswers = {mrYes};
    Form1->SBrimuoviClick();
    EXPECT_EQ(mbt::Dialogs(), Strings{T(84) + " \"Img2\"?"});
    EXPECT_TRUE(lines.Any("chmod -R u+rwX '/mnt/usb/ztsel/Img2'"));
    EXPECT_TRUE(lines.Any("rm -rf '/mnt/usb/ztsel/Img2'"));
    EXPECT_FALSE(lines.Any("777"));
    EXPECT_FALSE(BoxHas(w.Box(), "/.media/usb/ztsel/Img2"));
    for (const char* kept :
         {"/.media/cf/ztsel/Img1", "/.media/usb/ztsel/Img3", "/.media/usb/ztsel/Img4"})
        EXPECT_TRUE(BoxHas(w.Box(), kept)) << kept;
    EXPECT_EQ(Items(Form1->LB_img), (Strings{"Img1", "Img3", "Img4"}));
    EXPECT_EQ(Form1->DefaultIndex, 0);
    EXPECT_EQ(Form1->RunningIndex, 0);
    EXPECT_EQ(Config(w.Box()), mbt::FreshConfig(w.Box().Address()));
    EXPECT_FALSE(mbt::FlashLeftMounted(w.Box()));
    ExpectUsablePage();
}

// The running image is never deleted. Its name comes from the running root's /imagename; when
// that name stands on two media, the box tells which folder it runs from (here /imagename is
// the folder's own name file, as in a running image), and only the other one may go. While the
// box cannot tell, neither goes.
TEST_F(ImageList, RunningImageIsNeverDeleted) {
    struct Case {
        const char* what;
        const char* runsFrom; // medium whose A the box runs; nullptr: a plain /imagename "A"
        int deleted;          // item of the list [A (cf), A (usb), B (usb)]
        bool goes;
    };
    for (const Case& c : {Case{"runs the CF one, delete the USB one", "cf", 1, true},
                          Case{"runs the CF one, delete it", "cf", 0, false},
                          Case{"runs the USB one, delete the CF one", "usb", 0, true},
                          Case{"runs the USB one, delete it", "usb", 1, false},
                          Case{"cannot tell, delete the CF one", nullptr, 0, false},
                          Case{"cannot tell, delete the USB one", nullptr, 1, false}}) {
        BoxSimOptions o;
        o.media = "cf,usb";
        o.images = {"cf/A", "usb/A", "usb/B"};
        road::World w(o);
        mbt::SeedSelector(w.Box(), ConfigWithDefault(w.Box(), "B"));
        if (c.runsFrom)
            ASSERT_EQ(w.Box().Exec(std::string("ln -s .media/") + c.runsFrom +
                                   "/ztsel/A/imagename /imagename"),
                      0);
        else
            BoxSim::WriteText(w.Box().HostPath("/imagename"), "A\n");
        Refresh();
        ASSERT_EQ(Items(Form1->LB_img), (Strings{"A", "A", "B"})) << c.what;
        ASSERT_EQ(Form1->RunningName, "A") << c.what;
        ASSERT_EQ(Form1->DefaultIndex, 3) << c.what;
        const char* medium = c.deleted == 0 ? "cf" : "usb";
        const char* other = c.deleted == 0 ? "usb" : "cf";
        Pick(c.deleted);
        DialogService::Shown.clear();
        DialogService::ScriptedAnswers = {mrYes};
        Form1->SBrimuoviClick();
        const std::string folder = std::string("/.media/") + medium + "/ztsel/A";
        EXPECT_EQ(BoxHas(w.Box(), folder), !c.goes) << c.what;
        EXPECT_TRUE(BoxHas(w.Box(), std::string("/.media/") + other + "/ztsel/A")) << c.what;
        if (c.goes) {
            EXPECT_EQ(mbt::Dialogs(), Strings{T(84) + " \"A\"?"}) << c.what;
            EXPECT_EQ(Items(Form1->LB_img), (Strings{"A", "B"})) << c.what;
            EXPECT_EQ(Form1->RunningIndex, 1) << c.what;
            EXPECT_EQ(Form1->DefaultIndex, 0) << c.what;
            EXPECT_EQ(Config(w.Box()), mbt::FreshConfig(w.Box().Address())) << c.what;
        } else {
            EXPECT_EQ(mbt::Dialogs(),
                      (Strings{T(84) + " \"A\"?", T(81) + "\r" + T(82) + "\r\r" + T(83)}))
                << c.what;
            EXPECT_EQ(DialogService::Shown.back().dlgType, int(mtError)) << c.what;
            EXPECT_EQ(Items(Form1->LB_img), (Strings{"A", "A", "B"})) << c.what;
            EXPECT_EQ(Form1->DefaultIndex, 3) << c.what;
            EXPECT_EQ(Config(w.Box()), ConfigWithDefault(w.Box(), "B")) << c.what;
        }
        ExpectUsablePage();
    }
}

// One image of the running name: refused at once, before any connection.
TEST_F(ImageList, RunningImageAloneIsRefusedWithoutConnecting) {
    BoxSimOptions o;
    o.media = "usb";
    o.images = {"usb/Other", "usb/Running"};
    road::World w(o);
    BoxSim::WriteText(w.Box().HostPath("/imagename"), "Running\n");
    Refresh();
    ASSERT_EQ(Form1->RunningIndex, 2);
    const size_t ftpLog = BoxSim::ReadText(w.Box().FtpLog()).size();
    Pick(1);
    DialogService::Shown.clear();
    DialogService::ScriptedAnswers = {mrYes};
    Form1->SBrimuoviClick();
    EXPECT_EQ(mbt::LastDialog(), T(81) + "\r" + T(82) + "\r\r" + T(83));
    EXPECT_TRUE(BoxHas(w.Box(), "/.media/usb/ztsel/Running"));
    EXPECT_EQ(Items(Form1->LB_img), (Strings{"Other", "Running"}));
    EXPECT_EQ(BoxSim::ReadText(w.Box().FtpLog()).size(), ftpLog) << "nothing reached the box";
    ExpectUsablePage();
}

// Rename: the folder and its name file change; a default keeps being the default under its new
// name; taken and unusable names are offered again; the own name is accepted.
TEST_F(ImageList, RenameKeepsTheDefault) {
    BoxSimOptions o;
    o.media = "usb,hdd";
    o.images = {"usb/First", "hdd/Second"};
    road::World w(o);
    mbt::SeedSelector(w.Box(), ConfigWithDefault(w.Box(), "Second"));
    Refresh();
    ASSERT_EQ(Form1->DefaultIndex, 2);

    Pick(1);
    ASSERT_TRUE(Form1->SBrinomina->isEnabled());
    DialogService::Shown.clear();
    TWAITform::ScriptedAnswers = {"First", "..", " my new:one "};
    Form1->SBrinominaClick();
    EXPECT_TRUE(TWAITform::ScriptedAnswers.empty());
    EXPECT_EQ(WAITform->windowTitle().toStdString(), T(119));
    const Strings shown = mbt::Dialogs();
    ASSERT_EQ(shown.size(), 2u) << mbt::LastDialog();
    EXPECT_EQ(shown[0], T(121));
    EXPECT_TRUE(Contains(shown[1], "\"..\" cannot be an image name")) << shown[1];
    EXPECT_FALSE(BoxHas(w.Box(), "/.media/hdd/ztsel/Second"));
    EXPECT_EQ(w.Box().BoxFile("/.media/hdd/ztsel/my-new-one/imagename"), "my-new-one\n");
    EXPECT_EQ(Items(Form1->LB_img), (Strings{"First", "my-new-one"}));
    EXPECT_EQ(Form1->DefaultIndex, 2);
    EXPECT_EQ(Config(w.Box()), ConfigWithDefault(w.Box(), "my-new-one"));

    // Another image renamed, then the default to its own name (accepted, nothing changes):
    // the default stays where it is.
    const struct {
        int row;
        const char* typed;
        const char* nameFile;
        Strings listed;
    } more[] = {
        {0, "Erste", "/.media/usb/ztsel/Erste/imagename", {"Erste", "my-new-one"}},
        {1, "my-new-one", "/.media/hdd/ztsel/my-new-one/imagename", {"Erste", "my-new-one"}}};
    for (const auto& m : more) {
        Pick(m.row);
        DialogService::Shown.clear();
        TWAITform::ScriptedAnswers = {m.typed};
        Form1->SBrinominaClick();
        EXPECT_TRUE(DialogService::Shown.empty()) << m.typed << ": " << mbt::LastDialog();
        EXPECT_EQ(w.Box().BoxFile(m.nameFile), std::string(m.typed) + "\n");
        EXPECT_EQ(Items(Form1->LB_img), m.listed) << m.typed;
        EXPECT_EQ(Form1->DefaultIndex, 2) << m.typed;
        EXPECT_EQ(Config(w.Box()), ConfigWithDefault(w.Box(), "my-new-one")) << m.typed;
    }
    EXPECT_FALSE(mbt::FlashLeftMounted(w.Box()));
    ExpectUsablePage();
}

// A rename the box cannot carry out says so, and the image keeps its name and stays the
// default (here a hidden file stands where the folder would go).
TEST_F(ImageList, FailedRenameKeepsNameAndDefault) {
    BoxSimOptions o;
    o.media = "usb";
    o.images = {"usb/Stick"};
    road::World w(o);
    mbt::SeedSelector(w.Box(), ConfigWithDefault(w.Box(), "Stick"));
    ASSERT_EQ(w.Box().Exec("echo x > /.media/usb/ztsel/.hidden"), 0);
    Refresh();
    ASSERT_EQ(Items(Form1->LB_img), Strings{"Stick"});
    Pick(0);
    DialogService::Shown.clear();
    TWAITform::ScriptedAnswers = {".hidden"};
    Form1->SBrinominaClick();
    EXPECT_TRUE(Contains(mbt::LastDialog(), "could not rename")) << mbt::LastDialog();
    EXPECT_EQ(DialogService::Shown.back().dlgType, int(mtError));
    EXPECT_EQ(w.Box().BoxFile("/.media/usb/ztsel/Stick/imagename"), "Stick\n");
    EXPECT_EQ(Items(Form1->LB_img), Strings{"Stick"});
    EXPECT_EQ(Form1->DefaultIndex, 1);
    EXPECT_EQ(Config(w.Box()), ConfigWithDefault(w.Box(), "Stick"));
    ExpectUsablePage();
}

// An image whose name file is a link to a file of the box's own gets a name file of its own
// on rename; the box's file stays as it was.
TEST_F(ImageList, RenameWritesNoNameThroughALink) {
    BoxSimOptions o;
    o.media = "usb";
    o.images = {"usb/Stick"};
    road::World w(o);
    mbt::SeedSelector(w.Box(), ConfigWithDefault(w.Box(), "Stick"));
    ASSERT_EQ(w.Box().Exec("mkdir -p /etc && echo own > /etc/victim && rm "
                           "/.media/usb/ztsel/Stick/imagename && ln -s /etc/victim "
                           "/.media/usb/ztsel/Stick/imagename"),
              0);
    Refresh();
    ASSERT_EQ(Items(Form1->LB_img), Strings{"Stick"});
    Pick(0);
    DialogService::Shown.clear();
    TWAITform::ScriptedAnswers = {"Renamed"};
    Form1->SBrinominaClick();
    EXPECT_TRUE(DialogService::Shown.empty()) << mbt::LastDialog();
    EXPECT_EQ(w.Box().BoxFile("/etc/victim"), "own\n");
    EXPECT_EQ(w.Box().Exec("test ! -L /.media/usb/ztsel/Renamed/imagename"), 0);
    EXPECT_EQ(w.Box().BoxFile("/.media/usb/ztsel/Renamed/imagename"), "Renamed\n");
    ExpectUsablePage();
}

// Boot picture: an MPEG still of any size is uploaded whole over the one there; a file that
// does not begin 00 00 01 B3 (or cannot be read) is refused before anything is sent; a failed
// upload says so.
TEST_F(ImageList, BootPicture) {
    BoxSimOptions o;
    o.media = "hdd";
    o.images = {"hdd/Pictured"};
    road::World w(o);
    Refresh();
    const std::string bild = "/.media/hdd/ztsel/Pictured/root/platform/kernel/bild";
    std::string still("\x00\x00\x01\xb3", 4);
    std::mt19937 rng(7);
    for (int i = 0; i < 300000; ++i)
        still.push_back(char(rng()));
    const std::string good = w.Dir() + "/still.mvi";
    road::WriteFile(good, still);

    // Cancelled: nothing.
    Pick(0);
    ASSERT_TRUE(Form1->SBlogo->isEnabled());
    DialogService::Shown.clear();
    DialogService::ScriptedFileNames = {""};
    Form1->SBlogoClick();
    EXPECT_TRUE(DialogService::Shown.empty());
    ASSERT_FALSE(DialogService::FileDialogs.empty());
    EXPECT_EQ(DialogService::FileDialogs.back().caption.toStdString(), T(229));
    EXPECT_EQ(DialogService::FileDialogs.back().dir, ProgramFolder());

    // Not a still: refused, nothing reaches the box.
    const size_t ftpLog = BoxSim::ReadText(w.Box().FtpLog()).size();
    const struct {
        const char* what;
        std::string bytes; // "-": no such file
    } bad[] = {{"another MPEG start code", std::string("\x00\x00\x01\xba", 4) + "rest"},
               {"three bytes", std::string("\x00\x00\x01", 3)},
               {"no file", "-"}};
    for (const auto& b : bad) {
        const std::string file = w.Dir() + "/bad.bin";
        std::remove(file.c_str());
        if (b.bytes != "-")
            road::WriteFile(file, b.bytes);
        DialogService::Shown.clear();
        DialogService::ScriptedFileNames = {QString::fromStdString(file)};
        Form1->SBlogoClick();
        EXPECT_EQ(mbt::Dialogs(), Strings{T(230)}) << b.what;
        EXPECT_EQ(DialogService::Shown.back().beep, 16u) << b.what;
    }
    EXPECT_EQ(BoxSim::ReadText(w.Box().FtpLog()).size(), ftpLog) << "nothing reached the box";
    EXPECT_FALSE(BoxHas(w.Box(), bild));

    // A still, over an old picture.
    ASSERT_EQ(w.Box().Exec("mkdir -p /.media/hdd/ztsel/Pictured/root/platform/kernel && echo "
                           "old > " +
                           bild),
              0);
    DialogService::Shown.clear();
    DialogService::ScriptedFileNames = {QString::fromStdString(good)};
    Form1->SBlogoClick();
    EXPECT_EQ(mbt::Dialogs(), Strings{T(231)});
    EXPECT_EQ(w.Box().BoxFile(bild), still);

    // The folder cannot be made: the upload fails.
    ASSERT_EQ(w.Box().Exec("rm -rf /.media/hdd/ztsel/Pictured/root && echo x > "
                           "/.media/hdd/ztsel/Pictured/root"),
              0);
    DialogService::Shown.clear();
    DialogService::ScriptedFileNames = {QString::fromStdString(good)};
    Form1->SBlogoClick();
    ASSERT_EQ(DialogService::Shown.size(), 1u);
    EXPECT_EQ(mbt::LastDialog().rfind(T(232), 0), 0u) << mbt::LastDialog();
    EXPECT_EQ(DialogService::Shown.back().dlgType, int(mtError));
    ExpectUsablePage();
}

// Folder names a shell would run are listed, but delete, rename, boot picture and the terminal
// refuse them before anything reaches the box, whichever way they are called.
TEST_F(ImageList, HostileFolderNamesAreRefused) {
    BoxSimOptions o;
    o.media = "cf,usb";
    o.images = {"cf/x;reboot", "cf/$(touch p)", "usb/Plain"};
    road::World w(o);
    Refresh();
    const Strings listed = Items(Form1->LB_img);
    ASSERT_EQ(listed.size(), 3u);
    const size_t ftpLog = BoxSim::ReadText(w.Box().FtpLog()).size();
    const std::string still = w.Dir() + "/still.mvi";
    road::WriteFile(still, std::string("\x00\x00\x01\xb3rest", 8));
    for (int i = 0; i < 2; ++i) {
        const std::string& name = listed[size_t(i)];
        Pick(i);
        for (QPushButton* b :
             {Form1->SBrimuovi, Form1->SBrinomina, Form1->SBlogo, Form1->TelnetHereSB})
            EXPECT_FALSE(b->isEnabled()) << name << " " << b->objectName().toStdString();
        DialogService::Shown.clear();
        DialogService::ScriptedAnswers = {mrYes, mrOk};
        DialogService::ScriptedFileNames = {QString::fromStdString(still)};
        TWAITform::ScriptedAnswers = {"Renamed"};
        Form1->SBrimuoviClick();
        Form1->MB_DeleteImage(i);
        Form1->SBrinominaClick();
        Form1->SBlogoClick();
        Form1->TelnetHereSBClick();
        const Strings shown = mbt::Dialogs();
        ASSERT_EQ(shown.size(), 5u) << name;
        for (const std::string& s : shown)
            EXPECT_TRUE(Contains(s, "\"" + name + "\" cannot be")) << s;
        EXPECT_EQ(TWAITform::ScriptedAnswers.size(), 1u) << "no name was asked for " << name;
        EXPECT_FALSE(DialogService::ScriptedFileNames.empty()) << "no file asked for " << name;
    }
    EXPECT_EQ(Items(Form1->LB_img), listed);
    EXPECT_EQ(BoxSim::ReadText(w.Box().FtpLog()).size(), ftpLog) << "nothing reached the box";
    for (const std::string& name : {listed[0], listed[1]})
        EXPECT_TRUE(BoxHas(w.Box(), "/.media/cf/ztsel/" + name)) << name;
    for (const char* planted : {"/p", "/root/p", "/tmp/p", "/mnt/cf/ztsel/p"})
        EXPECT_FALSE(BoxHas(w.Box(), planted)) << planted;
    EXPECT_FALSE(Contains(BoxSim::ReadText(w.Box().StandInLog()), "reboot"));
    ExpectUsablePage();
}

// The terminal button opens the terminal window in the selected image's folder, or at "/" on
// the flash entry while the box runs its flash image.
TEST_F(ImageList, TerminalOpensInTheImage) {
    BoxSimOptions o;
    o.media = "usb";
    o.images = {"usb/Stick"};
    road::World w(o);
    Refresh();
    // The main window owns the terminal window; the pointer goes with the world.
    struct Terminal {
        Terminal() { TelnetForm = new TTelnetForm(Form1); }
        ~Terminal() { TelnetForm = nullptr; }
    } terminal;
    struct Case {
        QListWidget* list;
        const char* root;
    };
    for (const Case& c :
         {Case{Form1->LB_img, "/mnt/usb/ztsel/Stick"}, Case{Form1->LB_inflash, "/"}}) {
        (c.list == Form1->LB_img ? Form1->LB_inflash : Form1->LB_img)->clearSelection();
        c.list->setCurrentRow(0);
        Form1->LB_imgClick(c.list);
        ASSERT_TRUE(Form1->TelnetHereSB->isEnabled()) << c.root;
        Form1->TelnetHereSBClick();
        EXPECT_TRUE(TelnetForm->isVisible()) << c.root;
        EXPECT_EQ(TelnetForm->ImageRoot, c.root);
        EXPECT_TRUE(QTest::qWaitFor([] { return TelnetForm->TermPromptSeen; }, 15000)) << c.root;
        TelnetForm->hide();
    }
}

} // namespace
