// Mounting and formatting a USB stick or a CF card against the simulated box, whose media hold
// a file system on the whole device, on the first partition, or none; the refusals that keep
// a medium in use from being erased; a box that stops answering during a format.
#include <QApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "config_test.h"
#include "flash/embedded.h"
#include "forms/waitform.h"

using namespace config_test;

namespace {

const std::string kCf = "/dev/ide/host0/bus0/target0/lun0/";
const std::string kCf7020 = "/dev/ide/host1/bus0/target0/lun0/";
const std::string kUsb = "/dev/scsi/host0/bus0/target0/lun0/";

BoxSimOptions Box(const std::string& media, const std::string& model = "DM7000") {
    BoxSimOptions o;
    o.media = media;
    o.model = model;
    return o;
}

// The CF card is measured with the box tool df2, which needs its simulation box build.
class Media : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HasEmbeddedFile("DF"))
            GTEST_SKIP() << "the simulation box build of df2 is not made";
    }
};

struct MountCase {
    const char* name;
    const char* model;
    const char* media;
    bool cf;              // the CF button, else the USB stick's
    const char* expected; // the whole report
    int type;             // its dialog type
};

class MountButton : public Media, public ::testing::WithParamInterface<MountCase> {};

TEST_P(MountButton, ReportsKindAndFreeSpace) {
    const MountCase& c = GetParam();
    road::World w(Box(c.media, c.model));
    FreshDialogs();
    if (c.cf)
        Form1->MountCFClick();
    else
        Form1->MountUsbStickClick();
    ASSERT_EQ(DialogService::Shown.size(), 1u) << AllDialogs();
    EXPECT_EQ(LastDialog(), c.expected);
    EXPECT_EQ(DialogService::Shown.back().dlgType, c.type);
    ExpectUsableWindow();
    // Nothing found stays mounted, a hard disk found at the card's place does.
    const std::string mounts = BoxOutput(w.Box(), "cat /proc/mounts");
    const bool mounted = Contains(mounts, c.cf ? " /mnt/cf " : " /mnt/usb ");
    EXPECT_EQ(mounted, c.type == mtInformation || Contains(c.name, "HardDisk")) << mounts;
}

INSTANTIATE_TEST_SUITE_P(
    Media, MountButton,
    ::testing::Values(MountCase{"StickOnFirstPartition", "DM7000", "usb=32M:part1", false,
                                "t142 (part1).\rt153 32768 Kbytes", mtInformation},
                      MountCase{"StickOnWholeDevice", "DM500", "usb=32M:disc", false,
                                "t142 (disc).\rt153 32768 Kbytes", mtInformation},
                      MountCase{"BlankStick", "DM7000", "usb=32M:blank", false, "t143", mtError},
                      MountCase{"NoStick", "DM7000", "cf", false, "t143", mtError},
                      MountCase{"CardOnFirstPartition", "DM7000", "cf=64M:part1", true,
                                "t284 (part1).\rt288 65536 Kbytes", mtInformation},
                      MountCase{"CardOnWholeDevice", "DM7000", "cf=64M:disc", true,
                                "t284 (disc).\rt288 65536 Kbytes", mtInformation},
                      MountCase{"CardOfADM7020", "DM7020", "cf=64M:part1", true,
                                "t284 (part1).\rt288 65536 Kbytes", mtInformation},
                      MountCase{"BlankCard", "DM7000", "cf=64M:blank", true, "t287", mtError},
                      MountCase{"CardOfTwentyMillionKiB", "DM7000", "cf=20000000k:part1", true,
                                "t284 (part1).\rt288 20000000 Kbytes", mtInformation},
                      // tmpfs rounds 20,000,001 KiB up to whole pages: 20,000,004 KiB.
                      MountCase{"HardDiskJustAboveTheLimit", "DM7000", "cf=20000001k:part1", true,
                                "t287", mtError},
                      MountCase{"HardDiskAtTheCardsPlace", "DM500", "hdd=30G:part1", true, "t287",
                                mtError}),
    [](const auto& info) { return std::string(info.param.name); });

struct FormatCase {
    const char* name;
    const char* media;
    bool cf;
    bool partition; // the layout "part1", else "disc"
    const char* expected;
};

class FormatButton : public Media, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FormatButton, ErasesFormatsAndMounts) {
    const FormatCase& c = GetParam();
    road::World w(Box(c.media));
    const std::string dev = c.cf ? kCf : kUsb;
    const std::string mp = c.cf ? "/mnt/cf" : "/mnt/usb";
    // Something on the medium, mounted where the program mounts it.
    BoxOutput(w.Box(), "mount " + dev + "part1 " + mp + " || mount " + dev + "disc " + mp +
                           " || true; touch " + mp + "/old-recording");
    FreshDialogs({mrYes});
    WAITform->ScriptedAnswers = {c.partition ? "1" : "0"};
    if (c.cf)
        Form1->FormatCFClick();
    else
        Form1->FormatUsbStickClick();
    EXPECT_EQ(LastDialog(), c.expected) << AllDialogs();
    EXPECT_EQ(DialogService::Shown.front().text.toStdString(), T(c.cf ? 281 : 148));
    ExpectUsableWindow();

    const std::string log = road::ReadFile(w.Box().StandInLog());
    EXPECT_EQ(Contains(log, "sfdisk --force " + dev + "disc\n"), c.partition) << log;
    if (c.partition) {
        for (int i = 1; i <= 4; ++i)
            EXPECT_TRUE(Contains(log, "sfdisk answer " + std::to_string(i) + ": \n")) << log;
        EXPECT_TRUE(Contains(log, "sfdisk answer write: y\n")) << log;
        EXPECT_TRUE(Contains(log, "mkfs.ext3 -q " + dev + "part1\n")) << log;
    } else {
        // The whole device is asked about, and the parser says yes.
        EXPECT_TRUE(Contains(log, "mkfs.ext3 -q " + dev + "disc\nmkfs answer: y\n")) << log;
    }
    EXPECT_EQ(BoxOutput(w.Box(), "ls -A " + mp), "");
}

INSTANTIATE_TEST_SUITE_P(Media, FormatButton,
                         ::testing::Values(FormatCase{"StickAsWholeDevice", "usb=32M:part1", false,
                                                      false, "t150 (disc).\rt153 32768 Kbytes"},
                                           FormatCase{"StickPartitioned", "usb=32M:disc", false,
                                                      true, "t150 (part1).\rt153 32768 Kbytes"},
                                           FormatCase{"BlankCardPartitioned", "cf=64M:blank", true,
                                                      true, "t283 (part1).\rt288 65536 Kbytes"},
                                           FormatCase{"CardAsWholeDevice", "cf=64M:part1", true,
                                                      false, "t283 (disc).\rt288 65536 Kbytes"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
    const char* name;
    const char* model;
    const char* media;
    bool cf;
    std::string before;   // box command run before the format
    std::string expected; // the report
    std::string cfReport; // when set, what the card's disk report is replaced with
};

class FormatRefused : public Media, public ::testing::WithParamInterface<RefusalCase> {};

// A medium in use is never erased: no dd line reaches the box, the data stays.
TEST_P(FormatRefused, NothingErased) {
    const RefusalCase& c = GetParam();
    road::World w(Box(c.media, c.model));
    BoxOutput(w.Box(), c.before);
    // Once df2 has written its report, while the next line runs.
    const auto hook = OnBoxLine("rm -f /tmp/df2", [&] {
        if (!c.cfReport.empty())
            road::WriteFile(w.Box().HostPath("/tmp/rc"), c.cfReport);
    });
    const std::string dev = c.cf ? kCf : kUsb;
    const std::string discBefore = road::ReadFile(w.Box().HostPath(dev + "disc"));
    BoxLines lines;
    FreshDialogs({mrYes});
    WAITform->ScriptedAnswers = {"1"};
    if (c.cf)
        Form1->FormatCFClick();
    else
        Form1->FormatUsbStickClick();
    QObject::disconnect(hook);
    EXPECT_EQ(LastDialog(), c.expected) << AllDialogs();
    EXPECT_EQ(DialogService::Shown.back().dlgType, int(mtError));
    ExpectUsableWindow();
    EXPECT_FALSE(lines.Any("dd if=/dev/zero")) << "the device was about to be erased";
    EXPECT_FALSE(lines.Any("sfdisk"));
    EXPECT_EQ(road::ReadFile(w.Box().HostPath(dev + "disc")), discBefore);
    EXPECT_EQ(BoxOutput(w.Box(), "cat /.media/*/keep"), "data\n");
}

const std::string kStickBusy = T(144) + "\r" + T(145) + "\r" + T(146) + "\r" + T(147);
const std::string kCardBusy = T(289) + "\r" + T(290) + "\r" + T(291) + "\r" + T(292);

INSTANTIATE_TEST_SUITE_P(
    Media, FormatRefused,
    ::testing::Values(RefusalCase{"HardDiskAboveTheLimit", "DM7000", "cf=20000001k:part1", true,
                                  "echo data > /.media/cf/keep", T(285)},
                      // A card whose size cannot be read may as well be a hard disk.
                      RefusalCase{"SizeUnreadable", "DM7000", "cf=64M:part1", true,
                                  "echo data > /.media/cf/keep", T(285), "total?\n0\n65536\n0\n"},
                      RefusalCase{"BusyStick", "DM7000", "usb=32M:part1:busy", false,
                                  "mount " + kUsb + "part1 /mnt/usb && echo data > /mnt/usb/keep",
                                  kStickBusy},
                      // Off a DM7020 the card's place is the hard disk's: a small disk mounted at
                      // /hdd is no card to format, although it unmounts from /mnt/cf.
                      RefusalCase{"DiskMountedElsewhere", "DM7000", "hdd=10G:part1", true,
                                  "mount " + kCf + "part1 /hdd && echo data > /hdd/keep",
                                  kCardBusy + "\r(" + kCf + "part1 is mounted at /hdd.)"}),
    [](const auto& info) { return std::string(info.param.name); });

struct FreezeCase {
    const char* name;
    const char* slow;     // the box's command that works silently for a while first
    const char* freezeAt; // the box stops answering once it has printed this
    const char* note;     // what the message says about the box
};

class FormatFreeze : public Media, public ::testing::WithParamInterface<FreezeCase> {};

TEST_P(FormatFreeze, EndsWithAMessage) {
    const FreezeCase& c = GetParam();
    road::World w(Box("usb=32M:part1"));
    ShortLimits();
    // mkfs may be silent ten times as long.
    Form1->SilenceLimitMs = 500;
    road::WriteFile(w.Box().HostPath("/var/run/boxsim-slow"), std::string(c.slow) + " 5\n");
    const auto hook = OnBoxLine(c.freezeAt, [&w] { w.Box().Freeze(); });
    FreshDialogs({mrYes});
    WAITform->ScriptedAnswers = {"1"};
    const auto started = std::chrono::steady_clock::now();
    Form1->FormatUsbStickClick();
    QObject::disconnect(hook);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    w.Box().Thaw();
    EXPECT_LT(seconds, 30.0) << "the format waited on a box that had stopped answering";
    const std::string shown = LastDialog();
    EXPECT_TRUE(Contains(shown, "has not answered")) << shown;
    EXPECT_TRUE(Contains(shown, c.note)) << shown;
    EXPECT_EQ(DialogService::Shown.back().dlgType, int(mtError));
    ExpectUsableWindow();
}

INSTANTIATE_TEST_SUITE_P(Stages, FormatFreeze,
                         ::testing::Values(FreezeCase{"WhilePartitioning", "sfdisk",
                                                      "sfdisk --force", "partition table"},
                                           FreezeCase{"WhileFormatting", "mkfs.ext3",
                                                      "mkfs.ext3 -q", "formatting the medium"}),
                         [](const auto& info) { return std::string(info.param.name); });

// mkfs may work silently for longer than the silence limit, up to ten times it: such a format
// completes.
TEST_F(Media, MkfsSilentBeyondTheLimitButWithinItsOwnCompletes) {
    road::World w(Box("usb=32M:part1"));
    ShortLimits();
    Form1->SilenceLimitMs = 500;
    road::WriteFile(w.Box().HostPath("/var/run/boxsim-slow"), "mkfs.ext3 2\n");
    FreshDialogs({mrYes});
    WAITform->ScriptedAnswers = {"0"};
    Form1->FormatUsbStickClick();
    EXPECT_EQ(LastDialog(), "t150 (disc).\rt153 32768 Kbytes") << AllDialogs();
    ExpectUsableWindow();
}

// A format whose connection drops during mkfs ends at once with a message, and the next one
// starts clean and completes.
TEST_F(Media, DropDuringFormatThenFormatAgain) {
    road::World w(Box("usb=32M:part1"));
    const std::string slow = w.Box().HostPath("/var/run/boxsim-slow");
    road::WriteFile(slow, "mkfs.ext3 5\n");
    const auto hook = OnBoxLine("mkfs.ext3 -q", [&w] { w.Box().DropSessions(); });
    FreshDialogs({mrYes});
    WAITform->ScriptedAnswers = {"0"};
    Form1->FormatUsbStickClick();
    QObject::disconnect(hook);
    EXPECT_TRUE(Contains(LastDialog(), "connection to the box was lost")) << AllDialogs();
    EXPECT_TRUE(Contains(LastDialog(), "formatting the medium")) << AllDialogs();
    ExpectUsableWindow();
    road::WriteFile(slow, "");
    FreshDialogs({mrYes});
    WAITform->ScriptedAnswers = {"0"};
    Form1->FormatUsbStickClick();
    EXPECT_EQ(LastDialog(), "t150 (disc).\rt153 32768 Kbytes") << AllDialogs();
}

} // namespace
