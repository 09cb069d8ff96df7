// rb, reboot and df2, and the runtime's number formatting.
#include "sim_box.h"

#include "df_report.h"
#include "reboot_cmd.h"
#include "str.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace onbox_test;

namespace {

// rb ----------------------------------------------------------------------------------

TEST(Rb, RecordsTheRestartRequest) {
    SimBox box(kSmallFlash);
    Result r = run_tool("rb", box);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    // The whole file is compared, so a second request logged by the same run would fail the test
    // too.
    EXPECT_EQ(box.read_text("/dev/dbox/fp0.requests"), "2 0\n");
}

TEST(Rb, DeviceMissing) {
    SimBox box(kSmallFlash);
    // With the device node gone the open fails. The message is expected on stdout, not stderr, and
    // status 1 keeps this case apart from a refused request, which gives 2.
    box.remove("/dev/dbox/fp0");
    Result r = run_tool("rb", box);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "failed open ..\n");
    EXPECT_EQ(r.err, "");
}

TEST(Rb, RequestRefused) {
    SimBox box(kSmallFlash);
    // An empty file under this name is enough to make the simulated front processor refuse the
    // request.
    box.write("/dev/dbox/fp0.refuse", std::string());
    Result r = run_tool("rb", box);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "FP_IOCTL_REBOOT sucks.\n");
    // A refused request must not be logged either, so the log file is never created.
    EXPECT_FALSE(box.exists("/dev/dbox/fp0.requests"));
}

// df2 ---------------------------------------------------------------------------------

struct DfCase {
    // Becomes the test's name suffix, so it must be unique and made of letters and digits.
    const char* name;
    zrt::FsStat st;
    // Size, used and available in KiB, then the use in percent. The percentage is used / (used +
    // available), taken from blocks: 950 used and 0 available give 100%, though 50 blocks are
    // free. In KibRoundsToNearest 2 of 3 blocks give 67%, where the rounded KiB figures 1 and 1
    // would give 50%.
    const char* report;
};

class DfReport : public testing::TestWithParam<DfCase> {};

TEST_P(DfReport, Lines) {
    char buf[128];
    zdf::format_report(zdf::make_report(GetParam().st), buf);
    EXPECT_STREQ(buf, GetParam().report);
}

// FsStat: bsize, blocks, bfree, bavail, files, ffree, namelen
INSTANTIATE_TEST_SUITE_P(
    Cases, DfReport,
    testing::Values(
        DfCase{"Empty", {4096, 1000, 1000, 950, 0, 0, 255}, "4000\n0\n3800\n0%\n"},
        DfCase{"NothingAvailableIsFull", {4096, 1000, 50, 0, 0, 0, 255}, "4000\n3800\n0\n100%\n"},
        DfCase{"NoBlocks", {4096, 0, 0, 0, 0, 0, 255}, "0\n0\n0\n0%\n"},
        DfCase{"PercentRoundsHalfUp", {1024, 8, 7, 7, 0, 0, 255}, "8\n1\n7\n13%\n"},
        DfCase{"PercentRoundsDown", {1024, 3, 2, 2, 0, 0, 255}, "3\n1\n2\n33%\n"},
        DfCase{"KibRoundsToNearest", {512, 3, 1, 1, 0, 0, 255}, "2\n1\n1\n67%\n"},
        // 32 TiB in 4 KiB blocks: beyond every 32-bit field.
        DfCase{"SixtyFourBitFigures",
               {4096, 8589934592ull, 4294967296ull, 4294967296ull, 0, 0, 255},
               "34359738368\n17179869184\n17179869184\n50%\n"}),
    [](const testing::TestParamInfo<DfCase>& i) { return std::string(i.param.name); });

TEST(Df2, ReportsARealFolder) {
    SimBox box(kSmallFlash);
    Result r = run_tool("df2", box, {box.root()});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    struct statfs st;
    ASSERT_EQ(statfs(box.root().c_str(), &st), 0);
    // Rounds to the nearest KiB as the tool does: 3 blocks of 512 bytes are 1536, plus 512 is
    // 2048, so 2. The total alone is compared, because used and available space can change between
    // the tool's run and this statfs.
    unsigned long long total =
        (st.f_blocks * static_cast<unsigned long long>(st.f_bsize) + 512) / 1024;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), std::to_string(total));
    // four lines, the last a percentage
    int lines = 0;
    for (char c : r.out)
        lines += c == '\n';
    EXPECT_EQ(lines, 4);
    EXPECT_EQ(r.out.substr(r.out.size() - 2), "%\n");
}

TEST(Df2, FailsSilently) {
    SimBox box(kSmallFlash);
    // No argument at all, then a path that does not exist.
    for (auto args : {std::vector<std::string>{}, std::vector<std::string>{box.path("/nothing")}}) {
        Result r = run_tool("df2", box, args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
    }
}

// reboot ------------------------------------------------------------------------------

TEST(RebootCommand, ByName) {
    // The end of the name decides, case-sensitively, and whatever matches nothing restarts:
    // "reboot-then-halt" halts, "halt.reboot" restarts. "alt", "zt" and "" are shorter than the
    // words compared, so the match must not reach back before the start of the name; nullptr
    // stands for a missing name.
    const struct {
        const char* name;
        zrt::u32 cmd;
    } cases[] = {
        {"reboot", zrt::kRebootRestart},      {"/sbin/reboot", zrt::kRebootRestart},
        {"halt", zrt::kRebootHalt},           {"/sbin/halt", zrt::kRebootHalt},
        {"poweroff", zrt::kRebootPowerOff},   {"reboot-then-halt", zrt::kRebootHalt},
        {"halt.reboot", zrt::kRebootRestart}, {"HALT", zrt::kRebootRestart},
        {"alt", zrt::kRebootRestart},         {"", zrt::kRebootRestart},
        {"zt", zrt::kRebootRestart},          {nullptr, zrt::kRebootRestart},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zreboot::command_for(c.name), c.cmd) << (c.name ? c.name : "(none)");
}

// A PID namespace of its own: with a user namespace, or as root without one.
std::string pid_namespace_prefix() {
    // Runs true in a trial namespace, since unshare may be installed but not permitted. --fork is
    // needed because a new PID namespace holds the children of unshare, not unshare itself. The
    // result ends in a space so that a command can follow it.
    if (system("unshare --user --map-root-user --pid --fork true >/dev/null 2>&1") == 0)
        return "unshare --user --map-root-user --pid --fork ";
    if (geteuid() == 0 && system("unshare --pid --fork true >/dev/null 2>&1") == 0)
        return "unshare --pid --fork ";
    // Empty means that neither way works; the caller must then skip and not run the tool bare.
    return "";
}

// Run only inside a PID namespace of its own, never on this machine itself; the host
// build (simulation backend) records the signals and the restart instead of sending them.
class RebootInNamespace : public testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(RebootInNamespace, RecordsItsRequests) {
    std::string ns = pid_namespace_prefix();
    if (ns.empty())
        GTEST_SKIP() << "no PID namespaces here";
    SimBox box(kSmallFlash);
    std::string dir = box.root() + "/sbin";
    std::filesystem::create_directories(dir);
    std::string link = dir + "/" + GetParam().first;
    // The tool picks its action from the name it is started by, so one binary is linked under the
    // name being tested.
    std::filesystem::create_symlink(tool_path("reboot"), link);
    std::string cmd = "ZT_SIM_ROOT='" + box.root() + "' " + ns + link;
    int status = system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The order is part of the check: SIGTERM (15) to all processes, then SIGKILL (9), then the
    // restart call.
    EXPECT_EQ(box.read_text("/dev/reboot.requests"),
              std::string("kill -1 15\nkill -1 9\nreboot ") + GetParam().second + "\n");
}

INSTANTIATE_TEST_SUITE_P(Names, RebootInNamespace,
                         testing::Values(std::make_pair("reboot", "RESTART"),
                                         std::make_pair("halt", "HALT"),
                                         std::make_pair("poweroff", "POWER_OFF")),
                         [](const auto& i) { return std::string(i.param.first); });

// number formatting -------------------------------------------------------------------

TEST(Format, ThreeWide) {
    // The width is a minimum: 1234 is not cut, and the minus sign counts, so -5 gets one space.
    // The last value is written as a subtraction because its digits do not fit a long long
    // literal; its negation does not fit either, which catches a formatter that simply negates.
    const struct {
        long long v;
        const char* text;
    } cases[] = {{0, "  0"},
                 {7, "  7"},
                 {42, " 42"},
                 {100, "100"},
                 {1234, "1234"},
                 {-5, " -5"},
                 {-9223372036854775807ll - 1, "-9223372036854775808"}};
    for (const auto& c : cases) {
        char buf[32];
        zrt::fmt_s64_width(buf, c.v, 3);
        EXPECT_STREQ(buf, c.text);
    }
}

} // namespace
