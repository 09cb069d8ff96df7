// The flash tools er, bk and re against the simulation backend: exact status lines on
// both streams, exit statuses, flash contents and the hand-over through /tmp/goc.
#include "sim_box.h"

#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace onbox_test;

namespace {

// The erase device /dev/mtd/3 holds 393216 bytes, which er erases in six blocks of 65536. A line
// comes before each block and one more at the end, with the percentage rounded down: 1 * 100 / 6
// gives 16, 2 * 100 / 6 gives 33, and the seventh line is 100.
const std::string kErErase = "--- Er   0 %\n--- Er  16 %\n--- Er  33 %\n--- Er  50 %\n"
                             "--- Er  66 %\n--- Er  83 %\n--- Er 100 %\n";
// The finishing line is expected twice, and the restart notice follows it. Cases that stop with an
// error leave this whole block out, so its presence also shows that er got as far as asking for
// the restart.
const std::string kErEnd = "--- Wr 100 % - FINISHED OK!\n--- Wr 100 % - FINISHED OK!\n"
                           "\n--- REBOOT ---\n\n";
// Progress of an image that fills the 262144-byte partition: four chunks of 65536, each counted
// against the image size and reported only after its read-back matched.
const std::string kWrFull = "--- Wr  25 % - OK\n--- Wr  50 % - OK\n--- Wr  75 % - OK\n"
                            "--- Wr 100 % - OK\n";
// Both copies of rb ran: the second one runs whenever the first returns.
const std::string kTwoReboots = "2 0\n2 0\n";

// What erased flash reads as. The checks use it for the part of a partition behind the end of a
// shorter image.
Bytes ff(size_t n) {
    return Bytes(n, 0xff);
}
// The contents the simulated flash starts with. A partition that still equals this has been
// neither erased nor written.
Bytes fill(size_t n) {
    return Bytes(n, 0x5a);
}
// Takes the first part by value and appends to that copy, so the shared constants passed in stay
// unchanged.
Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A planted symbolic link: box_path points at the host file behind target.
void plant_link(const SimBox& box, const std::string& box_path, const std::string& target) {
    // The link target is a host path, because the link is resolved by the host's file system and
    // not inside the box's tree. A failed assertion here returns from this helper only; the case
    // that called it goes on.
    ASSERT_EQ(symlink(box.path(target).c_str(), box.path(box_path).c_str()), 0);
}

// A planted FIFO in place of whatever lies at box_path.
void plant_fifo(const SimBox& box, const std::string& box_path) {
    // mkfifo fails when the name exists, so a file that the setup put there earlier has to go
    // first.
    box.remove(box_path);
    ASSERT_EQ(mkfifo(box.path(box_path).c_str(), 0644), 0);
}

// Puts the restart tool in both places, /tmp and /var/tmp, and makes both copies executable. Each
// copy that runs adds its own line to the request file, which is how kTwoReboots can tell one run
// from two.
void install_rbs(const SimBox& box) {
    box.install_rb();
    std::string rb = box.read_text("/tmp/rb");
    box.write("/var/tmp/rb", rb);
    chmod(box.path("/tmp/rb").c_str(), 0755);
    chmod(box.path("/var/tmp/rb").c_str(), 0755);
}

// For cases that must fail before the first erase: the three devices still hold their starting
// contents and no restart was requested. It reads each device, so a case that removes one from the
// box needs a check of its own.
void expect_untouched(const SimBox& box) {
    EXPECT_EQ(box.read("/dev/mtd/0"), fill(262144));
    EXPECT_EQ(box.read("/dev/mtd/1"), fill(131072));
    EXPECT_EQ(box.read("/dev/mtd/3"), fill(393216));
    // The request file appears only once a restart is asked for, so its absence shows that the
    // tool stopped without one.
    EXPECT_FALSE(box.exists("/dev/dbox/fp0.requests"));
}

// One run of a tool: what is prepared in the box, what must come out, and what the box must look
// like afterwards. The two streams are compared whole and separately, so a case says nothing about
// how their lines interleave; ErOrder covers that.
struct ToolCase {
    const char* name;
    std::function<void(SimBox&)> setup;
    std::string out;
    std::string err;
    int status;
    // May be null, and run_case then compares only the output and the exit status.
    std::function<void(const SimBox&)> check;
};

// GoogleTest finds this by the parameter's type, so it has to stay in the same namespace as
// ToolCase. Without it a failing case would be printed as raw bytes instead of its name.
void PrintTo(const ToolCase& c, std::ostream* os) {
    *os << c.name;
}

// Runs one case in a fresh box, so cases cannot affect each other. The restart tools go in before
// the setup, and the setup before the tool starts; the check comes last, when the tool has ended
// and the flash no longer changes. A tool that has to wait for something the setup did not provide
// runs into the time limit.
void run_case(const char* tool, const ToolCase& c, int timeout_ms = 60000) {
    SimBox box(kSmallFlash);
    install_rbs(box);
    c.setup(box);
    Result r = run_tool(tool, box, {}, timeout_ms);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
    if (c.check)
        c.check(box);
}

// er ----------------------------------------------------------------------------------

const Bytes kImg150k = pattern(150000, 1);
// Exactly the size of the image partition, the largest image er accepts; one byte more is the
// too-big case.
const Bytes kImgFull = pattern(262144, 2);

class ErTest : public testing::TestWithParam<ToolCase> {};

TEST_P(ErTest, Run) {
    run_case("er", GetParam());
}

// The name of each case becomes part of the test's name, so names must be unique within the suite
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ErTest,
    testing::Values(
        ToolCase{"EmptyImageLeavesFlash", [](SimBox& b) { b.write("/tmp/img", Bytes{}); }, "",
                 "\n*** IMG SIZE=0!\n", 1, expect_untouched},
        ToolCase{"MissingImageLeavesFlash", [](SimBox&) {}, "", "\n*** IMG OPEN ERROR!\n", 1,
                 expect_untouched},
        ToolCase{"ImageOneByteOverLeavesFlash",
                 [](SimBox& b) { b.write("/tmp/img", pattern(262145, 3)); }, "",
                 "\n*** IMG TOO BIG!\n", 1, expect_untouched},
        ToolCase{"OneByteImage", [](SimBox& b) { b.write("/tmp/img", Bytes{0x42}); },
                 kErErase + "--- Wr 100 % - OK\n" + kErEnd, "", 0,
                 [](const SimBox& b) {
                     // er erases the whole device first and then writes the single byte, so the
                     // remaining 262143 bytes read as erased. The progress is counted against the
                     // image size, which is why one byte already gives 100 %.
                     EXPECT_EQ(b.read("/dev/mtd/0"), concat(Bytes{0x42}, ff(262143)));
                     // /dev/mtd/3 covers the settings partition too.
                     EXPECT_EQ(b.read("/dev/mtd/1"), ff(131072));
                     EXPECT_EQ(b.read_text("/dev/dbox/fp0.requests"), kTwoReboots);
                 }},
        ToolCase{"ImageFillsPartition", [](SimBox& b) { b.write("/tmp/img", kImgFull); },
                 kErErase + kWrFull + kErEnd, "", 0,
                 [](const SimBox& b) {
                     EXPECT_EQ(b.read("/dev/mtd/0"), kImgFull);
                     // /dev/mtd/3 shows the image partition followed by the settings partition:
                     // 262144 bytes of image, then 131072 erased bytes where the settings were.
                     EXPECT_EQ(b.read("/dev/mtd/3"), concat(kImgFull, ff(131072)));
                 }},
        ToolCase{"ReadBackBitFlipRewritesChunk",
                 [](SimBox& b) {
                     b.write("/tmp/img", kImg150k);
                     // Offset 70000 lies in the second chunk, bytes 65536 to 131071. With 150000
                     // bytes of image the chunks end at 43 %, 87 % and 100 %, so the error and the
                     // successful second try both carry 87 %.
                     b.fault("flip-once 0 70000 3");
                 },
                 kErErase +
                     "--- Wr  43 % - OK\n*** Wr  87 % - VERIFY ERROR!\n--- Wr  87 % - OK\n"
                     "--- Wr 100 % - OK\n" +
                     kErEnd,
                 "", 0,
                 [](const SimBox& b) {
                     EXPECT_EQ(b.read("/dev/mtd/0"), concat(kImg150k, ff(262144 - 150000)));
                 }},
        ToolCase{"StuckBitGivesUp",
                 [](SimBox& b) {
                     Bytes img = kImg150k;
                     // A bit stuck at 0 is noticed only if the image wants a 1 there. 0xff has
                     // every bit set, so this byte cannot read back right, whatever the pattern
                     // held at that place.
                     img[70000] = 0xff;
                     b.write("/tmp/img", img);
                     b.fault("stuck0 0 70000 3");
                 },
                 kErErase + "--- Wr  43 % - OK\n" +
                     [] {
                         std::string s;
                         // Five tries of the same chunk, each with its own line, before er gives
                         // up with the failure text and status 1. The third chunk is never
                         // reached.
                         for (int i = 0; i < 5; ++i)
                             s += "*** Wr  87 % - VERIFY ERROR!\n";
                         return s;
                     }(),
                 "\n*** MTD VERIFY FAILURE!\n", 1,
                 [](const SimBox& b) { EXPECT_FALSE(b.exists("/dev/dbox/fp0.requests")); }},
        // The block that did not erase holds old bits: its first write reads back wrong,
        // and it is erased again before the second.
        ToolCase{"EraseFailureGoesOnAndRewriteErasesAgain",
                 [](SimBox& b) {
                     b.write("/tmp/img", kImgFull);
                     // The fault is on the erase device, at the block that holds the third chunk
                     // of the image, so the trouble shows at 75 %. The failed erase is reported on
                     // the error stream but does not stop er, and the status stays 0 because the
                     // rewrite succeeds.
                     b.fault("erase-fail 3 131072");
                 },
                 kErErase +
                     "--- Wr  25 % - OK\n--- Wr  50 % - OK\n*** Wr  75 % - VERIFY ERROR!\n"
                     "--- Wr  75 % - OK\n--- Wr 100 % - OK\n" +
                     kErEnd,
                 "\n*** MTD ERASE FAILURE!\n", 0,
                 [](const SimBox& b) { EXPECT_EQ(b.read("/dev/mtd/0"), kImgFull); }},
        ToolCase{"GetInfoFailureOfImagePartitionIsReported",
                 [](SimBox& b) {
                     b.write("/tmp/img", kImg150k);
                     // Device 0 is the one er writes the image through and device 3 the one it
                     // erases. Each has its own message, and this case and the next keep the two
                     // apart. Both must be found out before the erase.
                     b.fault("getinfo-fail 0");
                 },
                 "", "\n*** MTD WRITE GETINFO ERROR!\n", 1, expect_untouched},
        ToolCase{"GetInfoFailureOfEraseDevice",
                 [](SimBox& b) {
                     b.write("/tmp/img", kImg150k);
                     b.fault("getinfo-fail 3");
                 },
                 "", "\n*** MTD GETINFO ERROR!\n", 1, expect_untouched},
        ToolCase{"EraseDeviceMissing",
                 [](SimBox& b) {
                     b.write("/tmp/img", kImg150k);
                     // With this device gone expect_untouched cannot be used, so the check looks
                     // at the image partition alone.
                     b.remove("/dev/mtd/3");
                 },
                 "", "\n*** MTD OPEN ERROR!\n", 1,
                 [](const SimBox& b) { EXPECT_EQ(b.read("/dev/mtd/0"), fill(262144)); }},
        ToolCase{"ImagePartitionMissing",
                 [](SimBox& b) {
                     b.write("/tmp/img", kImg150k);
                     b.remove("/dev/mtd/0");
                 },
                 "", "\n*** MTD WRITE OPEN ERROR!\n", 1,
                 [](const SimBox& b) { EXPECT_EQ(b.read("/dev/mtd/3"), fill(393216)); }},
        // Every handle er writes through is opened before the first erase.
        ToolCase{"ImagePartitionReadOnlyLeavesFlash",
                 [](SimBox& b) {
                     b.write("/tmp/img", kImg150k);
                     // If er erased first and opened for writing later, this fault would leave a
                     // box with neither its old image nor a new one. The untouched flash proves
                     // the order.
                     b.fault("read-only 0");
                 },
                 "", "\n*** MTD WRITE OPEN ERROR!\n", 1, expect_untouched},
        ToolCase{"ImageLinkedToPartitionIsRefused",
                 [](SimBox& b) { plant_link(b, "/tmp/img", "/dev/mtd/0"); }, "",
                 "\n*** IMG NOT A REGULAR FILE!\n", 1, expect_untouched},
        ToolCase{"ImageLinkedToFileIsRefused",
                 [](SimBox& b) {
                     b.write("/var/tmp/img", kImg150k);
                     // The link leads to an ordinary file with a usable image, so the refusal is
                     // about the link itself and not about what it points at.
                     plant_link(b, "/tmp/img", "/var/tmp/img");
                 },
                 "", "\n*** IMG NOT A REGULAR FILE!\n", 1, expect_untouched},
        ToolCase{"ImageFolderIsRefused", [](SimBox& b) { mkdir(b.path("/tmp/img").c_str(), 0755); },
                 "", "\n*** IMG NOT A REGULAR FILE!\n", 1, expect_untouched}),
    [](const testing::TestParamInfo<ToolCase>& i) { return std::string(i.param.name); });

// run_case captures the streams apart and cannot show their order; here both arrive in one text.
// The failing block is the third, at 131072 / 65536 = 2, so the message must stand between the 33
// % and 50 % lines. Its leading newline puts it on a line of its own even behind unfinished
// output, and shows here as an empty line.
TEST(ErOrder, FailureTextStandsOnItsOwnLineBetweenProgressLines) {
    SimBox box(kSmallFlash);
    install_rbs(box);
    box.write("/tmp/img", Bytes{1});
    box.fault("erase-fail 3 131072");
    Running er("er", box);
    EXPECT_EQ(er.finish(30000), 0);
    EXPECT_NE(er.output().find("--- Er  33 %\n\n*** MTD ERASE FAILURE!\n--- Er  50 %\n"),
              std::string::npos)
        << er.output();
}

// bk ----------------------------------------------------------------------------------

const Bytes kJffs = pattern(131072, 10);
const Bytes kCramfs = pattern(262144, 11);
// Two steps of 65536 bytes copy the small settings partition. The percentages do not reach 100
// because they are not counted against this partition but against a larger, fixed size; BkFullSize
// shows the run that ends at 100.
const std::string kBkj = "--- Bkj   3 %\n--- Bkj   7 %\n--- Bkj END\n";
// Four steps of 65536 counted against the full image partition of 6291456 bytes: 65536 * 100 /
// 6291456 is 1.04 and prints as 1, and the fourth step gives 4.16 and prints as 4.
const std::string kBkc =
    "--- Bkc   1 %\n--- Bkc   2 %\n--- Bkc   3 %\n--- Bkc   4 %\n--- Bkc END\n";

// Gives the two partitions distinct contents, so that a swapped copy would be noticed. The
// hand-over file is there from the start; without it bk would stop after the settings copy and
// wait.
void flash_with_data(SimBox& b) {
    b.write("/dev/mtd/0", kCramfs);
    b.write("/dev/mtd/1", kJffs);
    b.write("/tmp/goc", std::string("x"));
}

// Both copies are regular files of their own, readable by their owner only.
void expect_new_copies(const SimBox& b) {
    for (const char* f : {"/tmp/jimg", "/tmp/cimg"}) {
        struct stat st;
        // lstat looks at the name itself. stat would follow a link that was left in place and
        // report the regular file behind it.
        ASSERT_EQ(lstat(b.path(f).c_str(), &st), 0) << f;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << f;
        // A count of 1 means that no other name shares this file, so a planted hard link was
        // really replaced and not written through.
        EXPECT_EQ(st.st_nlink, 1u) << f;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << f;
    }
    EXPECT_EQ(b.read("/tmp/jimg"), kJffs);
    EXPECT_EQ(b.read("/tmp/cimg"), kCramfs);
}

class BkTest : public testing::TestWithParam<ToolCase> {};

TEST_P(BkTest, Run) {
    run_case("bk", GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BkTest,
    testing::Values(ToolCase{"BothPartitions", flash_with_data, kBkj + kBkc, "", 0,
                             [](const SimBox& b) {
                                 EXPECT_EQ(b.read("/tmp/jimg"), kJffs);
                                 EXPECT_EQ(b.read("/tmp/cimg"), kCramfs);
                                 struct stat st;
                                 ASSERT_EQ(stat(b.path("/tmp/jimg").c_str(), &st), 0);
                                 EXPECT_EQ(st.st_mode & 0777, 0600u);
                                 // bk reads; it neither deletes the hand-over file nor restarts.
                                 EXPECT_TRUE(b.exists("/tmp/goc"));
                                 // Since bk only reads, a request file here would mean that a
                                 // backup restarts the box.
                                 EXPECT_FALSE(b.exists("/dev/dbox/fp0.requests"));
                             }},
                    ToolCase{"LeftOverCopiesAreReplacedWhole",
                             [](SimBox& b) {
                                 flash_with_data(b);
                                 // Longer than either partition. If bk wrote over the old file
                                 // without cutting it, the settings copy would keep 300000 -
                                 // 131072 = 168928 stale bytes at its end.
                                 b.write("/tmp/jimg", pattern(300000, 12));
                                 b.write("/tmp/cimg", pattern(300000, 13));
                             },
                             kBkj + kBkc, "", 0,
                             [](const SimBox& b) {
                                 EXPECT_EQ(b.read("/tmp/jimg"), kJffs);
                                 EXPECT_EQ(b.read("/tmp/cimg"), kCramfs);
                             }},
                    ToolCase{"SettingsCopyCannotBeCreated",
                             [](SimBox& b) {
                                 flash_with_data(b);
                                 // A folder can be neither unlinked like a file nor opened for
                                 // writing, so creating the copy fails. The empty output shows
                                 // that this happens before the first progress line.
                                 mkdir(b.path("/tmp/jimg").c_str(), 0755);
                             },
                             "", "\n*** JIMG OPEN ERROR!\n", 1, nullptr},
                    ToolCase{"SettingsPartitionMissing",
                             [](SimBox& b) {
                                 flash_with_data(b);
                                 b.remove("/dev/mtd/1");
                             },
                             "", "\n*** JFFS READ OPEN ERROR!\n", 1, nullptr},
                    ToolCase{"SettingsGetInfoFailureIsReported",
                             [](SimBox& b) {
                                 flash_with_data(b);
                                 b.fault("getinfo-fail 1");
                             },
                             "", "\n*** JFFS GETINFO ERROR!\n", 1, nullptr},
                    ToolCase{"ImageCopyCannotBeCreated",
                             [](SimBox& b) {
                                 flash_with_data(b);
                                 // By now the settings copy is finished, so its progress lines are
                                 // expected in front of the error. The other image failures below
                                 // follow the same order.
                                 mkdir(b.path("/tmp/cimg").c_str(), 0755);
                             },
                             kBkj, "\n*** CIMG OPEN ERROR!\n", 1, nullptr},
                    ToolCase{"ImagePartitionMissing",
                             [](SimBox& b) {
                                 flash_with_data(b);
                                 b.remove("/dev/mtd/0");
                             },
                             kBkj, "\n*** CRAMFS READ OPEN ERROR!\n", 1, nullptr},
                    ToolCase{"ImageGetInfoFailureIsReported",
                             [](SimBox& b) {
                                 flash_with_data(b);
                                 b.fault("getinfo-fail 0");
                             },
                             kBkj, "\n*** CRAMFS GETINFO ERROR!\n", 1, nullptr},
                    // Planted names are replaced by new files; what they lead to is kept.
                    ToolCase{"PlantedLinksAreReplaced",
                             [](SimBox& b) {
                                 flash_with_data(b);
                                 b.write("/var/tmp/keep", std::string("keep"));
                                 plant_link(b, "/tmp/jimg", "/var/tmp/keep");
                                 // Writing through this link would put the image over the settings
                                 // partition, so the check also compares /dev/mtd/1.
                                 plant_link(b, "/tmp/cimg", "/dev/mtd/1");
                             },
                             kBkj + kBkc, "", 0,
                             [](const SimBox& b) {
                                 EXPECT_EQ(b.read_text("/var/tmp/keep"), "keep");
                                 EXPECT_EQ(b.read("/dev/mtd/1"), kJffs);
                                 expect_new_copies(b);
                             }},
                    ToolCase{"PlantedHardLinkIsReplaced",
                             [](SimBox& b) {
                                 flash_with_data(b);
                                 b.write("/var/tmp/keep", std::string("keep"));
                                 // A hard link is a regular file to lstat and passes any test for
                                 // links. Only making a new file under the name keeps the other
                                 // name's contents.
                                 ASSERT_EQ(link(b.path("/var/tmp/keep").c_str(),
                                                b.path("/tmp/jimg").c_str()),
                                           0);
                             },
                             kBkj + kBkc, "", 0,
                             [](const SimBox& b) {
                                 EXPECT_EQ(b.read_text("/var/tmp/keep"), "keep");
                                 expect_new_copies(b);
                             }}),
    [](const testing::TestParamInfo<ToolCase>& i) { return std::string(i.param.name); });

// Returns the last n lines of a text that ends with a newline. It steps back over n + 1 newlines,
// since the first one found closes the last line: for "a\nb\nc\n" and n = 2 it stops at 5, 3 and 1
// and returns "b\nc\n". With fewer lines than asked for it returns the whole text.
std::string last_lines(const std::string& s, int n) {
    size_t at = s.size();
    for (int i = 0; i <= n && at != std::string::npos && at > 0; ++i)
        at = s.rfind('\n', at - 1);
    return at == std::string::npos ? s : s.substr(at + 1);
}

// With partitions of real size the percentages do reach 100. The text in the middle is matched
// across the change from settings to image, which also shows that the image copy starts counting
// anew; its first step is 2 % here, not 1 % as on the small flash.
TEST(BkFullSize, RealPartitionsEndAtHundred) {
    SimBox box(kDm7000Flash);
    box.write("/tmp/goc", std::string("x"));
    Result r = run_tool("bk", box);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("--- Bkj  92 %\n--- Bkj 100 %\n--- Bkj END\n--- Bkc   2 %\n"),
              std::string::npos);
    EXPECT_EQ(last_lines(r.out, 2), "--- Bkc 100 %\n--- Bkc END\n");
    EXPECT_EQ(box.read("/tmp/cimg"), fill(6291456));
}

// Plays the control program's side of the hand-over: bk finishes the settings copy, waits for
// /tmp/goc, and only then starts on the image. The copy has to be complete when the END line
// appears, because the control program fetches it on that line.
TEST(BkHandOver, WaitsForGocWithSettingsCopyComplete) {
    SimBox box(kSmallFlash);
    flash_with_data(box);
    box.remove("/tmp/goc");
    Running bk("bk", box);
    ASSERT_TRUE(bk.wait_for("--- Bkj END\n", 20000)) << bk.output();
    EXPECT_EQ(box.read("/tmp/jimg"), kJffs);
    // A short silence and the absence of the image copy together show that bk is waiting and not
    // merely slow to print.
    EXPECT_TRUE(bk.quiet_for(300));
    EXPECT_FALSE(box.exists("/tmp/cimg"));
    box.remove("/tmp/jimg"); // as the control program does once it has the file
    box.write("/tmp/goc", std::string("x"));
    EXPECT_EQ(bk.finish(20000), 0);
    EXPECT_EQ(bk.output(), kBkj + kBkc);
    EXPECT_EQ(box.read("/tmp/cimg"), kCramfs);
}

// bk must outlive the session that started it, neither ending on the hang-up nor on output that
// nobody takes. The output is therefore not compared; the exit status and the finished copy are
// the proof.
TEST(BkHandOver, GoesOnWhenTheSessionEnds) {
    SimBox box(kSmallFlash);
    flash_with_data(box);
    box.remove("/tmp/goc");
    Running bk("bk", box);
    ASSERT_TRUE(bk.wait_for("--- Bkj END\n", 20000));
    // The telnet session ends: hang-up, and nobody reads the output any more.
    bk.hang_up();
    box.write("/tmp/goc", std::string("x"));
    EXPECT_EQ(bk.finish(20000), 0);
    EXPECT_EQ(box.read("/tmp/cimg"), kCramfs);
}

// re ----------------------------------------------------------------------------------

const std::string kRej = "--- RejX   0 %\n--- RejX  50 %\n--- RejX END\n"
                         "--- RejW   3 %\n--- RejW   7 %\n--- RejW END\n";
// A line comes before each of the four blocks is erased and END takes the place of a 100 % line,
// unlike the erase output of er.
const std::string kRecX = "--- RecX   0 %\n--- RecX  25 %\n--- RecX  50 %\n--- RecX  75 %\n"
                          "--- RecX END\n";
// Counted against the full-size image partition as in bk, so a small image ends at 4 %. A line is
// printed per chunk, after its read-back.
const std::string kRecW = "--- RecW   1 % - OK\n--- RecW   2 % - OK\n--- RecW   3 % - OK\n"
                          "--- RecW   4 % - OK\n";
const std::string kReEnd = "--- RecW END - FINISHED OK!\n--- RecW END - FINISHED OK!\n"
                           "\n--- REBOOT ---\n\n";

// A complete restore with the hand-over file already present, so re runs through without waiting.
// Cases call this first and then spoil one part of it.
void restore_files(SimBox& b) {
    b.write("/tmp/jimg", kJffs);
    b.write("/tmp/cimg", kCramfs);
    b.write("/tmp/goc", std::string("x"));
}

class ReTest : public testing::TestWithParam<ToolCase> {};

TEST_P(ReTest, Run) {
    run_case("re", GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReTest,
    testing::Values(
        ToolCase{"BothPartitions", restore_files, kRej + kRecX + kRecW + kReEnd, "", 0,
                 [](const SimBox& b) {
                     EXPECT_EQ(b.read("/dev/mtd/1"), kJffs);
                     EXPECT_EQ(b.read("/dev/mtd/0"), kCramfs);
                     // The same flash seen through the device that spans both partitions: image
                     // first, settings behind it.
                     EXPECT_EQ(b.read("/dev/mtd/3"), concat(kCramfs, kJffs));
                     EXPECT_EQ(b.read_text("/dev/dbox/fp0.requests"), kTwoReboots);
                 }},
        ToolCase{"ShortFilesLeaveTheRestErased",
                 [](SimBox& b) {
                     restore_files(b);
                     // One byte is far below 1 % of the sizes the progress is counted against, so
                     // both write lines show 0 %. The partitions are still erased whole, which
                     // leaves no old data behind the byte.
                     b.write("/tmp/jimg", Bytes{7});
                     b.write("/tmp/cimg", Bytes{8});
                 },
                 "--- RejX   0 %\n--- RejX  50 %\n--- RejX END\n--- RejW   0 %\n--- RejW END\n" +
                     kRecX + "--- RecW   0 % - OK\n" + kReEnd,
                 "", 0,
                 [](const SimBox& b) {
                     EXPECT_EQ(b.read("/dev/mtd/1"), concat(Bytes{7}, ff(131071)));
                     EXPECT_EQ(b.read("/dev/mtd/0"), concat(Bytes{8}, ff(262143)));
                 }},
        ToolCase{"EmptySettingsFileLeavesFlash",
                 [](SimBox& b) {
                     restore_files(b);
                     b.write("/tmp/jimg", Bytes{});
                 },
                 "", "\n*** JIMG SIZE=0!\n", 1, expect_untouched},
        ToolCase{"SettingsFileOneByteOverLeavesFlash",
                 [](SimBox& b) {
                     restore_files(b);
                     // One byte more than the settings partition holds. The size is checked before
                     // the erase, so the old settings survive.
                     b.write("/tmp/jimg", pattern(131073, 4));
                 },
                 "", "\n*** JIMG TOO BIG!\n", 1, expect_untouched},
        ToolCase{"SettingsFileMissing",
                 [](SimBox& b) {
                     restore_files(b);
                     b.remove("/tmp/jimg");
                 },
                 "", "\n*** JIMG OPEN ERROR!\n", 1, expect_untouched},
        ToolCase{"SettingsPartitionMissing",
                 [](SimBox& b) {
                     restore_files(b);
                     // No check of the flash follows, since expect_untouched would read the device
                     // removed here.
                     b.remove("/dev/mtd/1");
                 },
                 "", "\n*** JFFS WRITE OPEN ERROR!\n", 1, nullptr},
        ToolCase{"SettingsFileLinkedToPartitionIsRefused",
                 [](SimBox& b) {
                     restore_files(b);
                     b.remove("/tmp/jimg");
                     // The source would be the very partition that re is about to erase. Refusing
                     // it before the erase keeps the settings.
                     plant_link(b, "/tmp/jimg", "/dev/mtd/1");
                 },
                 "", "\n*** JIMG NOT A REGULAR FILE!\n", 1, expect_untouched},
        ToolCase{"ImageFileLinkedToPartitionIsRefused",
                 [](SimBox& b) {
                     restore_files(b);
                     b.remove("/tmp/cimg");
                     plant_link(b, "/tmp/cimg", "/dev/mtd/0");
                 },
                 kRej, "\n*** CIMG NOT A REGULAR FILE!\n", 1,
                 [](const SimBox& b) {
                     // re opens the image file only after the settings are written, so a bad image
                     // file leaves new settings beside the old image. That is why expect_untouched
                     // does not fit the image cases.
                     EXPECT_EQ(b.read("/dev/mtd/1"), kJffs);
                     EXPECT_EQ(b.read("/dev/mtd/0"), fill(262144));
                 }},
        ToolCase{"SettingsGetInfoFailureIsReported",
                 [](SimBox& b) {
                     restore_files(b);
                     b.fault("getinfo-fail 1");
                 },
                 "", "\n*** JFFS GETINFO ERROR!\n", 1, expect_untouched},
        ToolCase{"ImageFileMissingLeavesImagePartition",
                 [](SimBox& b) {
                     restore_files(b);
                     b.remove("/tmp/cimg");
                 },
                 kRej, "\n*** CIMG OPEN ERROR!\n", 1,
                 [](const SimBox& b) {
                     EXPECT_EQ(b.read("/dev/mtd/1"), kJffs);
                     EXPECT_EQ(b.read("/dev/mtd/0"), fill(262144));
                 }},
        ToolCase{"ImageFileOneByteOverLeavesImagePartition",
                 [](SimBox& b) {
                     restore_files(b);
                     b.write("/tmp/cimg", pattern(262145, 5));
                 },
                 kRej, "\n*** CIMG TOO BIG!\n", 1,
                 [](const SimBox& b) { EXPECT_EQ(b.read("/dev/mtd/0"), fill(262144)); }},
        ToolCase{"EmptyImageFileLeavesImagePartition",
                 [](SimBox& b) {
                     restore_files(b);
                     b.write("/tmp/cimg", Bytes{});
                 },
                 kRej, "\n*** CIMG SIZE=0!\n", 1,
                 [](const SimBox& b) { EXPECT_EQ(b.read("/dev/mtd/0"), fill(262144)); }},
        ToolCase{"ImageGetInfoFailureIsReported",
                 [](SimBox& b) {
                     restore_files(b);
                     b.fault("getinfo-fail 0");
                 },
                 kRej, "\n*** CRAMFS GETINFO ERROR!\n", 1, nullptr},
        ToolCase{"SettingsEraseFailureGoesOn",
                 [](SimBox& b) {
                     restore_files(b);
                     // Shows on the error stream only: the settings output has no read-back lines,
                     // so re carries on to the image and ends with status 0.
                     b.fault("erase-fail 1 65536");
                 },
                 kRej + kRecX + kRecW + kReEnd, "\n*** JFFS ERASE FAILURE!\n", 0, nullptr},
        ToolCase{"ReadBackBitFlipRewritesChunk",
                 [](SimBox& b) {
                     restore_files(b);
                     // 200000 / 65536 is 3.05, so the flipped bit falls in the fourth chunk, the
                     // one reported as 4 %. The second try reads back right and the run ends
                     // normally.
                     b.fault("flip-once 0 200000 0");
                 },
                 kRej + kRecX +
                     "--- RecW   1 % - OK\n--- RecW   2 % - OK\n--- RecW   3 % - OK\n"
                     "*** RecW   4 % - VERIFY ERROR!\n--- RecW   4 % - OK\n" +
                     kReEnd,
                 "", 0, [](const SimBox& b) { EXPECT_EQ(b.read("/dev/mtd/0"), kCramfs); }},
        // A block that never erases cannot take the chunk: the tool stops after its tries
        // with a failure the control program stops on (not a verify-error line).
        ToolCase{"ImageBlockThatNeverErasesGivesUp",
                 [](SimBox& b) {
                     restore_files(b);
                     // This fault stays in force, so erasing the block again before a rewrite
                     // fails too. The first chunk, reported as 1 %, never reads back right and the
                     // later chunks are not tried.
                     b.fault("erase-fail 0 0");
                 },
                 kRej + kRecX +
                     [] {
                         std::string s;
                         for (int i = 0; i < 5; ++i)
                             s += "*** RecW   1 % - VERIFY ERROR!\n";
                         return s;
                     }(),
                 [] {
                     std::string s;
                     // Five erase failures for five write tries: one from the erase pass, and one
                     // before each of the four rewrites. The first write follows the erase pass
                     // directly and adds none.
                     for (int i = 0; i < 5; ++i)
                         s += "\n*** CRAMFS ERASE FAILURE!\n";
                     return s + "\n*** CRAMFS VERIFY FAILURE!\n";
                 }(),
                 1, [](const SimBox& b) { EXPECT_FALSE(b.exists("/dev/dbox/fp0.requests")); }}),
    [](const testing::TestParamInfo<ToolCase>& i) { return std::string(i.param.name); });

// The restore's side of the hand-over: the settings are written, then re waits and leaves the
// image partition alone until /tmp/goc appears.
TEST(ReHandOver, WaitsForGocBeforeTouchingImagePartition) {
    SimBox box(kSmallFlash);
    install_rbs(box);
    box.write("/tmp/jimg", kJffs);
    Running re("re", box);
    ASSERT_TRUE(re.wait_for("--- RejW END\n", 20000)) << re.output();
    EXPECT_TRUE(re.quiet_for(300));
    EXPECT_EQ(box.read("/dev/mtd/0"), fill(262144));
    // re is done with the settings file at this point, so it can go before the image arrives.
    box.remove("/tmp/jimg");
    box.write("/tmp/cimg", kCramfs);
    // Must be created last: re goes on as soon as it sees this file and would otherwise meet an
    // image that is missing or half written.
    box.write("/tmp/goc", std::string("x"));
    EXPECT_EQ(re.finish(20000), 0);
    EXPECT_EQ(re.output(), kRej + kRecX + kRecW + kReEnd);
    EXPECT_EQ(box.read("/dev/mtd/0"), kCramfs);
}

// FIFOs ------------------------------------------------------------------------------

// A FIFO in place of a tool's file has no other end: the tool must not wait for one (a
// tool that blocks is killed after the short bound and fails the case).
struct FifoCase {
    // The cases of one suite run different tools here, so the tool's name travels with the case
    // instead of being fixed in the test body.
    const char* tool;
    ToolCase c;
};

void PrintTo(const FifoCase& f, std::ostream* os) {
    *os << f.c.name;
}

class FifoTest : public testing::TestWithParam<FifoCase> {};

TEST_P(FifoTest, IsNotWaitedFor) {
    // Opening a FIFO normally blocks until the other end is opened, which never happens here. Ten
    // seconds instead of the usual sixty turn such a hang into a quick failure.
    run_case(GetParam().tool, GetParam().c, 10000);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FifoTest,
    testing::Values(
        FifoCase{"er", ToolCase{"ErImage", [](SimBox& b) { plant_fifo(b, "/tmp/img"); }, "",
                                "\n*** IMG NOT A REGULAR FILE!\n", 1, expect_untouched}},
        FifoCase{"re", ToolCase{"ReSettingsFile",
                                [](SimBox& b) {
                                    restore_files(b);
                                    plant_fifo(b, "/tmp/jimg");
                                },
                                "", "\n*** JIMG NOT A REGULAR FILE!\n", 1, expect_untouched}},
        FifoCase{"re",
                 ToolCase{"ReImageFile",
                          [](SimBox& b) {
                              restore_files(b);
                              // The settings are already restored when this is found, so only the
                              // image partition can be expected to be untouched.
                              plant_fifo(b, "/tmp/cimg");
                          },
                          kRej, "\n*** CIMG NOT A REGULAR FILE!\n", 1,
                          [](const SimBox& b) { EXPECT_EQ(b.read("/dev/mtd/0"), fill(262144)); }}},
        FifoCase{"bk", ToolCase{"BkSettingsCopy",
                                [](SimBox& b) {
                                    flash_with_data(b);
                                    // Here the FIFO is a target and not a source, so it is
                                    // replaced like a planted link and the backup succeeds.
                                    plant_fifo(b, "/tmp/jimg");
                                },
                                kBkj + kBkc, "", 0, expect_new_copies}}),
    [](const testing::TestParamInfo<FifoCase>& i) { return std::string(i.param.c.name); });

} // namespace
