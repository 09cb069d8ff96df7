// The simulated box itself: model file, stand-ins, web-call log, PowerPC programs, faults,
// and that stopping leaves nothing behind.
#include "boxsim.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

bool exists(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

// A zombie counts as ended: orphans may wait long for their reaper.
bool alive(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat))
        return false;
    const auto paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z' &&
           stat[paren + 2] != 'X';
}

int pidOf(const std::string& file) {
    std::ifstream in(file);
    int pid = 0;
    in >> pid;
    return pid;
}

TEST(BoxSim, ModelFileHoldsTypeLine) {
    struct Case {
        const char* model;
        const char* want;
        const char* release;
    };
    for (const Case& c :
         {Case{"DM7020", "type=DM7020\n", "2.6.12\n"}, Case{"DM5620", "type=DM5620\n", "2.4.20\n"},
          Case{"none", "", "2.4.20\n"}}) {
        BoxSimOptions o;
        o.model = c.model;
        BoxSim box(o);
        std::string out;
        box.Exec("cat /proc/bus/dreambox 2>/dev/null", &out);
        EXPECT_EQ(out, c.want) << c.model;
        // The kernel query sees the box's kernel, not the host's.
        box.Exec("uname -r", &out);
        EXPECT_EQ(out, c.release) << c.model;
    }
}

TEST(BoxSim, StandInsLogAndSucceed) {
    BoxSim box;
    std::string out;
    EXPECT_EQ(
        box.Exec(
            "mkdir /tmp/jf && mount -t jffs2 /dev/mtdblock/2 /tmp/jf && insmod /lib/modules/x.o && "
            "ifconfig eth0 192.168.0.9 && killall -9 enigma && "
            "echo done",
            &out),
        0);
    EXPECT_EQ(out, "done\n");
    const std::string log = BoxSim::ReadText(box.StandInLog());
    EXPECT_NE(log.find("mount -t jffs2 /dev/mtdblock/2 /tmp/jf\n"), std::string::npos) << log;
    EXPECT_NE(log.find("insmod /lib/modules/x.o\n"), std::string::npos);
    EXPECT_NE(log.find("ifconfig eth0 192.168.0.9\n"), std::string::npos);
    EXPECT_NE(log.find("killall -9 enigma\n"), std::string::npos);
    // A tmpfs mount stays inside the box and is real.
    EXPECT_EQ(box.Exec("mkdir -p /tmp/t && mount -t tmpfs tmpfs /tmp/t && touch /tmp/t/f && "
                       "umount /tmp/t && ls /tmp/t",
                       &out),
              0);
    EXPECT_EQ(out, "");
}

TEST(BoxSim, MediaMountKeepTheirFilesAndFormat) {
    BoxSimOptions o;
    o.media = "cf=64M,hdd";
    BoxSim box(o);
    const std::string cf = "/dev/ide/host0/bus0/target0/lun0/";
    const std::string hdd = "/dev/ide/host0/bus0/target1/lun0/"; // beside a CF card
    std::string out;
    EXPECT_EQ(box.Exec("mount " + cf +
                           "part1 /mnt/cf && echo x > /mnt/cf/f && umount /mnt/cf && "
                           "test ! -e /mnt/cf/f && mount " +
                           cf + "part1 /mnt/cf && cat /mnt/cf/f",
                       &out),
              0)
        << out;
    EXPECT_EQ(out, "x\n");
    // df sees the medium with its size, as the media survey reads it.
    EXPECT_EQ(box.Exec("df | grep -A1 /cf | tail -1", &out), 0);
    EXPECT_NE(out.find(" 65536 "), std::string::npos) << out;
    // A device the box lacks does not mount; the "part1 || disc" pattern falls through.
    EXPECT_NE(box.Exec("mount /dev/scsi/host0/bus0/target0/lun0/part1 /mnt/usb"), 0);
    EXPECT_EQ(box.Exec("mount " + hdd + "part1 /hdd || mount " + hdd + "disc /hdd"), 0);
    // Formatting empties the medium; unmounting what is not mounted fails.
    EXPECT_EQ(box.Exec("mkfs.ext3 -q " + cf + "part1 && ls -A /mnt/cf", &out), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(box.Exec("umount /mnt/cf && umount /hdd"), 0);
    EXPECT_NE(box.Exec("umount /mnt/usb"), 0);
    // sfdisk asks for four partitions and a confirmation.
    EXPECT_EQ(box.Exec("printf '\\n\\n\\n\\ny\\n' | sfdisk --force " + cf + "disc", &out), 0);
    EXPECT_NE(out.find(cf + "part4 :"), std::string::npos) << out;
    EXPECT_NE(out.find("[ynq]"), std::string::npos);
    EXPECT_NE(BoxSim::ReadText(box.StandInLog()).find("sfdisk answer write: y\n"),
              std::string::npos);
}

// The flash file system mounts at /tmp/jf from the model's block device, with the start-up
// script (or a DM7020's own init) in it; image folders and an NFS export are seeded.
TEST(BoxSim, FlashTreeImageFoldersAndNfsExport) {
    struct Case {
        const char* model;
        const char* device;
        const char* startup; // the start-up file in the flash tree
        const char* size;    // its size in KiB as df shows it
    };
    for (const Case& c : {Case{"DM7000", "/dev/mtdblock/1", "etc/init", " 1792 "},
                          Case{"DM7020", "/dev/mtdblock/3", "sbin/init", " 23552 "}}) {
        BoxSimOptions o;
        o.model = c.model;
        o.media = "cf=19999996k";
        o.nfs = "10.0.0.2:/export/zt=64M";
        o.images = {"cf/Gemini-1", "cf/x;reboot", "nfs/Net"};
        BoxSim box(o);
        std::string out;
        EXPECT_EQ(box.Exec(std::string("mkdir /tmp/jf && mount -t jffs2 ") + c.device +
                               " /tmp/jf && head -1 /tmp/jf/" + c.startup + " && df /tmp/jf",
                           &out),
                  0)
            << out;
        EXPECT_EQ(out.rfind("#!/bin/sh\n", 0), 0u) << c.model << ": " << out;
        EXPECT_NE(out.find(c.size), std::string::npos) << c.model << ": " << out;
        EXPECT_EQ(box.Exec("umount -f /tmp/jf && rm -rf /tmp/jf && test -s /.media/jffs2/" +
                               std::string(c.startup),
                           &out),
                  0)
            << out;
        // The CF card's total is what df2 reads: tmpfs sizes count in pages of 4 KiB.
        const std::string cf = std::string(c.model) == "DM7020"
                                   ? "/dev/ide/host1/bus0/target0/lun0/"
                                   : "/dev/ide/host0/bus0/target0/lun0/";
        EXPECT_EQ(box.Exec("mount " + cf +
                               "part1 /mnt/cf && ls -1 /mnt/cf/ztsel && cat "
                               "'/mnt/cf/ztsel/x;reboot/imagename' && "
                               "df /mnt/cf | tail -1",
                           &out),
                  0)
            << out;
        EXPECT_EQ(out.rfind("Gemini-1\nx;reboot\nx;reboot\n", 0), 0u) << out;
        EXPECT_NE(out.find(" 19999996 "), std::string::npos) << out;
        // Only the named export mounts.
        EXPECT_NE(box.Exec("mount -t nfs 10.0.0.2:/export/other /mnt/nfs -o rw,nolock"), 0);
        EXPECT_EQ(box.Exec("mount -t nfs 10.0.0.2:/export/zt /mnt/nfs -o rw,nolock && "
                           "cat /mnt/nfs/ztsel/Net/imagename",
                           &out),
                  0)
            << out;
        EXPECT_EQ(out, "Net\n");
        EXPECT_EQ(box.BoxFile("/mnt/nfs/ztsel/Net/imagename"), "Net\n");
    }
}

TEST(BoxSim, WebCallsAreLoggedWithTheUser) {
    BoxSim box;
    std::string out;
    const std::string base = "http://root:quilvent@" + box.Address();
    EXPECT_EQ(box.Exec("wget -O /dev/null '" + base +
                           "/cgi-bin/xmessage?timeout=10&caption=Zantrovelle&body=a%20b' 2>&1",
                       &out),
              0)
        << out;
    EXPECT_EQ(box.Exec("wget -O /dev/null " + base + "/cgi-bin/reloadSettings 2>&1", &out), 0);
    // A wrong password is refused and not logged as a call.
    EXPECT_NE(box.Exec("wget -O /dev/null 'http://root:bad@" + box.Address() +
                       "/cgi-bin/admin?command=standby' 2>&1"),
              0);
    EXPECT_EQ(BoxSim::ReadText(box.WebLog()),
              "GET /cgi-bin/xmessage?timeout=10&caption=Zantrovelle&body=a%20b user=root\n"
              "GET /cgi-bin/reloadSettings user=root\n");
}

TEST(BoxSim, RunsPowerPcProgramsAs405) {
    const std::string prog = BOXSIM_PPC_HELLO;
    const char* ci = std::getenv("CI");
    if (prog.empty() && ci && std::string(ci) == "true")
        FAIL() << "no PowerPC cross compiler";
    if (prog.empty())
        GTEST_SKIP() << "no PowerPC cross compiler";
    BoxSimOptions o;
    o.files = {{prog, "/tmp/hello"}, {BOXSIM_PPC_FPU, "/tmp/fpu"}};
    BoxSim box(o);
    std::string out;
    EXPECT_EQ(box.Exec("chmod 755 /tmp/hello && /tmp/hello", &out), 7) << out;
    EXPECT_EQ(out, "ppc405 ok\n");
    // The emulated processor is a 405: no FPU, as on the box.
    EXPECT_EQ(box.Exec("chmod 755 /tmp/fpu && /tmp/fpu; echo $?", &out), 0);
    EXPECT_EQ(out.substr(out.size() - 4), "132\n") << out;
}

TEST(BoxSim, StopEndsEveryProcessAndRemovesTheTree) {
    auto box = std::make_unique<BoxSim>();
    const std::string dir = box->Dir();
    int pids[] = {pidOf(dir + "/pids/holder"), pidOf(dir + "/pids/telnetd"),
                  pidOf(dir + "/pids/ftpd"), pidOf(dir + "/pids/unshare"),
                  pidOf(dir + "/pids/watchdog")};
    // A process started in the box that outlives its shell.
    box->Exec("sleep 300 >/dev/null 2>&1 </dev/null &");
    box->Freeze();
    box.reset();
    EXPECT_FALSE(exists(dir));
    for (int pid : pids) {
        ASSERT_GT(pid, 0);
        EXPECT_FALSE(alive(pid)) << pid;
    }
}

} // namespace
