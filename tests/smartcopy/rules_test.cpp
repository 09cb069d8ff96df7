// The window-free rules of the image patches and the smart copy, as tables.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "multiboot/patches.h"
#include "multiboot/smart_copy.h"

namespace {

using Lines = std::vector<std::string>;

// The media entries as RewriteFstab appends them, with a line end after each one, also the last.
std::string MediaMounts() {
    std::string s;
    for (const char* m : mb::kMediaMounts)
        s += std::string(m) + "\n";
    return s;
}

// ---- Mount table ----

TEST(FstabRewrite, MediaEntriesKeepTheirColumns) {
    for (const char* m : mb::kMediaMounts) {
        const std::string line = m;
        // An assert, since the positions below are only valid at the full length: the last field
        // starts at 75 and takes 3 characters, which makes 78.
        ASSERT_EQ(line.size(), 78u) << line;
        EXPECT_EQ(line.substr(0, 5), "/dev/") << line;
        EXPECT_EQ(line[40], '/') << line; // mount point in column 41
        EXPECT_EQ(line.substr(50, 4), "auto") << line;
        EXPECT_EQ(line.substr(55, 8), "defaults") << line;
        EXPECT_EQ(line.substr(63, 12), std::string(12, ' ')) << line;
        EXPECT_EQ(line.substr(75), "0 0") << line;
    }
}

TEST(FstabRewrite, DeviceAndEmptyLinesGiveWayToTheMediaEntries) {
    // Input lines come without line ends, and the result is one text with an end on each. Only
    // really empty lines go: the one with three blanks stays. Lines go by their device, so the
    // read-only /boot entry is dropped with the others. An empty table still gets the media
    // entries.
    struct Case {
        const char* what;
        Lines in;
        std::string out;
    } cases[] = {
        {"only device lines",
         {"/dev/mtdblock/2 /var jffs2 defaults 0 0",
          "/dev/ide/host0/bus0/target0/lun0/part1 /hdd auto",
          "/dev/scsi/host0/bus0/target0/lun0/part1 /media/usb auto"},
         MediaMounts()},
        {"other lines stay in order, empty ones go",
         {"# static file system information", "", "proc /proc proc defaults 0 0",
          "/dev/mtdblock/3 /boot jffs2 ro 0 0", "tmpfs /tmp tmpfs defaults 0 0", "   "},
         "# static file system information\nproc /proc proc defaults 0 0\n"
         "tmpfs /tmp tmpfs defaults 0 0\n   \n" +
             MediaMounts()},
        {"an empty table", {}, MediaMounts()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mb::RewriteFstab(c.in), c.out) << c.what;
}

// ---- Start-up script ----

TEST(RcsRewrite, RulesApplyAsTheCallerSays) {
    // Has two lines that start with /var/etc/init, to show that the hook goes in front of the
    // first one only.
    const Lines script = {"#!/bin/sh",
                          "mount -t proc proc /proc",
                          "mount -t jffs2 /dev/mtdblock/1 /var",
                          "/bin/showlogo /boot/bootlogo.mvi",
                          "ifconfig eth0 192.168.1.24 up",
                          "/var/etc/init",
                          "/var/etc/init second"};
    const std::string hook = std::string(mb::kSmartCopyStartLine) + "\n";
    const std::string removed = std::string(mb::kRemovedLine) + "\n";
    // The three rules are, in order, the smart copy hook, the flash lines and the NFS line. Where
    // a line fits both of the last two, the flash rule wins, so the result has the plain removed
    // line. The NFS rule leaves eth1 alone. The hook depends on the line as it was: an init line
    // that also mounts the flash is replaced, but still gets the hook before it.
    struct Case {
        const char* what;
        mb::RcsRules rules;
        Lines in;
        std::string out;
    } cases[] = {
        {"install with smart copy on a hard disk",
         {true, true, false},
         script,
         "#!/bin/sh\nmount -t proc proc /proc\n" + removed + removed +
             "ifconfig eth0 192.168.1.24 up\n" + hook + "/var/etc/init\n/var/etc/init second\n"},
        {"install without smart copy on NFS",
         {false, true, true},
         script,
         "#!/bin/sh\nmount -t proc proc /proc\n" + removed + removed + mb::kRemovedNfsLine +
             "\n/var/etc/init\n/var/etc/init second\n"},
        {"restore of a standard image on NFS: no flash rule",
         {true, false, true},
         script,
         "#!/bin/sh\nmount -t proc proc /proc\nmount -t jffs2 /dev/mtdblock/1 /var\n"
         "/bin/showlogo /boot/bootlogo.mvi\n" +
             std::string(mb::kRemovedNfsLine) + "\n" + hook +
             "/var/etc/init\n/var/etc/init second\n"},
        {"hooked already, the mark after the init line",
         {true, true, false},
         {"/var/etc/init", "[ -x /bin/SC_go ] && exec /bin/SC_go"},
         "/var/etc/init\n[ -x /bin/SC_go ] && exec /bin/SC_go\n"},
        {"no init line: no hook",
         {true, true, false},
         {"echo start", "exec /sbin/init"},
         "echo start\nexec /sbin/init\n"},
        {"the flash rule comes before the NFS rule",
         {false, true, true},
         {"showlogo; ifconfig eth0 up", "ifconfig eth1 up"},
         removed + "ifconfig eth1 up\n"},
        {"an init line that is also a flash line keeps its hook",
         {true, true, false},
         {"mount -t jffs2 /dev/mtdblock/1 /var && /var/etc/init"},
         hook + removed},
    };
    // A script that has the hook already, even after its init line, must come out unchanged, so
    // the mark has to be looked for in the whole script before anything is inserted.
    for (const Case& c : cases)
        EXPECT_EQ(mb::RewriteRcS(c.in, c.rules), c.out) << c.what;
}

// ---- Addresses and network settings ----

TEST(ConvertToHexAddr, FourOctetsOrNothing) {
    const std::pair<const char*, const char*> good[] = {
        {"192.168.1.24", "c0a80118"}, {"255.255.255.0", "ffffff00"}, {"10.0.0.1", "0a000001"},
        {"0.0.0.0", "00000000"},      {"001.02.3.4", "01020304"},
    };
    for (const auto& [in, out] : good)
        EXPECT_EQ(mb::ConvertToHexAddr(in), out) << in;
    // Covers octets above 255, too few or too many parts, an empty part, letters, a sign, a prefix
    // length and blanks at either end. Blanks are not trimmed here, so the caller has to pass the
    // bare address.
    for (const char* bad : {"256.1.1.1", "1.2.3.256", "1.2.3", "1.2.3.4.5", "1.2.3.2444", "",
                            "1..2.3", "a.b.c.d", " 1.2.3.4", "1.2.3.4 ", "1.2.3.4/24", "-1.2.3.4"})
        EXPECT_THROW(mb::ConvertToHexAddr(bad), std::invalid_argument) << bad;
}

// The lines of interfaces and resolv.conf are given as one list, the name server last.
TEST(NetworkSettings, ReadFromInterfacesAndResolvConf) {
    const Lines multiLine = {"auto lo",
                             "iface lo inet loopback",
                             "",
                             "auto eth0",
                             "iface eth0 inet static",
                             "\taddress 192.168.1.24",
                             "\tnetmask 255.255.255.0",
                             "\tgateway 192.168.1.1",
                             "nameserver 192.168.1.2"};
    // The expected values stand in the order dhcp, ip, gateway, netmask, nameserver, which is not
    // the order of the lines in the file. With {true} the addresses stay empty: dhcp also clears
    // an address read before it. The word dhcp inside a comment does not count, nor does hwaddress
    // count as address.
    struct Case {
        const char* what;
        Lines in;
        mb::NetworkSettings out;
    } cases[] = {
        {"multi-line form", multiLine, {false, "c0a80118", "c0a80101", "ffffff00", "c0a80102"}},
        {"one-line form",
         {"iface eth0 inet static address 10.0.0.5 netmask 255.0.0.0 gateway 10.0.0.254",
          "nameserver 10.0.0.253"},
         {false, "0a000005", "0a0000fe", "ff000000", "0a0000fd"}},
        {"a later line wins, the last name server too",
         {"address 1.1.1.1", "address 2.2.2.2", "nameserver 3.3.3.3", "nameserver 4.4.4.4"},
         {false, "02020202", "", "", "04040404"}},
        {"dhcp stops the reading", {"iface eth0 inet dhcp", "address 1.1.1.1"}, {true}},
        {"dhcp after a fixed address", {"address 1.1.1.1", "iface eth0 inet dhcp"}, {true}},
        {"comments and other words are not read",
         {"# address 9.9.9.9 (old, dhcp before)", "\taddress 1.2.3.4 # was 9.9.9.9",
          "\thwaddress ether 00:11:22:33:44:55"},
         {false, "01020304", "", "", ""}},
    };
    for (const Case& c : cases) {
        const mb::NetworkSettings s = mb::ParseNetworkSettings(c.in);
        EXPECT_EQ(s.dhcp, c.out.dhcp) << c.what;
        EXPECT_EQ(s.ip, c.out.ip) << c.what;
        EXPECT_EQ(s.gateway, c.out.gateway) << c.what;
        EXPECT_EQ(s.netmask, c.out.netmask) << c.what;
        EXPECT_EQ(s.nameserver, c.out.nameserver) << c.what;
    }
    for (const Lines& bad :
         {Lines{"address 192.168.1.300"}, Lines{"gateway"}, Lines{"address 192.168.1.24/24"}})
        EXPECT_THROW(mb::ParseNetworkSettings(bad), std::invalid_argument) << bad.front();
}

TEST(NetworkSettings, KeyLines) {
    // With DHCP there are two keys and no address, so the addresses in the configuration are not
    // overwritten with empty ones.
    EXPECT_EQ(mb::NetworkKeyLines({true}), (Lines{"i:/elitedvb/network/usedhcp=00000001",
                                                  "i:/elitedvb/network/dosetup=00000001"}));
    // An address that was not found still gets its line, with nothing after the equals sign. The
    // keys come in a fixed order, gateway and dns before netmask.
    EXPECT_EQ(mb::NetworkKeyLines({false, "c0a80118", "", "ffffff00", "c0a80102"}),
              (Lines{"u:/elitedvb/network/ip=c0a80118",
                     "u:/elitedvb/network/gateway=", "u:/elitedvb/network/dns=c0a80102",
                     "u:/elitedvb/network/netmask=ffffff00", "i:/elitedvb/network/usedhcp=00000000",
                     "i:/elitedvb/network/dosetup=00000001"}));
}

// ---- Folder list ----

TEST(FolderList, ReadFromZtasc) {
    // 251 characters long, 253 with the "1 " in front. Cutting the line at 200 leaves 198 for the
    // path.
    const std::string longPath = "/" + std::string(250, 'a');
    // The first two lines look like items but are skipped by their position. After that the first
    // character must be 0 or 1 and the path starts at the third, whatever the second is, so
    // "1x/usr/share" counts. A lone "1", a relative path and one with ".." are left out.
    const Lines file = {"1 /not/an/item (title line)",
                        "0 /not/an/item (version line)",
                        "1 /var/tuxbox/plugins",
                        "0 /var/keys",
                        "1x/usr/share",
                        "# 1 /comment",
                        "",
                        "2 /neither",
                        "1",
                        "1 /var/../etc",
                        "1 relative/path",
                        "1 " + longPath};
    const std::vector<mb::CopyFolder> got = mb::ReadZtasc(file);
    // Stops here on a wrong count, as the indexes below need all four entries.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].path, "/var/tuxbox/plugins");
    EXPECT_TRUE(got[0].checked);
    EXPECT_EQ(got[1].path, "/var/keys");
    EXPECT_FALSE(got[1].checked);
    EXPECT_EQ(got[2].path, "/usr/share");
    EXPECT_TRUE(got[2].checked);
    EXPECT_EQ(got[3].path, longPath.substr(0, 198)); // the line is cut at 200 characters
    // A file with fewer than the two head lines gives an empty list and no error.
    EXPECT_TRUE(mb::ReadZtasc({"Zantrovelle Advanced SmartCopy init file"}).empty());
}

TEST(FolderList, WrittenAsZtasc) {
    // The two head lines are the ones ReadZtasc skips. Paths are written as they are, with a slash
    // at the end kept, and lines end with CR and LF.
    EXPECT_EQ(mb::WriteZtasc({{"/var/tuxbox/plugins", true}, {"/var/keys/", false}}),
              "Zantrovelle Advanced SmartCopy init file\r\nversion=1.0\r\n"
              "1 /var/tuxbox/plugins\r\n0 /var/keys/\r\n");
    EXPECT_EQ(mb::WriteZtasc({}), "Zantrovelle Advanced SmartCopy init file\r\nversion=1.0\r\n");
}

TEST(FolderList, TypedAndListedPathsAreChecked) {
    // Only a missing slash at the front is added; one at the end stays.
    EXPECT_EQ(mb::TypedFolderPath("var/lib"), "/var/lib");
    EXPECT_EQ(mb::TypedFolderPath("/var/lib/"), "/var/lib/");
    // An empty text means no problem. Shell characters are allowed, because the paths are quoted
    // where they enter a command, and "..x" or ".y" are ordinary names. A double slash is accepted
    // too.
    for (const char* ok : {"/var/tuxbox/plugins", "/var/lib/", "/a", "/var/x;reboot",
                           "/$(touch /tmp/p)", "/var/it's here", "/var/..x/.y", "/var//lib"})
        EXPECT_EQ(mb::FolderPathProblem(ok), "") << ok;
    // Refused are the root in any spelling, relative paths, "." or ".." as a whole part, and
    // control characters. A line break in a path would also split its line in ztasc.ini and in the
    // start script.
    for (const char* bad : {"", "/", "//", "var/lib", "/var/../etc", "/var/..", "/..", "/var/.",
                            "/./var", "/var/a\rb", "/var/a\nb", "/var/a\tb", "/var/\x7f"})
        EXPECT_NE(mb::FolderPathProblem(bad), "") << bad;
}

// ---- Folder copies and the start-up script ----

TEST(FolderCopies, EachCheckedFolderGetsItsOwnPlace) {
    // The first plugins folder goes directly into to_c, with an empty slot. /usr/lib/plugins would
    // collide with it and gets slot 2. That makes "2" a taken name, so /var/2 moves to slot 3, and
    // /opt/plugins to slot 4. The repeated first folder is recognised although it ends with a
    // slash. Unchecked folders, the root and paths with ".." are left out and use up no number.
    const std::vector<mb::FolderCopy> copies = mb::PlanFolderCopies({
        {"/var/tuxbox/plugins", true},
        {"/var/keys", false},
        {"/usr/lib/plugins/", true},    // same leaf: a slot of its own
        {"/var/tuxbox/plugins/", true}, // the first folder again
        {"/var/2", true},               // a leaf that is a slot's name
        {"/opt/plugins", true},
        {"/", true},
        {"/var/../etc", true},
    });
    ASSERT_EQ(copies.size(), 4u);
    // Source, slot, leaf and parent. The source has lost its slash at the end, while the parent
    // keeps one, as it becomes the target of cp -a.
    const std::vector<std::vector<std::string>> want = {
        {"/var/tuxbox/plugins", "", "plugins", "/var/tuxbox/"},
        {"/usr/lib/plugins", "2", "plugins", "/usr/lib/"},
        {"/var/2", "3", "2", "/var/"},
        {"/opt/plugins", "4", "plugins", "/opt/"},
    };
    for (size_t i = 0; i < copies.size(); ++i) {
        EXPECT_EQ(copies[i].source, want[i][0]) << i;
        EXPECT_EQ(copies[i].slot, want[i][1]) << i;
        EXPECT_EQ(copies[i].leaf, want[i][2]) << i;
        EXPECT_EQ(copies[i].parent, want[i][3]) << i;
    }
}

TEST(SmartCopyScript, LinesInOrder) {
    // The merge comes last in each script, after the folders have been copied.
    const std::string last = "[ -f /bin/SC_sss ] && /bin/SC_sss\n";
    const std::string link = "[ -e /etc/enigma ] || cp -R /usr/share/enigma/default /etc/enigma\n"
                             "rm -f /etc/rcS.d/SZZsmartcopy\n";
    // Without folders and with an old layout the merge line is all there is.
    EXPECT_EQ(mb::SmartCopyScript(false, {}), last);
    EXPECT_EQ(mb::SmartCopyScript(true, {}), link + last);
    // These names need no slot except the second plugins. In the last one the path is split at its
    // final slash, inside the brackets, so both halves are odd names that only the quotes keep
    // from the shell.
    const auto copies = mb::PlanFolderCopies({{"/var/tuxbox/plugins", true},
                                              {"/usr/lib/plugins", true},
                                              {"/var/x;reboot", true},
                                              {"/var/it's", true},
                                              {"/$(touch /tmp/p)", true}});
    EXPECT_EQ(mb::SmartCopyScript(true, copies),
              link +
                  "cp -a '/bin/SC_/to_c/plugins' '/var/tuxbox/'\n"
                  "cp -a '/bin/SC_/to_c/2/plugins' '/usr/lib/'\n"
                  "cp -a '/bin/SC_/to_c/x;reboot' '/var/'\n"
                  "cp -a '/bin/SC_/to_c/it'\\''s' '/var/'\n"
                  "cp -a '/bin/SC_/to_c/p)' '/$(touch /tmp/'\n" +
                  last);
}

} // namespace
