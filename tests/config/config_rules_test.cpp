// Rules of the configuration page that need no window: media reports and the mounted-device
// check, the settings transfer's name rules and folder replacement, the version comparison.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/media_rules.h"
#include "config/settings_rules.h"
#include "config/update_rules.h"

namespace fs = std::filesystem;
namespace st = settings_transfer;

namespace {

// The kind is the last part of the device path; a name such as /dev/sda2, which ends in neither
// form, gives an empty kind, just as an empty device does.
TEST(MediaRules, MountKindFromTheDevice) {
    EXPECT_EQ(media::MountKind("/dev/scsi/host0/bus0/target0/lun0/part1"), "part1");
    EXPECT_EQ(media::MountKind("/dev/scsi/host0/bus0/target0/lun0/disc"), "disc");
    EXPECT_EQ(media::MountKind(""), "");
    EXPECT_EQ(media::MountKind("/dev/sda2"), "");
}

// The limit itself still counts as a card: 20000000 KiB is one, 20000001 is a hard disk.
TEST(MediaRules, HardDiskAtTheCfPositionAboveTwentyMillionKiB) {
    EXPECT_FALSE(media::IsHardDiskAtCf(20000000));
    EXPECT_TRUE(media::IsHardDiskAtCf(20000001));
    // Totals past 32 bits are read whole, not wrapped into a small card.
    EXPECT_EQ(media::LeadingNumber("4294967297"), 4294967297LL);
    // 4294967297 is 2^32 + 1, so a value cut to 32 bits would be 1 and the disk would pass for a
    // card.
    EXPECT_TRUE(media::IsHardDiskAtCf(*media::LeadingNumber("4294967297")));
    EXPECT_EQ(media::LeadingNumber("  65536"), 65536);
    EXPECT_FALSE(media::LeadingNumber("").has_value());
    // Twenty nines exceed the signed 64-bit range; the result is then no value, not a clamped or
    // wrapped number.
    EXPECT_FALSE(media::LeadingNumber("99999999999999999999").has_value());
}

// One table row: mounts holds lines in the form of /proc/mounts (device, mount point, type,
// options), and the last two fields are what the search must return for them.
struct MountedCase {
    const char* what;
    std::vector<std::string> mounts;
    const char* device; // expected, or "" for none
    const char* mountPoint;
};

class MountedTable : public ::testing::TestWithParam<MountedCase> {};

// The device searched for is the same in each row, given as its folder with a closing slash; only
// the mount lines differ.
TEST_P(MountedTable, FindsTheDeviceUnderAnyName) {
    const MountedCase& c = GetParam();
    const auto m = media::FindMountedDevice(c.mounts, "/dev/ide/host0/bus0/target0/lun0/");
    if (std::string(c.device).empty()) {
        EXPECT_FALSE(m.has_value()) << m->device;
        return;
    }
    // An assertion that ends the test here, because the lines below read through the optional.
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->device, c.device);
    EXPECT_EQ(m->mountPoint, c.mountPoint);
}

// A line of another device, put first in some rows so that the search has to go past it.
const std::string kRoot = "/dev/root / cramfs ro 0 0";
// After the device folder only "disc" or "part" with a number counts: part12 is found, while
// partition and disc2 are not. The match is on the first field, so a tmpfs mounted at a path that
// looks like the device is no hit, and target1 is a different device from target0.
INSTANTIATE_TEST_SUITE_P(
    ProcMounts, MountedTable,
    ::testing::Values(
        MountedCase{"nothing of the device", {kRoot, "proc /proc proc rw 0 0"}, "", ""},
        MountedCase{"first partition at /hdd",
                    {kRoot, "/dev/ide/host0/bus0/target0/lun0/part1 /hdd ext3 rw 0 0"},
                    "/dev/ide/host0/bus0/target0/lun0/part1",
                    "/hdd"},
        MountedCase{"whole device at its own mount point",
                    {"/dev/ide/host0/bus0/target0/lun0/disc /mnt/cf ext3 rw 0 0"},
                    "/dev/ide/host0/bus0/target0/lun0/disc",
                    "/mnt/cf"},
        MountedCase{"a later partition",
                    {kRoot, "/dev/ide/host0/bus0/target0/lun0/part12 /media/x ext3 rw 0 0"},
                    "/dev/ide/host0/bus0/target0/lun0/part12",
                    "/media/x"},
        MountedCase{"the disk beside the card is another device",
                    {"/dev/ide/host0/bus0/target1/lun0/part1 /hdd ext3 rw 0 0"},
                    "",
                    ""},
        MountedCase{"a longer name that only starts like the device",
                    {"/dev/ide/host0/bus0/target0/lun0/partition /x ext3 rw 0 0",
                     "/dev/ide/host0/bus0/target0/lun0/disc2 /y ext3 rw 0 0"},
                    "",
                    ""},
        MountedCase{"a mount point named like the device",
                    {"tmpfs /dev/ide/host0/bus0/target0/lun0/part1 tmpfs rw 0 0"},
                    "",
                    ""}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so other characters become
        // underscores: "first partition at /hdd" turns into "first_partition_at__hdd". Two
        // descriptions that end up equal would clash.
        std::string n;
        // The cast matters because isalnum is undefined for negative char values.
        for (char ch : std::string(info.param.what))
            n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return n;
    });

// One name with the answers expected from three separate rules. The plain-name rule stands apart
// from the two transfer rules, so a row can be refused by one and accepted by the others.
struct NameCase {
    const char* name;
    bool plain;
    bool received;       // timers not wanted
    bool receivedTimers; // timers wanted
    bool sent;           // timers not wanted
    bool sentTimers;     // timers wanted
};

class NameTable : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameTable, Rules) {
    const NameCase& c = GetParam();
    EXPECT_EQ(st::IsPlainFileName(c.name), c.plain);
    EXPECT_EQ(st::ReceiveTakes(c.name, false), c.received);
    EXPECT_EQ(st::ReceiveTakes(c.name, true), c.receivedTimers);
    EXPECT_EQ(st::SendTakes(c.name, false), c.sent);
    EXPECT_EQ(st::SendTakes(c.name, true), c.sentTimers);
}

// Channel lists go both ways. The box's own state (config, registry, playlist, timeOffsetMap) is
// received but not sent back, and timers moves in either direction only when timers are wanted.
// The transfer rules do not look for path parts or control characters: "../bouquets" passes them
// and only IsPlainFileName turns it down, so a caller needs both checks. Tests are named by row
// index since the names hold characters a test name cannot; a row put in the middle renumbers
// those after it.
INSTANTIATE_TEST_SUITE_P(
    Settings, NameTable,
    ::testing::Values(NameCase{"userbouquet.favourites.tv", true, true, true, true, true},
                      NameCase{"services", true, true, true, true, true},
                      NameCase{"config", true, true, true, false, false},
                      NameCase{"registry", true, true, true, false, false},
                      NameCase{"playlist", true, true, true, false, false},
                      NameCase{"timeOffsetMap", true, true, true, false, false},
                      NameCase{"timers", true, false, true, false, true},
                      // Case counts: capital letters are other names.
                      NameCase{"Bouquets.tv", true, false, false, false, false},
                      NameCase{"Services", true, false, false, false, false},
                      // Copies the box keeps are left alone.
                      NameCase{"userbouquet.favourites.tv.bak", true, false, false, false, false},
                      NameCase{"services.org", true, false, false, false, false},
                      NameCase{"satellites.xml", true, false, false, false, false},
                      // Not plain file names: never fetched or sent, whatever they hold.
                      NameCase{"../bouquets", false, true, true, true, true},
                      NameCase{"..", false, false, false, false, false},
                      NameCase{".", false, false, false, false, false},
                      NameCase{"", false, false, false, false, false},
                      NameCase{"user\x1b[2Jbouquet", false, true, true, true, true},
                      NameCase{"bouquet\\x", false, true, true, true, true}),
    [](const auto& info) { return "n" + std::to_string(info.index); });

// A satellites.xml does not make a settings folder by itself: the third listing has one and is
// still refused, because its other names start with capitals.
TEST(SettingsRules, FolderHoldsChannelListsOnlyInLowerCase) {
    EXPECT_TRUE(st::IsSettingsFolder({"satellites.xml", "userbouquet.dbe01.tv"}));
    EXPECT_TRUE(st::IsSettingsFolder({"services"}));
    EXPECT_FALSE(st::IsSettingsFolder({"Bouquets.tv", "Services", "satellites.xml"}));
    EXPECT_FALSE(st::IsSettingsFolder({}));
}

TEST(SettingsRules, SatelliteListFoundWithoutRegardToCase) {
    const std::vector<std::string> listing = {"cables.xml", "Satellites.XML", "terrestrial.xml"};
    EXPECT_EQ(st::ListedName(listing, "satellites.xml"), "Satellites.XML");
    EXPECT_TRUE(st::HasName(listing, "satellites.xml", false));
    EXPECT_FALSE(st::HasName(listing, "satellites.xml", true));
    EXPECT_EQ(st::ListedName({"satellites.xml.bak"}, "satellites.xml"), "");
}

// The label is the first twelve characters, three dots, then the last separator with what follows
// it. "/home/anna/boxes/lists" is cut after "/home/anna/b" and gets "/lists" added; a shorter path
// is kept whole but still gets the dots, and one without a separator gets nothing after them.
TEST(SettingsRules, FolderLabel) {
    EXPECT_EQ(st::FolderLabel("C:\\settings", '\\'), "C:\\settings...\\settings");
    EXPECT_EQ(st::FolderLabel("/home/anna/boxes/lists", '/'), "/home/anna/b.../lists");
    EXPECT_EQ(st::FolderLabel("lists", '/'), "lists...");
}

// The value is 36 + 2 * n, held at 100: n = 31 gives 98, n = 32 gives exactly 100, and n = 39
// would give 114 without the cap.
TEST(SettingsRules, ReceiveProgressRisesByTwoToAHundred) {
    EXPECT_EQ(st::ReceiveProgress(0), 36);
    EXPECT_EQ(st::ReceiveProgress(1), 38);
    EXPECT_EQ(st::ReceiveProgress(31), 98);
    EXPECT_EQ(st::ReceiveProgress(32), 100);
    EXPECT_EQ(st::ReceiveProgress(39), 100); // the 40th name of a long listing
}

// Gives each test a fresh folder under /tmp and removes it afterwards; the paths passed to Write
// and Read are relative to it.
class FolderReplace : public ::testing::Test {
protected:
    void SetUp() override {
        // This has to be a writable array, since mkdtemp replaces the X characters in place with
        // the name it chose.
        char pattern[] = "/tmp/config-rules.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    void Write(const std::string& rel, const std::string& text) {
        fs::create_directories(fs::path(dir_ + "/" + rel).parent_path());
        // The unnamed stream is closed at the end of the statement, so the text is in the file
        // before the next step looks at it.
        std::ofstream(dir_ + "/" + rel) << text;
    }
    // A missing file reads as an empty string, so comparing with the expected text also shows that
    // the file exists.
    std::string Read(const std::string& rel) {
        std::ifstream f(dir_ + "/" + rel);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    std::string dir_;
};

// The folder is replaced whole, not merged: a file that only the old copy had must be gone.
// Neither the source folder nor the .old folder used to set the old copy aside may remain.
TEST_F(FolderReplace, NewCopyTakesThePlaceOfTheOld) {
    Write("last/services", "old");
    Write("last/only-old", "x");
    Write("last.new/services", "new");
    st::ReplaceFolder(dir_ + "/last.new", dir_ + "/last");
    EXPECT_EQ(Read("last/services"), "new");
    EXPECT_FALSE(fs::exists(dir_ + "/last/only-old"));
    EXPECT_FALSE(fs::exists(dir_ + "/last.new"));
    EXPECT_FALSE(fs::exists(dir_ + "/last.old"));
    // The first copy has nothing to replace.
    Write("first.new/services", "1");
    st::ReplaceFolder(dir_ + "/first.new", dir_ + "/first");
    EXPECT_EQ(Read("first/services"), "1");
}

// Starts in the state between the two moves of a replacement: the old copy sits in last.old and
// there is no last. The first call has no source and throws, yet it must already have put the old
// copy back; the second call then replaces it as usual.
TEST_F(FolderReplace, CopyLeftAsideByAnInterruptedReplacementIsKept) {
    Write("last.old/services", "old");
    Write("last.new/userbouquet.tv", "new");
    EXPECT_THROW(st::ReplaceFolder(dir_ + "/missing.new", dir_ + "/last"), std::runtime_error);
    EXPECT_EQ(Read("last/services"), "old");
    st::ReplaceFolder(dir_ + "/last.new", dir_ + "/last");
    EXPECT_EQ(Read("last/userbouquet.tv"), "new");
}

// With the source missing, the old copy must be in its place under its own name once the exception
// arrives.
TEST_F(FolderReplace, FailureKeepsTheOldCopy) {
    Write("last/services", "old");
    EXPECT_THROW(st::ReplaceFolder(dir_ + "/missing.new", dir_ + "/last"), std::runtime_error);
    EXPECT_EQ(Read("last/services"), "old");
}

// body is the text compared with the running version, and other tells whether it must count as a
// different one.
struct VersionCase {
    const char* body;
    bool other;
};

class VersionTable : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionTable, ComparedWhole) {
    EXPECT_EQ(update::IsOtherVersion(GetParam().body, "7o2o B3"), GetParam().other);
}

// The comparison is byte for byte with nothing trimmed, so a line end or a leading space already
// makes another version. An empty body is the exception: it is unequal but does not count as one.
INSTANTIATE_TEST_SUITE_P(Update, VersionTable,
                         ::testing::Values(VersionCase{"7o2o B3", false},
                                           VersionCase{"7o2o B4", true},
                                           VersionCase{"7o2o B3\n", true},
                                           VersionCase{"7o2o B3\r\n", true},
                                           VersionCase{" 7o2o B3", true}, VersionCase{"", false}));

TEST(UpdateRules, ShownVersionIsCut) {
    EXPECT_EQ(update::ShownVersion("7o2o B4"), "7o2o B4");
    const std::string longBody(500, 'x');
    EXPECT_EQ(update::ShownVersion(longBody).size(), update::kShownVersionBytes);
    // A cut never splits a character: "é" is two bytes.
    std::string accented(update::kShownVersionBytes - 1, 'a');
    // The two-byte character begins on the last byte that still fits, so a plain cut would leave
    // half of it. It has to be dropped whole, which makes the result one byte shorter than the
    // limit.
    accented += "\xc3\xa9zz";
    EXPECT_EQ(update::ShownVersion(accented), std::string(update::kShownVersionBytes - 1, 'a'));
}

} // namespace
