// The main road end to end: flash, flash backup and restore against the simulated box, driven
// through the flash page's drop handler and the dialog service. The box runs the PowerPC
// builds of er, bk, re and rb (simulation device backend) under qemu.
#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QProgressBar>
#include <QStackedWidget>
#include <QUrl>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include <sys/inotify.h>
#include <unistd.h>

#include "app/dialogs.h"
#include "app/qt_text.h"
#include "app/tform1.h"
#include "flash/embedded.h"
#include "forms/waitform.h"
#include "road_fixture.h"
#include "zip.h"

namespace fs = std::filesystem;
using road::AllDialogs;
using road::Contains;
using road::LastDialog;
using road::T;

namespace {

constexpr size_t kJffs = 1835008;
constexpr size_t kCramfs = 6291456;

// Follows the two partition images in the box's /tmp through the kernel's file events, so
// that none is missed however short its stay: whether each lay there, and whether both did at
// the same time. The events queue up in the kernel until Read() takes them in order.
class PartitionImagesWatch {
public:
    explicit PartitionImagesWatch(const std::string& dir) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0)
            inotify_add_watch(fd_, dir.c_str(),
                              IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM);
        jimg_ = road::Exists(dir + "/jimg");
        cimg_ = road::Exists(dir + "/cimg");
        Note();
    }
    ~PartitionImagesWatch() {
        if (fd_ >= 0)
            close(fd_);
    }
    // Takes the events so far; false when they cannot be followed (no watch, or events lost).
    bool Read() {
        if (fd_ < 0)
            return false;
        alignas(inotify_event) char buf[64 * 1024];
        for (ssize_t n; (n = read(fd_, buf, sizeof buf)) > 0;) {
            for (char* p = buf; p < buf + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                p += sizeof(inotify_event) + e->len;
                if (e->mask & IN_Q_OVERFLOW)
                    lost_ = true;
                const bool here = e->mask & (IN_CREATE | IN_MOVED_TO);
                const std::string name = e->len ? e->name : "";
                if (name == "jimg")
                    jimg_ = here;
                else if (name == "cimg")
                    cimg_ = here;
                Note();
            }
        }
        return !lost_;
    }
    bool sawJimg = false, sawCimg = false, both = false;

private:
    void Note() {
        sawJimg |= jimg_;
        sawCimg |= cimg_;
        both |= jimg_ && cimg_;
    }
    int fd_ = -1;
    bool jimg_ = false, cimg_ = false, lost_ = false;
};

// The main window is left idle after every operation, whatever its outcome.
void ExpectIdle() {
    EXPECT_EQ(Form1->BackupStage, 0);
    EXPECT_EQ(Form1->RestoreStage, 0);
    EXPECT_FALSE(Form1->ShowFtpProgress);
    EXPECT_FALSE(Form1->FlashParsing);
    EXPECT_FALSE(Form1->Timer1->isActive());
    EXPECT_FALSE(Form1->flashtimer->isActive());
    EXPECT_FALSE(WAITform->isVisible());
    EXPECT_TRUE(Form1->PageControl1->isEnabled());
}

class Road : public ::testing::Test {
protected:
    // The operations that run box tools need their simulation box builds.
    static bool ToolsMissing() {
        for (const char* name : {"ER", "RB", "BK", "RE"})
            if (!HasEmbeddedFile(name))
                return true;
        return false;
    }

    // Drops a file on the flash page as the desktop does.
    static void DropOnFlashPage(const std::vector<std::string>& paths) {
        QMimeData mime;
        QList<QUrl> urls;
        for (const auto& p : paths)
            urls << QUrl::fromLocalFile(Q(p));
        mime.setUrls(urls);
        const QPoint at(10, 10);
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Form1->DragDropPanel1, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Form1->DragDropPanel1, &drop);
    }
};

// Tests that run the box tools, which need their simulation box builds.
class RoadTools : public Road {
protected:
    void SetUp() override {
        if (!ToolsMissing())
            return;
        // In CI the box builds are always made: their absence is a fault, not a reason to skip.
        if (qEnvironmentVariable("CI") == "true")
            FAIL() << "the simulation box builds of the flash tools are not embedded";
        GTEST_SKIP() << "the simulation box builds of the flash tools are not made";
    }
};

// Forgets the dialogs shown so far; later ones answer their first button unless scripted.
void FreshDialogs() {
    DialogService::ResetTestHook();
    DialogService::Headless = true;
}

// The image the box's image partition holds: the first size bytes of /dev/mtd/0.
void ExpectFlashed(road::World& w, const std::string& image) {
    const std::string want = road::ReadFile(image);
    const std::string got = w.Partition(0, want.size());
    EXPECT_TRUE(got == want) << "the image partition does not hold the image";
}

// Flashes an image through the drop handler, answering Yes and OK; expects the final report
// and the image in the box's image partition.
void FlashExpectingSuccess(road::World& w, const std::string& image) {
    FreshDialogs();
    DialogService::ScriptedAnswers = {mrYes, mrOk};
    Form1->DragDropPanel1FileDropped(Q(image));
    ASSERT_EQ(DialogService::Shown.size(), 2u) << AllDialogs();
    EXPECT_EQ(DialogService::Shown[1].dlgType, int(mtInformation)) << LastDialog();
    ExpectFlashed(w, image);
    ExpectIdle();
}

TEST_F(RoadTools, FlashesASmallImageAndShowsTheTelevisionMessage) {
    road::World w;
    // Shell characters in the name reach the box only as data.
    const std::string image =
        road::MakeCramfs(w.Dir(), "it's my image $(reboot) `halt`.img", 64 * 1024, 7);
    Form1->StandByCheckBox->setChecked(false);
    // An address pasted with a blank after it serves the connection and the message alike.
    Form1->IP->setText(Q(w.Box().Address() + " "));
    DialogService::ScriptedAnswers = {mrYes, mrOk};
    Form1->DragDropPanel1FileDropped(Q(image));

    ASSERT_EQ(DialogService::Shown.size(), 2u) << AllDialogs();
    const std::string name = fs::path(image).filename().string();
    EXPECT_EQ(DialogService::Shown[0].text.toStdString(), T(26) + " \"" + name + "\"?");
    const std::string report = LastDialog();
    EXPECT_EQ(report.rfind(T(40) + " \"" + name + "\" " + T(41) + "\r\r" + T(37) + " ", 0), 0u)
        << report;
    EXPECT_TRUE(Contains(report, T(38)) && Contains(report, T(39))) << report;
    EXPECT_EQ(Form1->LB_flash->text().toStdString(), report.substr(report.rfind('\r') + 1));
    EXPECT_FALSE(Form1->LB_flash->isHidden()); // the blinking ended with the line shown
    EXPECT_FALSE(Form1->flashtimer->isActive());
    ExpectFlashed(w, image);

    const std::string web = road::ReadFile(w.Box().WebLog());
    EXPECT_TRUE(Contains(
        web, "xmessage?timeout=360&caption=Zantrovelle&body=" + T(45) +
                 "%20it%27s%20my%20image%20%24%28reboot%29%20%60halt%60.img.%20%20%20%20" + T(46)))
        << web;
    const std::string standins = road::ReadFile(w.Box().StandInLog());
    EXPECT_FALSE(Contains(standins, "reboot")) << standins;
    EXPECT_FALSE(Contains(standins, "halt")) << standins;
    EXPECT_FALSE(Contains(standins, "killall")) << standins;

    EXPECT_EQ(Form1->RecentImages, std::vector<std::string>{image});
    EXPECT_EQ(Form1->LB_recent->item(0)->text().toStdString(), name);
    EXPECT_EQ(Form1->Lab_percento->text(), "100% (0)");
    EXPECT_EQ(Form1->PBar_percento->value(), 100);
    ExpectIdle();
}

TEST_F(RoadTools, FlashesASixMegabyteImageDroppedOnThePage) {
    road::World w;
    const std::string image = road::MakeCramfs(w.Dir(), "full.img", 5900 * 1024, 3);
    ASSERT_LE(fs::file_size(image), kCramfs);
    w.FillPartition(0, 'x');
    Form1->StandByCheckBox->setChecked(true);
    DialogService::ScriptedAnswers = {mrYes, mrOk};
    const auto t0 = std::chrono::steady_clock::now();
    DropOnFlashPage({image});
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    RecordProperty("flash_seconds", std::to_string(s));

    ASSERT_EQ(DialogService::Shown.size(), 2u) << AllDialogs();
    EXPECT_EQ(DialogService::Shown[1].dlgType, int(mtInformation)) << LastDialog();
    ExpectFlashed(w, image);
    // The stand-by option stops the box's start script and user interface instead of
    // showing a message.
    EXPECT_TRUE(Contains(road::ReadFile(w.Box().StandInLog()), "killall -9 rcS enigma"));
    EXPECT_FALSE(Contains(road::ReadFile(w.Box().WebLog()), "xmessage"));
    ExpectIdle();
}

TEST_F(Road, RefusesFilesThatAreNotFlashableWithoutTouchingTheBox) {
    road::World w;
    const std::string big = road::MakeCramfs(w.Dir(), "big.img", 6400 * 1024, 4);
    ASSERT_GT(fs::file_size(big), kCramfs);
    const std::string mbkp = w.Dir() + "/image.ztz";
    road::WriteFile(mbkp, std::string("ZNTRVL OE01 MBKP") + std::string(64, '\0'));
    const std::string unknown = w.Dir() + "/notes $(reboot).txt";
    road::WriteFile(unknown, "just some text, long enough to have 32 bytes in it");
    const std::string tiny = w.Dir() + "/tiny.img";
    road::WriteFile(tiny, "Compressed ROMFS");

    const struct {
        std::string file, dialog;
    } cases[] = {
        {big, "\"big.img\" " + T(28) + "\r" + T(29)},
        {mbkp, "\"image.ztz\"\r" + T(191) + "\r" + T(192)},
        {unknown, "\"notes $(reboot).txt\" " + T(27)},
        {tiny, "\"tiny.img\" " + T(27)},
        {w.Dir() + "/missing.img", "\"missing.img\" " + T(27)},
    };
    for (const auto& c : cases) {
        FreshDialogs();
        Form1->DragDropPanel1FileDropped(Q(c.file));
        ASSERT_EQ(DialogService::Shown.size(), 1u) << c.file;
        EXPECT_EQ(DialogService::Shown[0].text.toStdString(), c.dialog);
        EXPECT_EQ(DialogService::Shown[0].dlgType, int(mtError));
        EXPECT_EQ(DialogService::Shown[0].beep, 16u);
        ExpectIdle();
    }
    // Several files dropped at once: one procedure each, in turn.
    FreshDialogs();
    DropOnFlashPage({mbkp, unknown, big});
    ASSERT_EQ(DialogService::Shown.size(), 3u);
    EXPECT_EQ(DialogService::Shown[0].text.toStdString(), cases[1].dialog);
    EXPECT_EQ(DialogService::Shown[1].text.toStdString(), cases[2].dialog);
    EXPECT_EQ(DialogService::Shown[2].text.toStdString(), cases[0].dialog);

    EXPECT_EQ(road::ReadFile(w.Box().FtpLog()).find("USER"), std::string::npos);
    EXPECT_TRUE(Form1->RecentImages.empty());
}

// er reports verify errors and writes the chunk again; the report counts them.
TEST_F(RoadTools, CountsInjectedVerifyErrors) {
    road::World w;
    const std::string image = road::MakeCramfs(w.Dir(), "v.img", 400 * 1024, 17);
    // Two read-backs come back with a bit flipped, once each.
    road::WriteFile(w.Box().HostPath("/dev/mtd/faults"),
                    "flip-once 0 1000 3\nflip-once 0 300000 5\n");
    DialogService::ScriptedAnswers = {mrYes, mrOk};
    Form1->DragDropPanel1FileDropped(Q(image));
    ASSERT_EQ(DialogService::Shown.size(), 2u) << AllDialogs();
    EXPECT_TRUE(Contains(LastDialog(), "\r(2 " + T(44) + ")\r" + T(37))) << LastDialog();
    EXPECT_EQ(Form1->VerifyErrorCount, 2);
    EXPECT_EQ(Form1->Lab_percento->text(), "100% (2)");
    ExpectFlashed(w, image);
    ExpectIdle();
}

// A block that cannot be erased outside the image does not stop the flash.
TEST_F(RoadTools, GoesOnAfterAnEraseFailureOutsideTheImage) {
    road::World w;
    const std::string image = road::MakeCramfs(w.Dir(), "e.img", 200 * 1024, 19);
    road::WriteFile(w.Box().HostPath("/dev/mtd/faults"), "erase-fail 3 7000000\n");
    FlashExpectingSuccess(w, image);
    // /dev/mtd/3 spans /dev/mtd/1: its erase reached the settings partition except that block.
    const std::string jffs = w.Partition(1, kJffs);
    ASSERT_EQ(jffs.size(), kJffs);
    EXPECT_EQ(jffs[0], '\xff');
    EXPECT_NE(jffs[7000000 - kCramfs], '\xff');
    ExpectIdle();
}

// A block of the image that cannot be erased ends in er's fatal verify failure: the flash
// stops with an error instead of waiting for a write that never ends.
TEST_F(RoadTools, StopsWithAnErrorWhenErWritesNoMore) {
    road::World w;
    const std::string image = road::MakeCramfs(w.Dir(), "f.img", 200 * 1024, 23);
    w.FillPartition(0, 'x'); // old contents that only an erase clears
    road::WriteFile(w.Box().HostPath("/dev/mtd/faults"),
                    "erase-fail 3 131072\nerase-fail 0 131072\n");
    DialogService::ScriptedAnswers = {mrYes, mrOk};
    Form1->DragDropPanel1FileDropped(Q(image));
    ASSERT_EQ(DialogService::Shown.size(), 2u) << AllDialogs();
    EXPECT_EQ(DialogService::Shown[1].dlgType, int(mtError));
    EXPECT_TRUE(Contains(LastDialog(), "*** MTD VERIFY FAILURE!")) << LastDialog();
    EXPECT_TRUE(Form1->IM_step5->pixmap().cacheKey() != 0);
    ExpectIdle();
}

// A backup that fails half-way leaves nothing behind that would stop the next flash.
TEST_F(RoadTools, FlashesAfterAFailedBackup) {
    road::World w;
    const std::string image = road::MakeCramfs(w.Dir(), "after-bk.img", 64 * 1024, 29);
    // The download of the settings partition file breaks off; bk waits for /tmp/goc then.
    w.Box().SetFault(BoxSim::Fault::FtpDrop, true, "1000000");
    DialogService::ScriptedFileNames = {Q(w.Dir() + "/b.ztz")};
    DialogService::ScriptedAnswers = {mrOk};
    Form1->SB_flashBackupClick();
    ASSERT_EQ(DialogService::Shown.size(), 1u) << AllDialogs();
    EXPECT_EQ(DialogService::Shown[0].dlgType, int(mtError));
    EXPECT_FALSE(road::Exists(w.Dir() + "/b.ztz"));
    ExpectIdle();
    w.Box().SetFault(BoxSim::Fault::FtpDrop, false);

    FlashExpectingSuccess(w, image);
}

// re survives a block of the settings partition that cannot be erased, but the restore stops
// at once: the settings would not be what the backup holds.
TEST_F(RoadTools, StopsARestoreAtAnEraseFailure) {
    road::World w;
    const std::string jimg = w.Dir() + "/jimg", cimg = w.Dir() + "/cimg";
    road::WriteFile(jimg, std::string(kJffs, 'J'));
    fs::copy_file(road::MakeCramfs(w.Dir(), "r.img", 64 * 1024, 31), cimg);
    TZip zip;
    zip.HeaderMagic = "ZANTROVELLE FBKP";
    zip.HeaderLabel = std::string(32, '\0');
    const std::string backup = w.Dir() + "/erase.ztz";
    zip.Compress(backup, {jimg, cimg});
    const std::string mtd0 = w.Partition(0, kCramfs);
    road::WriteFile(w.Box().HostPath("/dev/mtd/faults"), "erase-fail 1 262144\n");
    DialogService::ScriptedAnswers = {mrYes, mrOk};
    Form1->DragDropPanel1FileDropped(Q(backup));
    ASSERT_EQ(DialogService::Shown.size(), 2u) << AllDialogs();
    EXPECT_EQ(LastDialog(), "error while restore");
    EXPECT_TRUE(w.Partition(0, kCramfs) == mtd0) << "the image partition was written";
    EXPECT_FALSE(road::Exists(w.Box().HostPath("/tmp/goc")));
    ExpectIdle();
}

// Only a box whose model this connection read as one of the DM7000 family is flashed.
class RefusedModel : public Road, public ::testing::WithParamInterface<const char*> {};

TEST_P(RefusedModel, IsNotFlashed) {
    const char* model = GetParam();
    road::World w(model);
    const std::string image = road::MakeCramfs(w.Dir(), "m.img", 16 * 1024, 5);
    const std::string before = w.Partition(0, kCramfs);
    // A model read from an earlier box must not count for this one.
    Form1->ModelPrefix = "DM7000 ";
    DialogService::ScriptedAnswers = {mrYes, mrOk};
    Form1->DragDropPanel1FileDropped(Q(image));
    ASSERT_EQ(DialogService::Shown.size(), 2u) << AllDialogs();
    EXPECT_EQ(LastDialog(), T(294) + " " + Form1->ModelPrefix);
    EXPECT_EQ(Form1->ModelPrefix, std::string(model) == "DM7020" ? "DM7020 " : "");
    EXPECT_FALSE(Contains(road::ReadFile(w.Box().FtpLog()), "STOR"));
    EXPECT_TRUE(w.Partition(0, kCramfs) == before);
    ExpectIdle();
    if (std::string(model) == "DM7020") {
        // The flash backup is refused on a DM7020 too, with a warning.
        FreshDialogs();
        DialogService::ScriptedFileNames = {Q(w.Dir() + "/b.ztz")};
        Form1->SB_flashBackupClick();
        ASSERT_EQ(DialogService::Shown.size(), 1u) << AllDialogs();
        EXPECT_EQ(LastDialog(), T(293) + " DM7020 ");
        EXPECT_EQ(DialogService::Shown[0].dlgType, int(mtWarning));
        EXPECT_FALSE(road::Exists(w.Dir() + "/b.ztz"));
        EXPECT_FALSE(Contains(road::ReadFile(w.Box().FtpLog()), "STOR"));
        ExpectIdle();
    }
}

INSTANTIATE_TEST_SUITE_P(Models, RefusedModel, ::testing::Values("DM7020", "none"),
                         [](const auto& info) { return std::string(info.param); });

// The flash backup and its restore on one box.
TEST_F(RoadTools, BacksUpTheFlashAndWritesItBack) {
    road::World w;
    // The image partition holds a cramfs image followed by other bytes; the settings partition
    // a pattern of its own.
    const std::string image = road::MakeCramfs(w.Dir(), "in-flash.img", 300 * 1024, 9);
    w.FillPartition(0, 'c');
    {
        std::string mtd0 = w.Partition(0, kCramfs);
        const std::string img = road::ReadFile(image);
        mtd0.replace(0, img.size(), img);
        road::WriteFile(w.Box().HostPath("/dev/mtd/0"), mtd0);
    }
    w.FillPartition(1, 'j');
    const std::string mtd0 = w.Partition(0, kCramfs);
    const std::string mtd1 = w.Partition(1, kJffs);

    // Watch the box's /tmp while the backup runs: never both partition images at once.
    PartitionImagesWatch images(w.Box().HostPath("/tmp"));

    const std::string backup = w.Dir() + "/My_Flash_Image_Backup.flash";
    DialogService::ScriptedFileNames = {Q(backup)};
    DialogService::ScriptedAnswers = {mrOk};
    Form1->SB_flashBackupClick();
    ASSERT_TRUE(images.Read()) << "the box's /tmp could not be followed";
    ASSERT_EQ(DialogService::Shown.size(), 1u) << AllDialogs();
    EXPECT_EQ(LastDialog(), T(188));
    ExpectIdle();
    ASSERT_TRUE(road::Exists(backup)) << "the offered name keeps its extension";
    EXPECT_FALSE(images.both) << "jimg and cimg lay in the box's /tmp at the same time";
    EXPECT_TRUE(images.sawJimg);
    EXPECT_TRUE(images.sawCimg);
    for (const char* left : {"/tmp/jimg", "/tmp/cimg", "/tmp/goc", "/tmp/bk"})
        EXPECT_FALSE(road::Exists(w.Box().HostPath(left))) << left;

    // The container: its magic, and members that unzip and 7-Zip read back as the partitions.
    EXPECT_EQ(road::ReadFile(backup).substr(0, 16), "ZANTROVELLE FBKP");
    const std::string x1 = w.Dir() + "/unzip", x2 = w.Dir() + "/7z";
    fs::create_directories(x1);
    const int unzipRc = road::Run({"unzip", "-qq", "-o", backup, "-d", x1});
    EXPECT_EQ(unzipRc, 0); // the offsets count the header in front: no warning either
    EXPECT_TRUE(road::ReadFile(x1 + "/jimg") == mtd1);
    EXPECT_TRUE(road::ReadFile(x1 + "/cimg") == mtd0);
    const int szRc = road::Run({"7zz", "x", "-y", "-o" + x2, backup});
    EXPECT_EQ(szRc, 0);
    EXPECT_TRUE(road::ReadFile(x2 + "/jimg") == mtd1);
    EXPECT_TRUE(road::ReadFile(x2 + "/cimg") == mtd0);

    // Write it back over other contents, with left-overs of a failed run in the box's /tmp
    // that would let re begin its second half with the wrong image.
    w.FillPartition(0, 'Q');
    w.FillPartition(1, 'R');
    road::WriteFile(w.Box().HostPath("/tmp/goc"), "old");
    road::WriteFile(w.Box().HostPath("/tmp/cimg"), road::ReadFile(image));
    FreshDialogs();
    DialogService::ScriptedAnswers = {mrYes, mrOk};
    Form1->StandByCheckBox->setChecked(false); // no stand-by call then
    Form1->DragDropPanel1FileDropped(Q(backup));
    ASSERT_EQ(DialogService::Shown.size(), 2u) << AllDialogs();
    EXPECT_EQ(DialogService::Shown[0].text.toStdString(),
              T(193) + " \"My_Flash_Image_Backup.flash\"?");
    EXPECT_EQ(LastDialog(), T(204) + "\r\r" + T(213) + "\r" + T(214));
    EXPECT_TRUE(w.Partition(0, kCramfs) == mtd0);
    EXPECT_TRUE(w.Partition(1, kJffs) == mtd1);
    EXPECT_FALSE(Contains(road::ReadFile(w.Box().WebLog()), "standby"));
    ExpectIdle();
}

// A damaged or unfit backup is refused before anything reaches the box.
TEST_F(Road, RefusesADamagedBackupAndLeavesTheFlashAlone) {
    road::World w;
    const std::string image = road::MakeCramfs(w.Dir(), "c.img", 100 * 1024, 11);
    const std::string jimg = w.Dir() + "/jimg", cimg = w.Dir() + "/cimg";
    road::WriteFile(jimg, std::string(4096, 'J'));
    fs::copy_file(image, cimg);
    auto container = [&](const std::string& name, const std::vector<std::string>& members) {
        TZip zip;
        zip.HeaderMagic = "ZANTROVELLE FBKP";
        zip.HeaderLabel = std::string(32, '\0');
        zip.Overwrite = true;
        const std::string out = w.Dir() + "/" + name;
        zip.Compress(out, members);
        return out;
    };
    const std::string good = container("good.ztz", {jimg, cimg});
    std::string bytes = road::ReadFile(good);
    const std::string crc = w.Dir() + "/crc.ztz";
    bytes[bytes.size() / 2] ^= 0x55; // inside the member data: the CRC no longer matches
    road::WriteFile(crc, bytes);
    const std::string onlyJ = container("only-jimg.ztz", {jimg});
    road::WriteFile(cimg, std::string(8192, 'n')); // not a cramfs image
    const std::string notCramfs = container("not-cramfs.ztz", {jimg, cimg});
    fs::copy_file(image, cimg, fs::copy_options::overwrite_existing);
    road::WriteFile(jimg, std::string(kJffs + 1, 'J'));
    const std::string bigJ = container("big-jimg.ztz", {jimg, cimg});
    // A few kilobytes that would unpack to 16 MiB: stopped at the partition's size.
    road::WriteFile(jimg, std::string(16 << 20, 'J'));
    const std::string bomb = container("bomb.ztz", {jimg, cimg});
    ASSERT_LT(fs::file_size(bomb), 200000u);

    const std::string mtd0 = w.Partition(0, kCramfs), mtd1 = w.Partition(1, kJffs);
    for (const std::string& b : {crc, onlyJ, notCramfs, bigJ, bomb}) {
        FreshDialogs();
        DialogService::ScriptedAnswers = {mrYes, mrOk, mrOk, mrOk};
        Form1->DragDropPanel1FileDropped(Q(b));
        ASSERT_GE(DialogService::Shown.size(), 2u) << b;
        EXPECT_TRUE(Contains(LastDialog(), "cannot be restored")) << b << ": " << AllDialogs();
        if (b == bigJ || b == bomb) {
            EXPECT_TRUE(Contains(LastDialog(), "jimg: larger than 1835008 bytes, not extracted"))
                << b << ": " << AllDialogs();
        }
        ExpectIdle();
    }
    EXPECT_FALSE(Contains(road::ReadFile(w.Box().FtpLog()), "USER"));
    EXPECT_TRUE(w.Partition(0, kCramfs) == mtd0);
    EXPECT_TRUE(w.Partition(1, kJffs) == mtd1);
}

// A restore that fails on the way leaves nothing behind that would stop the next flash.
TEST_F(RoadTools, FlashesAfterAFailedRestore) {
    road::World w;
    const std::string image = road::MakeCramfs(w.Dir(), "after.img", 64 * 1024, 13);
    const std::string jimg = w.Dir() + "/jimg", cimg = w.Dir() + "/cimg";
    road::WriteFile(jimg, std::string(kJffs, 'J'));
    const std::string big = road::MakeCramfs(w.Dir(), "cimg.src", 3000 * 1024, 14);
    fs::copy_file(big, cimg);
    TZip zip;
    zip.HeaderMagic = "ZANTROVELLE FBKP";
    zip.HeaderLabel = std::string(32, '\0');
    const std::string backup = w.Dir() + "/fails.ztz";
    zip.Compress(backup, {jimg, cimg});

    // The FTP server drops the upload of the image partition file: re is then running on the
    // box, between its two halves.
    w.Box().SetFault(BoxSim::Fault::FtpDrop, true, "2000000");
    DialogService::ScriptedAnswers = {mrYes, mrOk};
    Form1->DragDropPanel1FileDropped(Q(backup));
    ASSERT_EQ(DialogService::Shown.size(), 2u) << AllDialogs();
    EXPECT_EQ(DialogService::Shown[1].dlgType, int(mtError)) << LastDialog();
    ExpectIdle();
    w.Box().SetFault(BoxSim::Fault::FtpDrop, false);

    FlashExpectingSuccess(w, image);
}

} // namespace
