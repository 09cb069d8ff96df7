// The whole selector (host build, simulation backend) in sandboxes: media, menu, keys,
// configuration, boot script, boot picture and the display it leaves.
#include "sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

using namespace zseltest;

namespace {

// Codes as they stand in a key chunk, four hex digits each; two joined in one chunk arrive in a
// single read.
const char* kDown = "5C0F";
const char* kUp = "5C0E";
const char* kOk = "5C30";
const char* kGreen = "5C55";
const char* kRed = "5C2D";
const char* kPause = "5C28";

// The eight lines are the version, two entry names, menu on or off, boot picture on or off, the
// NFS export ("no" for off), the server's address and the box's own address.
const std::string kNfsConfig =
    "1.8\nFlashImage\nFlashImage\nyes\nyes\nexport\n10.0.0.2\n10.0.0.9\n";

// Counts pixels of one palette index; x1 and y1 lie outside the rectangle, so 0, 0, 720, 576 is
// the whole screen.
int count_colour(const Snapshot& s, int colour, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += s.at(x, y) == colour;
    return n;
}

int count_lines(const Sandbox& b, const std::string& cmd) {
    auto v = b.shell_lines();
    return static_cast<int>(std::count_if(v.begin(), v.end(), [&](const std::string& l) {
        // The time is gone already; this drops the field that still stands before the command, as
        // Sandbox::ran does.
        return l.substr(l.find(' ') + 1) == cmd;
    }));
}

TEST(SelectorFlow, VersionQuery) {
    // A first argument that starts with -v is enough, whatever follows; it prints the version and
    // runs no shell line.
    for (const char* arg : {"-v", "-vx", "-version"}) {
        Sandbox b;
        RunResult r = b.run({arg});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "1.8\n");
        EXPECT_TRUE(b.shell_lines().empty()) << arg;
    }
    Sandbox b;
    // As the second argument -v has no effect: nothing is printed and the normal start goes on,
    // seen by its reading of the model file.
    RunResult r = b.run({"x", "-v"});
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(b.ran("cat /proc/bus/dreambox > /tmp/db.tmp"));
}

TEST(SelectorFlow, NoMediaBootsTheFlashAfterSixSeconds) {
    Sandbox b;
    b.keys({"snap menu"});
    RunResult r = b.run();
    EXPECT_EQ(r.status, 0);
    // This command marks the end of the menu in many tests here. 6010 is the six seconds plus one
    // 10 ms key poll.
    EXPECT_EQ(b.time_of("/sim/shell.log", "rm -f /hdd/epg.dat*"), 6010);
    // With no file to read, the defaults are written: flash entry, menu and picture on, NFS off.
    EXPECT_EQ(b.config_text(), "1.8\nFlashImage\nFlashImage\nyes\nyes\nno\nno\nno\n");
    // No boot script and status 0 mean that the flash boots; a picked image gives status 255 and a
    // script.
    EXPECT_FALSE(b.exists("/tmp/ztp"));
    EXPECT_FALSE(b.exists("/var/tuxbox/plugins/ztsel.cfg.new"));
    EXPECT_FALSE(b.exists("/tmp/rcf"));
    Snapshot s = b.snap("menu");
    ASSERT_TRUE(s.ok);
    EXPECT_GT(count_colour(s, 2, 175, 51, 615, 119), 500); // the flash entry, selected
    EXPECT_EQ(count_colour(s, 4, 0, 0, 720, 576), 0);      // no other entry
    EXPECT_EQ(count_colour(s, 2, 55, 500, 105, 540), 0);   // no medium label
    EXPECT_EQ(count_colour(s, 128, 651, 51, 670, 510), 0); // no thumb
    EXPECT_EQ(s.at(650, 50), 128);                         // the scroll bar's outline
    // colour map as loaded: entry 0 transparent black, the menu's colours opaque
    EXPECT_EQ(s.cmap[0][3], 0xFFFF);
    EXPECT_EQ(s.cmap[0][0], 0);
    // Colour components are 16 bits wide with the 8-bit value in the high byte, so 240 is stored
    // as 61440. The fourth component is transparency, 0 for opaque.
    EXPECT_EQ(s.cmap[4][2], 240 << 8);
    EXPECT_EQ(s.cmap[5][1], 90 << 8);
    EXPECT_EQ(s.cmap[128][0], 128 << 8);
    EXPECT_EQ(s.cmap[3][3], 0);
}

TEST(SelectorFlow, DisplayModeAndDeviceRequests) {
    Sandbox b("DM7000");
    b.run();
    auto d = b.dev_lines();
    // The log must begin with exactly these calls in this order; what follows them is left open.
    std::vector<std::string> expect = {
        "open /dev/dbox/saa0",         "open /dev/dvb/card0/video0",
        "ioctl /dev/dbox/saa0 0x4 *1", "ioctl /dev/dvb/card0/video0 0x80046f25 0",
        "ioctl /dev/dbox/saa0 0x5 *1", "close /dev/dvb/card0/video0",
        "close /dev/dbox/saa0",        "open /dev/dbox/avs0"};
    for (int i = 0; i < 8; ++i)
        expect.push_back("ioctl /dev/dbox/avs0 0x1001 *" + std::to_string(i));
    expect.insert(expect.end(),
                  {"ioctl /dev/dbox/avs0 0x1009 *2", "close /dev/dbox/avs0", "open /dev/dbox/rc0",
                   "ioctl /dev/dbox/rc0 0x0 1", "open /dev/fb/0", "ioctl /dev/fb/0 0x4600",
                   "ioctl /dev/fb/0 0x4601 720x576x8", "ioctl /dev/fb/0 0x4600",
                   "ioctl /dev/fb/0 0x4605", "ioctl /dev/fb/0 0x4602", "mmap /dev/fb/0 423936"});
    // Checked first, as the range built in the next check would otherwise run past the end of a
    // short log.
    ASSERT_GE(d.size(), expect.size());
    EXPECT_EQ(std::vector<std::string>(d.begin(), d.begin() + expect.size()), expect);
    // closing puts the mode found back and leaves the display transparent
    EXPECT_NE(std::find(d.begin(), d.end(), "ioctl /dev/fb/0 0x4601 640x480x16"), d.end());
    std::string mem = b.read("/dev/fb/0");
    // Rows are 736 bytes apart though 720 are visible, and 736 * 576 is the 423936 bytes mapped
    // above. Index 0 everywhere is the transparent colour.
    EXPECT_EQ(std::count(mem.begin(), mem.begin() + 736 * 576, '\0'), 736 * 576);

    Sandbox c("DM7020");
    c.run();
    auto e = c.dev_lines();
    // The last avs0 request of the DM7000 list must be absent on this model.
    EXPECT_EQ(std::find(e.begin(), e.end(), "ioctl /dev/dbox/avs0 0x1009 *2"), e.end());
}

TEST(SelectorFlow, TenEntriesWithDefaultEight) {
    Sandbox b;
    // Entries are numbered from the flash at 0, then CF, USB and hard disk: a1 to a4 are 1 to 4,
    // b1 to b3 are 5 to 7, c1 is 8 and c2 is 9.
    for (const char* n : {"a1", "a2", "a3", "a4"})
        b.image("/mnt/cf", n);
    for (const char* n : {"b1", "b2", "b3"})
        b.image("/mnt/usb", n);
    for (const char* n : {"c1", "c2"})
        b.image("/hdd", n);
    b.config("1.8\nc1\nc1\nyes\nno\nno\nno\nno\n");
    // The menu opens on c1, the first down goes to c2 and the second finds no further entry, so OK
    // boots c2.
    b.keys({"snap menu", kDown, kDown, "snap last", kOk});
    RunResult r = b.run();
    EXPECT_EQ(r.status, 255);
    Snapshot s = b.snap("menu");
    ASSERT_TRUE(s.ok);
    // entries 3 to 8 visible, the last row highlighted
    for (int row = 0; row < 5; ++row)
        EXPECT_GT(count_colour(s, 4, 175, 50 + 80 * row + 1, 615, 50 + 80 * row + 69), 100) << row;
    // Rows are 80 pixels apart from y = 50, so the sixth and last visible row starts at 450.
    EXPECT_GT(count_colour(s, 2, 175, 451, 615, 519), 100);
    EXPECT_EQ(s.at(600, 455), 5);          // selection bar
    EXPECT_EQ(s.at(300, 446), 3);          // its upper rule
    EXPECT_EQ(s.at(140, 450 + 4 + 25), 3); // the arrow's tip row
    // thumb: 270 high from y = 54 + 3 * 45
    EXPECT_EQ(s.at(660, 189), 128);
    // Ten entries on a track of 452 pixels give 45 pixels each, and six visible rows make 270. The
    // thumb covers 189 to 458, and the pixels just outside must be free.
    EXPECT_EQ(s.at(660, 458), 128);
    EXPECT_NE(s.at(660, 188), 128);
    EXPECT_NE(s.at(660, 459), 128);
    EXPECT_GT(count_colour(s, 2, 55, 500, 105, 540), 20); // "HDD"
    // down once reaches the last entry, the second down changes nothing
    Snapshot last = b.snap("last");
    ASSERT_TRUE(last.ok);
    // One entry further down moves the thumb by 45, from 189 to 234.
    EXPECT_EQ(last.at(660, 54 + 4 * 45), 128);
    EXPECT_NE(last.at(660, 54 + 4 * 45 - 1), 128);
    // Both names become the entry just booted; the other lines stay as they were.
    EXPECT_EQ(b.config_text(), "1.8\nc2\nc2\nyes\nno\nno\nno\nno\n");
    // The medium that holds the picked image stays mounted, the other three go.
    EXPECT_TRUE(b.ran("umount /mnt/usb /mnt/cf /mnt/nfs"));
    // The script deletes itself before chroot, since nothing after that line would run if the
    // image takes over.
    EXPECT_EQ(b.read("/tmp/ztp"), "#!/bin/sh\n\nkillall -9 rcS init smbd nmbd inetd\n"
                                  "rm -f /tmp/ztp\nchroot /hdd/ztsel/c2 ../go\n");
    struct stat st;
    ASSERT_EQ(stat(b.path("/tmp/ztp").c_str(), &st), 0);
    // The script has to be executable for whoever starts it.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
}

TEST(SelectorFlow, ScrollingAtBothEnds) {
    Sandbox b;
    for (int i = 0; i < 9; ++i)
        b.image("/mnt/usb", "img" + std::to_string(i));
    // Up on the first entry must stay there and not wrap round to the last.
    std::vector<std::string> k = {kUp, "snap top"};
    // Six downs lead from entry 0 to entry 6, one more than the six visible rows hold, so the list
    // scrolls by exactly one.
    for (int i = 0; i < 6; ++i)
        k.push_back(kDown);
    k.push_back("snap scrolled");
    // The bar first climbs the visible rows to entry 1, then the last up scrolls the list back to
    // entry 0.
    for (int i = 0; i < 6; ++i)
        k.push_back(kUp);
    k.push_back("snap back");
    k.push_back(kGreen);
    b.keys(k);
    RunResult r = b.run();
    EXPECT_EQ(r.status, 0); // back on the flash entry
    Snapshot top = b.snap("top"), scrolled = b.snap("scrolled"), back = b.snap("back");
    ASSERT_TRUE(top.ok && scrolled.ok && back.ok);
    EXPECT_EQ(top.at(660, 54), 128);
    EXPECT_EQ(scrolled.at(660, 54 + 45), 128); // step 452 / 10
    EXPECT_NE(scrolled.at(660, 54 + 44), 128);
    EXPECT_EQ(scrolled.at(600, 455), 5); // bar on the last row
    EXPECT_EQ(back.at(660, 54), 128);
    EXPECT_EQ(back.at(600, 55), 5); // bar on the first row
    EXPECT_NE(back.at(600, 455), 5);
    // The last row is drawn as an ordinary entry again once the bar has left it.
    EXPECT_GT(count_colour(back, 4, 175, 451, 615, 519), 100);
    EXPECT_EQ(b.config_text().substr(0, 15), "1.8\nFlashImage\n");
    // the same texts and bar as before scrolling (the cleared band is transparent now)
    for (int y = 0; y < 576; ++y)
        for (int x = 135; x < 720; ++x) {
            // Text and bar colours count as alike and the rest as background, so the two pictures
            // may differ in their background index. The columns start at 135, right of the medium
            // label.
            int a = top.at(x, y), c = back.at(x, y);
            ASSERT_EQ(a == 2 || a == 4 || a == 5, c == 2 || c == 4 || c == 5) << x << "," << y;
        }
}

TEST(SelectorFlow, KeysThatDoNotPick) {
    // One image stands below the flash entry, so the status tells which was taken: 255 needs a
    // down that counted. Each poll takes 10 ms. "idle 299" passes 2990 ms, the key is read at
    // 3000, and a full wait of 6010 follows.
    struct Case {
        const char* what;
        std::vector<std::string> keys;
        int status;
        long end_ms;
    } cases[] = {
        {"two codes in one read: only the last counts", {"5C0F5C30"}, 0, 10},
        {"a code outside the 5C family", {"000D", kOk}, 255, 20},
        {"the quit key never ends a wait", {"5C20"}, 0, 6010},
        {"an unlisted code is no key", {"5C99"}, 0, 6010},
        {"another key restarts the six seconds", {"idle 299", "5C01"}, 0, 3000 + 6010},
    };
    for (const Case& c : cases) {
        Sandbox b;
        b.image("/mnt/cf", "one");
        b.keys(c.keys);
        RunResult r = b.run();
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(b.time_of("/sim/shell.log", "rm -f /hdd/epg.dat*"), c.end_ms) << c.what;
    }
}

TEST(SelectorFlow, PauseDissolvesAndRestoresTheDisplay) {
    Sandbox b;
    b.image("/mnt/cf", "one");
    // The second pause key ends the pause. The OK between them falls into it and must be lost, or
    // the menu would end early.
    b.keys({"snap before", kPause, "snap paused", kOk, "idle 3", kPause, "-", "snap after"});
    RunResult r = b.run();
    EXPECT_EQ(r.status, 0); // the OK pressed during the pause was not taken
    Snapshot before = b.snap("before"), paused = b.snap("paused"), after = b.snap("after");
    ASSERT_TRUE(before.ok && paused.ok && after.ok);
    // While paused the entire visible picture is index 0.
    EXPECT_EQ(count_colour(paused, 0, 0, 0, 720, 576), 720 * 576);
    // The restored picture must match the first one pixel for pixel.
    EXPECT_EQ(after.pixels, before.pixels);
    // 10 ms to the pause key; the poll that finds the key let go, then three 100 ms polls
    // in the pause; then six seconds afresh
    EXPECT_EQ(b.time_of("/sim/shell.log", "rm -f /hdd/epg.dat*"), 10 + 300 + 6010);
}

TEST(SelectorFlow, CompactFlashOrHardDiskInTheCfPosition) {
    // On a DM7000, 20000000 blocks is the largest medium taken as CompactFlash. One block more
    // makes it a hard disk, which is unmounted from /mnt/cf and mounted on /hdd from the same
    // target. The DM7020 case shows that no such limit applies there.
    struct Case {
        const char* model;
        long long blocks;
        bool cf_listed;
        const char* hdd_mount;
    } cases[] = {
        {"DM7000", 20000000, true,
         "mount /dev/ide/host0/bus0/target1/lun0/disc /hdd || "
         "mount /dev/ide/host0/bus0/target1/lun0/part1 /hdd"},
        {"DM7000", 20000001, false,
         "mount /dev/ide/host0/bus0/target0/lun0/disc /hdd || "
         "mount /dev/ide/host0/bus0/target0/lun0/part1 /hdd"},
        {"DM7020", 90000000, true,
         "mount /dev/ide/host0/bus0/target0/lun0/disc /hdd || "
         "mount /dev/ide/host0/bus0/target0/lun0/part1 /hdd"},
    };
    for (const Case& c : cases) {
        Sandbox b(c.model);
        b.write("/sim/statfs", "/mnt/cf 1024 " + std::to_string(c.blocks) + "\n");
        b.image("/mnt/cf", "cfimg", std::string(c.model) == "DM7020");
        // If the image is not listed, down has nowhere to go and OK takes the flash entry, which
        // gives status 0.
        b.keys({kDown, kOk});
        RunResult r = b.run();
        std::string what = std::string(c.model) + " " + std::to_string(c.blocks);
        EXPECT_EQ(b.ran("[ -d /mnt/cf/ztsel ] && ls -1 /mnt/cf/ztsel > /tmp/rc4"), c.cf_listed)
            << what;
        EXPECT_EQ(b.ran("umount /mnt/cf"), !c.cf_listed) << what;
        EXPECT_TRUE(b.ran(c.hdd_mount)) << what;
        EXPECT_EQ(r.status, c.cf_listed ? 255 : 0) << what;
        bool dm7020 = std::string(c.model) == "DM7020";
        // The DM7020 does not run this check of the mounted CF.
        EXPECT_EQ(b.ran("df | grep /cf"), !dm7020) << what;
        EXPECT_EQ(b.ran(dm7020 ? "mount /dev/ide/host1/bus0/target0/lun0/disc /mnt/cf || "
                                 "mount /dev/ide/host1/bus0/target0/lun0/part1 /mnt/cf"
                               : "mount /dev/ide/host0/bus0/target0/lun0/disc /mnt/cf || "
                                 "mount /dev/ide/host0/bus0/target0/lun0/part1 /mnt/cf"),
                  true)
            << what;
    }
}

TEST(SelectorFlow, NfsUnreachable) {
    Sandbox b;
    b.config(kNfsConfig);
    // An exit status and the command it is given for: with this single line all the checks fail.
    b.write("/sim/shell", "1 df | grep /nfs\n");
    // 14 checks of 1010 ms are 14140 ms, or 1414 idle polls, so the second picture is taken just
    // as the failure message stands.
    b.keys({"snap mounting", "idle 1414", "snap notfound"});
    RunResult r = b.run();
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(b.ran("/sbin/ifconfig eth0 10.0.0.9 up"));
    EXPECT_TRUE(b.ran("mkdir /mnt/nfs"));
    EXPECT_TRUE(
        b.ran("mount -t nfs 10.0.0.2:/export /mnt/nfs -o rw,nolock,rsize=8192,wsize=8192 &"));
    EXPECT_EQ(count_lines(b, "df | grep /nfs"), 14);
    // 14 checks a second apart, "NFS not found." for 5 s, then the menu's 6 s
    EXPECT_EQ(b.time_of("/sim/shell.log", "ls -1 /mnt/nfs/ztsel"), 14 * 1010);
    // 14140 + 5010 = 19150 ms, the end of the message; with the menu's 6010 the flash boots at
    // 25160.
    EXPECT_EQ(b.time_of("/sim/shell.log", "rm -f /tmp/rc*"), 14 * 1010 + 5010);
    EXPECT_EQ(b.time_of("/sim/shell.log", "rm -f /hdd/epg.dat*"), 14 * 1010 + 5010 + 6010);
    Snapshot m = b.snap("mounting"), nf = b.snap("notfound");
    ASSERT_TRUE(m.ok && nf.ok);
    // The mounting text uses colour 2 and the failure text colour 3 in the same place, so the
    // colour tells which one is shown.
    EXPECT_GT(count_colour(m, 2, 300, 256, 460, 298), 200);
    EXPECT_EQ(count_colour(m, 2, 0, 0, 300, 576), 0);
    EXPECT_GT(count_colour(nf, 3, 300, 256, 460, 298), 200);
    // The first message must be wiped before the second is drawn.
    EXPECT_EQ(count_colour(nf, 2, 0, 0, 720, 576), 0);
}

TEST(SelectorFlow, NfsWaitsShortenedByTheRedKey) {
    Sandbox b;
    b.config(kNfsConfig);
    b.write("/sim/shell", "1 df | grep /nfs\n");
    // The first red key is read at 10 ms and ends the checks after one. Nine idle polls and the
    // second key make 100 ms, which cuts the five-second message.
    b.keys({kRed, "idle 9", kRed});
    b.run();
    EXPECT_EQ(count_lines(b, "df | grep /nfs"), 1);
    EXPECT_EQ(b.time_of("/sim/shell.log", "ls -1 /mnt/nfs/ztsel"), 10);
    EXPECT_EQ(b.time_of("/sim/shell.log", "rm -f /tmp/rc*"), 10 + 100);
}

TEST(SelectorFlow, NfsMountedOnTheThirdCheck) {
    Sandbox b;
    b.config("1.8\nnimg\nnimg\nno\nno\nexport\n10.0.0.2\n10.0.0.9\n");
    // The answers are used up in order: two failures, then the mount is there.
    b.write("/sim/shell", "1 df | grep /nfs\n1 df | grep /nfs\n0 df | grep /nfs\n");
    b.image("/hdd", "himg");
    b.image("/mnt/nfs", "nimg");
    RunResult r = b.run();
    EXPECT_EQ(r.status, 255); // menu off: the default boots at once
    EXPECT_EQ(count_lines(b, "df | grep /nfs"), 3);
    // With the image on NFS the three local media are unmounted.
    EXPECT_TRUE(b.ran("umount /hdd /mnt/usb /mnt/cf"));
    EXPECT_NE(b.read("/tmp/ztp").find("chroot /mnt/nfs/ztsel/nimg ../go"), std::string::npos);
}

TEST(SelectorFlow, NfsValuesUnfitForAShellLineCountAsNfsOff) {
    // One case for each kind of bad value: a command separator in the server address, a command
    // substitution in the export, and an own address that would read as an option.
    for (const char* cfg : {"1.8\nx\nx\nyes\nyes\nexport\n10.0.0.2;reboot\n10.0.0.9\n",
                            "1.8\nx\nx\nyes\nyes\nexp$(id)\n10.0.0.2\n10.0.0.9\n",
                            "1.8\nx\nx\nyes\nyes\nexport\n10.0.0.2\n-x\n"}) {
        Sandbox b;
        b.config(cfg);
        RunResult r = b.run();
        EXPECT_NE(r.err.find("NFS off"), std::string::npos) << cfg;
        // Looks at the complete log, since a single command holding one of these values would
        // already be too much.
        for (const std::string& l : b.shell_lines()) {
            EXPECT_EQ(l.find("nfs"), std::string::npos) << l;
            EXPECT_EQ(l.find("ifconfig"), std::string::npos) << l;
        }
        // the values themselves are kept in the file
        EXPECT_NE(b.config_text().find(std::string(cfg).substr(13)), std::string::npos);
    }
}

TEST(SelectorFlow, MenuOffListsTheMediaAndBootsTheDefault) {
    Sandbox b;
    // The same name on two media, so the path in the script shows which match wins.
    b.image("/mnt/cf", "same");
    b.image("/hdd", "same");
    b.config("1.8\nsame\nsame\nno\nyes\nno\nno\nno\n");
    RunResult r = b.run();
    EXPECT_EQ(r.status, 255);
    // With the menu off no wait happens at all, so the time is still 0.
    EXPECT_EQ(b.time_of("/sim/shell.log", "rm -f /hdd/epg.dat*"), 0);
    EXPECT_NE(b.read("/tmp/ztp").find("chroot /hdd/ztsel/same ../go"), std::string::npos)
        << "the last match is the default";
    EXPECT_TRUE(b.ran("rm -f /tmp/rc*"));
    // The listing files made while reading the media are gone at the end.
    EXPECT_FALSE(b.exists("/tmp/rc4"));
    EXPECT_FALSE(b.exists("/tmp/rc1"));
}

TEST(SelectorFlow, ConfigurationRewrittenWithLfEnds) {
    Sandbox b;
    // These values would boot img without a menu and use NFS. With the carriage returns the file
    // counts as unusable, and the defaults replace all of it, the menu switch included.
    b.config("1.8\r\nimg\r\nimg\r\nno\r\nno\r\nexport\r\n1.2.3.4\r\n5.6.7.8\r\n");
    b.image("/mnt/cf", "img");
    RunResult r = b.run();
    EXPECT_EQ(r.status, 0); // defaults: the flash entry is highlighted, no NFS tried
    EXPECT_FALSE(b.ran("mkdir /mnt/nfs"));
    EXPECT_EQ(b.config_text(), "1.8\nFlashImage\nFlashImage\nyes\nyes\nno\nno\nno\n");
}

TEST(SelectorFlow, ShortConfigurationTriesNfsWithEmptyValues) {
    Sandbox b;
    // The three NFS lines are missing. They read as empty, and empty is not "no", so NFS counts as
    // on.
    b.config("1.8\nFlashImage\nFlashImage\nyes\nyes\n");
    // The first check succeeds, so no waiting is involved.
    b.write("/sim/shell", "0 df | grep /nfs\n");
    b.run();
    // The two blanks are the empty address between its neighbours.
    EXPECT_TRUE(b.ran("/sbin/ifconfig eth0  up"));
    EXPECT_TRUE(b.ran("mount -t nfs :/ /mnt/nfs -o rw,nolock,rsize=8192,wsize=8192 &"));
    // The missing lines are written back as empty ones, not as "no".
    EXPECT_EQ(b.config_text(), "1.8\nFlashImage\nFlashImage\nyes\nyes\n\n\n\n");
}

TEST(SelectorFlow, BootPicture) {
    // The last three cases each change one thing against the first, the key, the kernel release or
    // the switch, and each is enough to leave the picture out.
    struct Case {
        const char* what;
        const char* model;
        std::string release;
        std::string logo_line;
        std::vector<std::string> keys;
        bool shown;
        std::string data; // what /dev/video gets twice
    } cases[] = {
        {"DM7000 picture", "DM7000", "2.4.2x", "yes", {kDown, kOk}, true, "BILD"},
        {"DM7020 prefers bootlogo.mvi", "DM7020", "2.6.9", "yes", {kDown, kOk}, true, "MVI"},
        {"green key", "DM7000", "2.4.2x", "yes", {kDown, kGreen}, false, ""},
        {"kernel 2.4.20", "DM7000", "2.4.20", "yes", {kDown, kOk}, false, ""},
        {"picture off", "DM7000", "2.4.2x", "no", {kDown, kOk}, false, ""},
    };
    for (const Case& c : cases) {
        Sandbox b(c.model);
        bool dm7020 = std::string(c.model) == "DM7020";
        b.write("/sim/uname", c.release + "\n");
        b.image("/mnt/usb", "pic", dm7020);
        // Written for both models, so the DM7020 case has both files and its MVI data proves which
        // one is preferred.
        b.write("/mnt/usb/ztsel/pic/root/platform/kernel/bild", "BILD");
        if (dm7020)
            b.write("/mnt/usb/ztsel/pic/boot/bootlogo.mvi", "MVI");
        b.config("1.8\nx\nx\nyes\n" + c.logo_line + "\nno\nno\nno\n", dm7020);
        b.keys(c.keys);
        RunResult r = b.run();
        // The image boots in every case; the picture has no influence on that.
        EXPECT_EQ(r.status, 255) << c.what;
        auto d = b.dev_lines();
        bool opened = std::find(d.begin(), d.end(), "open /dev/video") != d.end();
        EXPECT_EQ(opened, c.shown) << c.what;
        if (!c.shown)
            continue;
        // The picture is sent twice, then 128 zero bytes follow.
        EXPECT_EQ(b.read("/sim/video.out"), c.data + c.data + std::string(128, '\0')) << c.what;
        auto at = std::find(d.begin(), d.end(), "open /dev/video");
        std::vector<std::string> expect = {"open /dev/video",
                                           "open /dev/dvb/card0/video0",
                                           "ioctl /dev/dvb/card0/video0 0x80046f19 1",
                                           "ioctl /dev/dvb/card0/video0 0x20006f22 0",
                                           "ioctl /dev/dvb/card0/video0 0x20006f16 0",
                                           "write /dev/video " + std::to_string(c.data.size()),
                                           "write /dev/video " + std::to_string(c.data.size()),
                                           "write /dev/video 128",
                                           "ioctl /dev/video 0x80046f02 0",
                                           "ioctl /dev/dvb/card0/video0 0x80046f1a 0",
                                           "ioctl /dev/video 0x80046f02 1",
                                           "close /dev/dbox/rc0" /* placeholder, replaced below */};
        // Drops the placeholder, so the comparison covers eleven calls and ends with the last
        // request on /dev/video.
        expect.pop_back();
        // Guards the range below against a log that stops early.
        ASSERT_GE(d.end() - at, static_cast<long>(expect.size())) << c.what;
        EXPECT_EQ(std::vector<std::string>(at, at + expect.size()), expect) << c.what;
        // the picture stays 7.5 s
        long shown = b.time_of("/sim/dev.log", "open /dev/video");
        // The script is made ready after the picture: 7500 ms plus one 10 ms poll.
        EXPECT_EQ(b.time_of("/sim/shell.log", "chmod 755 /tmp/ztp") - shown, 7510) << c.what;
    }
}

TEST(SelectorFlow, GreenOrPauseDuringThePicture) {
    Sandbox b;
    b.image("/mnt/cf", "pic");
    b.write("/mnt/cf/ztsel/pic/root/platform/kernel/bild", "BILD");
    // After the pick, nine idle polls and a key make 100 ms each: pause at 100, OK at 200, green
    // at 300.
    b.keys({kDown, kOk, "idle 9", kPause, "idle 9", kOk, "idle 9", kGreen});
    RunResult r = b.run();
    EXPECT_EQ(r.status, 255);
    long shown = b.time_of("/sim/dev.log", "open /dev/video");
    // Neither pause nor OK ends the picture, and green ends it at once, long before the 7510 ms of
    // an undisturbed one.
    EXPECT_EQ(b.time_of("/sim/shell.log", "chmod 755 /tmp/ztp") - shown, 300);
}

TEST(SelectorFlow, Dm7020BootScript) {
    Sandbox b("DM7020");
    b.image("/mnt/cf", "img7020", true);
    b.config("1.8\nimg7020\nimg7020\nno\nno\nno\nno\nno\n", true);
    RunResult r = b.run();
    EXPECT_EQ(r.status, 255);
    // Here $(uname -r) is left for the script to expand when it runs. The init file is tested
    // inside the chroot, so links in the image resolve against its own root. exec replaces the
    // shell, so the final umount is reached when the image cannot start, and the script then
    // simply ends.
    EXPECT_EQ(b.read("/tmp/ztp"),
              "#!/bin/sh\n\nrm -f /mnt/cf/ztsel/img7020/lib/modules/$(uname -r)/.*\n"
              "mount -n -t devfs none /mnt/cf/ztsel/img7020/dev\nrm -f /tmp/ztp\n"
              "if chroot /mnt/cf/ztsel/img7020 /bin/sh -c '[ -x /sbin/init ]'; then\n"
              "   exec chroot /mnt/cf/ztsel/img7020 /sbin/init \"$*\"\nfi\n"
              "umount -n /mnt/cf/ztsel/img7020/dev\n");
    // This model keeps its configuration in /usr/bin, hence the flag.
    EXPECT_EQ(b.config_text(true), "1.8\nimg7020\nimg7020\nno\nno\nno\nno\nno\n");
    EXPECT_TRUE(b.ran("umount /hdd /mnt/usb /mnt/nfs"));
}

TEST(SelectorFlow, UnbootableEntriesBootTheFlash) {
    // start_file tells whether a start file is made, dm7020_file which kind. The last case has a
    // go file, which does not count on a DM7020.
    struct Case {
        const char* what;
        const char* model;
        std::string name;
        bool start_file;
        bool dm7020_file;
    } cases[] = {
        {"shell characters", "DM7000", "x;reboot", true, false},
        {"leading dash", "DM7000", "-rf", true, false},
        {"blank", "DM7000", "a b", true, false},
        {"no go", "DM7000", "nogo", false, false},
        {"DM7020 folder without sbin/init", "DM7020", "only-go", true, false},
    };
    for (const Case& c : cases) {
        Sandbox b(c.model);
        bool dm7020 = std::string(c.model) == "DM7020";
        if (c.start_file)
            b.image("/mnt/cf", c.name, c.dm7020_file);
        else
            b.write("/mnt/cf/ztsel/" + c.name + "/etc/x", "");
        // No entry is called x, so the menu opens on the flash entry and one down reaches the
        // image.
        b.config("1.8\nx\nx\nyes\nyes\nno\nno\nno\n", dm7020);
        b.keys({kDown, kOk, "snap refused"});
        RunResult r = b.run();
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_FALSE(b.exists("/tmp/ztp")) << c.what;
        // 26 characters are the version line and both name lines, 4 + 11 + 11: a refused image
        // must not become the default.
        EXPECT_EQ(b.config_text(dm7020).substr(0, 26), "1.8\nFlashImage\nFlashImage\n") << c.what;
        EXPECT_NE(r.err.find("not bootable"), std::string::npos) << c.what;
        Snapshot s = b.snap("refused");
        ASSERT_TRUE(s.ok) << c.what;
        // The refusal is also shown on the screen, as text in colour 3.
        EXPECT_GT(count_colour(s, 3, 150, 256, 500, 298), 200) << c.what;
        // The name must not appear in any command, not even a harmless one, as the check comes
        // before its first use.
        for (const std::string& l : b.shell_lines())
            EXPECT_EQ(l.find(c.name), std::string::npos) << c.what << ": " << l;
    }
}

TEST(SelectorFlow, ListingLimits) {
    Sandbox b;
    b.image("/mnt/cf", std::string(28, 'L')); // too long for a slot: left out whole
    for (int i = 0; i < 120; ++i) {
        char n[8];
        std::snprintf(n, sizeof n, "n%03d", i);
        b.image("/mnt/cf", n);
    }
    // n000 to n097 are 98 names. If the long name took a slot, n097 would fall out and the flash
    // would boot.
    b.config("1.8\nn097\nn097\nno\nno\nno\nno\nno\n");
    RunResult r = b.run();
    EXPECT_EQ(r.status, 255); // n097 is entry 98, the last slot
    EXPECT_NE(b.read("/tmp/ztp").find("/mnt/cf/ztsel/n097 "), std::string::npos);

    Sandbox c;
    c.image("/mnt/cf", std::string(28, 'L'));
    for (int i = 0; i < 120; ++i) {
        char n[8];
        std::snprintf(n, sizeof n, "n%03d", i);
        c.image("/mnt/cf", n);
    }
    // n098 is the 99th name, the first one past the limit.
    c.config("1.8\nn098\nn098\nno\nno\nno\nno\nno\n");
    EXPECT_EQ(c.run().status, 0); // beyond the 98 listed names
    Sandbox d;
    d.image("/mnt/cf", std::string(28, 'L'));
    // 27 letters are the long name cut by one. If it were split instead of left out, that piece
    // would match this default and the status would be 255.
    d.config("1.8\n" + std::string(27, 'L') + "\nx\nno\nno\nno\nno\nno\n");
    EXPECT_EQ(d.run().status, 0); // no made-up entry from the long name's first piece
}

TEST(SelectorFlow, DisplayModeThatDoesNotFit) {
    // A mapping of 400000 bytes is below the 736 * 576 = 423936 needed, and rows of 700 are below
    // the width of 720.
    struct Case {
        const char* what;
        std::string conf;
    } cases[] = {
        {"driver keeps 640 columns", "640 480 16 736 0 640\n"},
        {"mapping too small for the rows", "640 480 16 736 400000\n"},
        {"rows shorter than the width", "640 480 16 700 500000\n"},
    };
    for (const Case& c : cases) {
        Sandbox b;
        b.write("/sim/fb.conf", c.conf);
        b.image("/mnt/cf", "img");
        // Menu off and an existing default would boot the image with 255, so status 0 shows that
        // the display failure decides.
        b.config("1.8\nimg\nimg\nno\nno\nno\nno\nno\n");
        RunResult r = b.run();
        EXPECT_EQ(r.status, 0) << c.what; // flash boots, nothing mounted or listed
        EXPECT_FALSE(b.ran("[ -d /mnt/cf/ztsel ] && ls -1 /mnt/cf/ztsel > /tmp/rc4")) << c.what;
        // The sandbox makes this file empty, so any drawing would leave bytes in it.
        EXPECT_EQ(b.read("/dev/fb/0"), "") << c.what; // never mapped, never drawn
        EXPECT_EQ(b.config_text().substr(0, 15), "1.8\nFlashImage\n") << c.what;
    }
}

TEST(SelectorFlow, NoRemoteControlOrModelFile) {
    Sandbox b;
    // Both files come from the Sandbox constructor and are taken away again before the run.
    std::filesystem::remove(b.path("/sim/keys"));
    std::filesystem::remove(b.path("/proc/bus/dreambox"));
    RunResult r = b.run();
    EXPECT_EQ(r.status, 0);
    // Without a remote control the menu wait still ends by itself after the usual time.
    EXPECT_EQ(b.time_of("/sim/shell.log", "rm -f /hdd/epg.dat*"), 6010);
    // an empty model line: not a DM7020, the configuration on the DM7000 path
    EXPECT_EQ(b.config_text(), "1.8\nFlashImage\nFlashImage\nyes\nyes\nno\nno\nno\n");
}

TEST(SelectorFlow, MissingDevicesAreReported) {
    Sandbox b;
    for (const char* d : {"/dev/dbox/saa0", "/dev/dvb/card0/video0", "/dev/dbox/avs0"})
        std::filesystem::remove(b.path(d));
    RunResult r = b.run();
    // Missing video devices are reported and passed over; the run still ends with the flash boot.
    EXPECT_EQ(r.status, 0);
    // The doubled colon belongs to the message: its prefix ends in a colon and a blank, and the
    // error text is joined with another.
    EXPECT_NE(r.err.find("SAA DEVICE: : No such file or directory"), std::string::npos);
    EXPECT_NE(r.err.find("Fdv: No such file or directory"), std::string::npos);
    EXPECT_NE(r.err.find("can't open avsfd: No such file or directory"), std::string::npos);
}

} // namespace
