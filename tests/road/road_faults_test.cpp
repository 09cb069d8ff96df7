// The main road when the box goes wrong: it stops answering at each stage, the connection
// drops while the flash is written, files planted in the box's /tmp, a hostile message of the
// day. Against the simulated box with the real PowerPC box tools.
#include <QCoreApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QStackedWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/dialogs.h"
#include "app/tform1.h"
#include "flash/embedded.h"
#include "flash/flash_run.h"
#include "forms/waitform.h"
#include "net/idftp.h"
#include "road_fixture.h"
#include "zip.h"

using road::Contains;
using road::LastDialog;
using road::T;

namespace {

class RoadFaults : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"ER", "RB", "BK", "RE"})
            ASSERT_TRUE(HasEmbeddedFile(name)) << "the simulation box builds are not embedded";
    }
    // Waits end after 2 s of silence here, not 30 s; FTP gives up as soon.
    static void ShortLimits() {
        Form1->SilenceLimitMs = 2000;
        Form1->IdFTP1->ReadTimeout = 2000;
    }
    static void ExpectUsableWindow() {
        EXPECT_TRUE(Form1->PageControl1->isEnabled());
        EXPECT_FALSE(WAITform->isVisible());
        EXPECT_EQ(Form1->BackupStage, 0);
        EXPECT_EQ(Form1->RestoreStage, 0);
        EXPECT_FALSE(Form1->FlashParsing);
        EXPECT_TRUE(Form1->BoxActivityText.empty());
        EXPECT_FALSE(Form1->BoxBeingWritten);
    }
};

// A box that stops answering ends the operation with a message naming what it was doing.
struct FreezeCase {
    const char* name;
    const char* operation; // "flash" or "backup"
    const char* slow;      // a slow flash partition ("slow N MS"), so the run lasts, or ""
    const char* freezeAt;  // the box stops answering once it has printed this
    const char* note;      // what the message must say about the box
};

class RoadFreeze : public RoadFaults, public ::testing::WithParamInterface<FreezeCase> {};

TEST_P(RoadFreeze, EndsWithAMessageAndAUsableWindow) {
    const FreezeCase& c = GetParam();
    road::World w;
    ShortLimits();
    road::WriteFile(w.Box().HostPath("/dev/mtd/faults"), std::string(c.slow) + "\n");
    const auto hook = road::OnBoxLine(c.freezeAt, [&w] { w.Box().Freeze(); });
    const auto started = std::chrono::steady_clock::now();
    DialogService::ScriptedAnswers = {mrYes, mrOk};
    if (std::string(c.operation) == "flash") {
        const std::string image = road::MakeCramfs(w.Dir(), "f.img", 512 * 1024, 3);
        Form1->DragDropPanel1FileDropped(QString::fromStdString(image));
    } else {
        DialogService::ScriptedFileNames = {QString::fromStdString(w.Dir() + "/b.ztz")};
        Form1->SB_flashBackupClick();
    }
    QObject::disconnect(hook);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_LT(seconds, 30.0) << "the operation waited on a box that had stopped answering";
    const std::string shown = LastDialog();
    EXPECT_TRUE(Contains(shown, "has not answered")) << shown;
    EXPECT_TRUE(Contains(shown, " 2 seconds")) << shown;
    EXPECT_TRUE(Contains(shown, c.note)) << shown;
    EXPECT_EQ(DialogService::Shown.back().dlgType, int(mtError));
    ExpectUsableWindow();
    w.Box().Thaw();
}

INSTANTIATE_TEST_SUITE_P(
    Stages, RoadFreeze,
    ::testing::Values(
        // Right after the login (the FTP login comes next), and at the first command.
        FreezeCase{"RightAfterTheLogin", "flash", "", "ZT>", "switched on"},
        FreezeCase{"AtTheFirstCommand", "flash", "", "cp /proc/bus/dreambox", "switched on"},
        FreezeCase{"DuringTheErase", "flash", "slow 3 300", "--- Er ", flash::kFlashWritingNote},
        FreezeCase{"WhileBkWrites", "backup", "slow 1 300", "--- Bkj ", flash::kBackupReadingNote}),
    [](const auto& info) { return std::string(info.param.name); });

// The PC loses the connection while er writes: er goes on and reboots the box, so the message
// says so instead of calling the flash incomplete.
TEST_F(RoadFaults, ConnectionLostWhileWritingSaysTheBoxGoesOn) {
    road::World w;
    road::WriteFile(w.Box().HostPath("/dev/mtd/faults"), "slow 0 300\n");
    const auto hook = road::OnBoxLine("--- Wr ", [&w] { w.Box().DropSessions(); });
    const std::string image = road::MakeCramfs(w.Dir(), "d.img", 1024 * 1024, 4);
    DialogService::ScriptedAnswers = {mrYes, mrOk};
    Form1->DragDropPanel1FileDropped(QString::fromStdString(image));
    QObject::disconnect(hook);
    const std::string shown = LastDialog();
    EXPECT_TRUE(Contains(shown, "The connection to the box was lost")) << shown;
    EXPECT_TRUE(Contains(shown, "Leave it switched on: it restarts by itself")) << shown;
    EXPECT_FALSE(Contains(shown, "was not completed")) << shown;
    ExpectUsableWindow();
}

// Closing the window while the flash is written is refused; the flash goes on and ends.
TEST_F(RoadFaults, ClosingWhileTheFlashIsWrittenIsRefused) {
    road::World w;
    road::WriteFile(w.Box().HostPath("/dev/mtd/faults"), "slow 3 20\n");
    const auto hook = road::OnBoxLine("--- Er ", [] { Form1->close(); });
    const std::string image = road::MakeCramfs(w.Dir(), "c.img", 64 * 1024, 6);
    DialogService::ScriptedAnswers = {mrYes, mrOk, mrOk};
    Form1->DragDropPanel1FileDropped(QString::fromStdString(image));
    QObject::disconnect(hook);
    ASSERT_EQ(DialogService::Shown.size(), 3u) << LastDialog();
    EXPECT_TRUE(Contains(DialogService::Shown[1].text.toStdString(), "writing its flash"));
    EXPECT_EQ(DialogService::Shown[2].dlgType, int(mtInformation)) << LastDialog();
    EXPECT_TRUE(Form1->isVisible());
    ExpectUsableWindow();
}

// Closing it during a backup asks; stopping ends the backup and then closes the window,
// leaving no progress window behind.
TEST_F(RoadFaults, ClosingDuringABackupStopsItAndThenCloses) {
    road::World w;
    road::WriteFile(w.Box().HostPath("/dev/mtd/faults"), "slow 1 300\n");
    const auto hook = road::OnBoxLine("--- Bkj ", [] { Form1->close(); });
    DialogService::ScriptedFileNames = {QString::fromStdString(w.Dir() + "/b.ztz")};
    DialogService::ScriptedAnswers = {mrYes};
    Form1->SB_flashBackupClick();
    QObject::disconnect(hook);
    ASSERT_EQ(DialogService::Shown.size(), 1u) << LastDialog();
    EXPECT_EQ(DialogService::Shown[0].dlgType, int(mtConfirmation));
    EXPECT_TRUE(Form1->isVisible()); // until the operation has ended
    for (int i = 0; i < 100 && Form1->isVisible(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(Form1->isVisible());
    EXPECT_FALSE(WAITform->isVisible());
    EXPECT_FALSE(road::Exists(w.Dir() + "/b.ztz"));
    EXPECT_TRUE(Form1->PageControl1->isEnabled());
}

// Links planted where the uploads go never receive what is uploaded.
TEST_F(RoadFaults, PlantedLinksAreReplacedNotWrittenThrough) {
    road::World w;
    const std::string victim = w.Box().HostPath("/tmp/victim");
    road::WriteFile(victim, "keep");
    for (const char* target : {"/tmp/img", "/tmp/er", "/tmp/rb"})
        ASSERT_EQ(w.Box().Exec(std::string("ln -sf /tmp/victim ") + target), 0);
    const std::string image = road::MakeCramfs(w.Dir(), "l.img", 64 * 1024, 5);
    DialogService::ScriptedAnswers = {mrYes, mrOk};
    Form1->DragDropPanel1FileDropped(QString::fromStdString(image));
    ASSERT_EQ(DialogService::Shown.size(), 2u) << LastDialog();
    EXPECT_EQ(DialogService::Shown[1].dlgType, int(mtInformation)) << LastDialog();
    EXPECT_EQ(road::ReadFile(victim), "keep");

    // The restore's uploads too.
    DialogService::ResetTestHook();
    DialogService::Headless = true;
    const std::string jimg = w.Dir() + "/jimg", cimg = w.Dir() + "/cimg";
    road::WriteFile(jimg, std::string(1835008, 'J'));
    road::WriteFile(cimg, road::ReadFile(image));
    TZip zip;
    zip.HeaderMagic = "ZANTROVELLE FBKP";
    zip.HeaderLabel = std::string(32, '\0');
    const std::string backup = w.Dir() + "/r.ztz";
    zip.Compress(backup, {jimg, cimg});
    for (const char* target : {"/tmp/jimg", "/tmp/cimg", "/tmp/re", "/tmp/goc"})
        ASSERT_EQ(w.Box().Exec(std::string("ln -sf /tmp/victim ") + target), 0);
    DialogService::ScriptedAnswers = {mrYes, mrOk};
    Form1->DragDropPanel1FileDropped(QString::fromStdString(backup));
    ASSERT_FALSE(DialogService::Shown.empty());
    EXPECT_EQ(DialogService::Shown.back().dlgType, int(mtInformation)) << LastDialog();
    EXPECT_EQ(road::ReadFile(victim), "keep");
}

// A box that asks no password, whose message of the day speaks of passwords: the saved
// password is never typed into its shell.
TEST_F(RoadFaults, SavedPasswordNeverReachesTheShellOfABoxAskingNone) {
    BoxSimOptions o;
    o.noPassword = true;
    const std::string motd = ::testing::TempDir() + "motd";
    road::WriteFile(motd, "Password changes: none since 2004\nPassword:\n");
    o.files = {{motd, "/etc/motd"}};
    road::World w(o);
    Form1->Password->setText("x;touch /tmp/p;echo");
    Form1->TempDirAndConnect(0);
    EXPECT_TRUE(Form1->LoggedIn);
    Form1->TelnetString("sync", true);
    Form1->WaitPrompt(5000);
    Form1->TempDirAndConnect(1);
    EXPECT_FALSE(road::Exists(w.Box().HostPath("/tmp/p"))) << "the password ran as a command";
    EXPECT_TRUE(DialogService::Shown.empty()) << LastDialog();
}

} // namespace
