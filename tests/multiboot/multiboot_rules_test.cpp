// The multiboot page's window-free rules: image names, disk reports and the CF size rule,
// captions, list positions, the selector's configuration bytes, the start-up hook and the NFS
// values.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/main_state.h"
#include "connection/box_command.h"
#include "multiboot/image_list_rules.h"
#include "multiboot/image_name.h"
#include "multiboot/selector_rules.h"
#include "multiboot/survey_rules.h"

namespace {

TEST(ImageName, Rule) {
    struct Case {
        const char* name;
        bool ok;
    };
    // Dots are refused only when "." or ".." is the whole name; "..." and "x." pass. A leading
    // dash is refused, since a command could take it for an option, while a dash or an equals sign
    // further in is fine.
    for (const Case& c :
         {Case{"Gemini-4.2", true}, Case{"a=b", true}, Case{"x.", true}, Case{"...", true},
          Case{"", false}, Case{".", false}, Case{"..", false}, Case{"-rf", false},
          Case{"x;reboot", false}, Case{"$(touch p)", false}, Case{"a b", false},
          Case{"a'b", false}, Case{"a/b", false}, Case{"my_image", false},
          Case{"caf\xc3\xa9", false}, Case{"a\nb", false}, Case{"a\rb", false}})
        EXPECT_EQ(mb::IsValidImageName(c.name), c.ok) << c.name;
}

TEST(ImageName, FolderOnlyForUsableNames) {
    EXPECT_EQ(mb::image_folder("/hdd", "Gemini-4.2"), "/hdd/ztsel/Gemini-4.2");
    // A name that breaks the rule throws instead of giving a path, so it cannot reach a box
    // command this way. With ".." the result would be /mnt/cf/ztsel/.., which is the medium's own
    // root.
    EXPECT_THROW(mb::image_folder("/mnt/cf", "x;reboot"), std::invalid_argument);
    EXPECT_THROW(mb::image_folder("/mnt/cf", ".."), std::invalid_argument);
}

TEST(ImageListRules, NewNameOfARename) {
    const std::vector<std::string> items = {"One", "Two", "Two", "x;reboot"};
    struct Case {
        const char* oldName;
        const char* newName;
        mb::NewName want;
    };
    // Keeping the old name is accepted even when the list holds it twice, and so is changing only
    // its case. Any other match is taken regardless of case, as "two" shows. The name rule is
    // checked before the list: "x;reboot" is listed, yet the answer is Unusable and not Taken.
    for (const Case& c :
         {Case{"One", "Three", mb::NewName::Accepted}, Case{"One", "One", mb::NewName::Accepted},
          Case{"Two", "Two", mb::NewName::Accepted}, Case{"One", "Two", mb::NewName::Taken},
          Case{"One", "one", mb::NewName::Accepted}, Case{"One", "two", mb::NewName::Taken},
          Case{"One", "..", mb::NewName::Unusable}, Case{"One", "", mb::NewName::Unusable},
          Case{"One", "x;reboot", mb::NewName::Unusable}})
        EXPECT_EQ(mb::CheckNewName(items, c.oldName, c.newName), c.want)
            << c.oldName << " -> " << c.newName;
}

TEST(ImageListRules, RunningCandidates) {
    const std::vector<std::string> items = {"A", "B", "A"};
    using V = std::vector<int>;
    // Rows count from 0 but the running position counts from 1, because 0 stands for the flash
    // image. Position 3 therefore means row 2, which the name "A" finds as well, and it is still
    // returned once.
    EXPECT_EQ(mb::RunningCandidates(items, "A", 3), (V{0, 2}));
    EXPECT_EQ(mb::RunningCandidates(items, "B", 2), V{1});
    // Positions 0 and -1 add no row, so without a matching name the result is empty.
    EXPECT_EQ(mb::RunningCandidates(items, "FlashImage", 0), V{});
    EXPECT_EQ(mb::RunningCandidates(items, "Gone", -1), V{});
    EXPECT_EQ(mb::RunningCandidates(items, "", 2), V{1}); // the position alone still counts
}

TEST(ImageListRules, BootPictureFile) {
    const std::string dir = ::testing::TempDir();
    struct Case {
        const char* what;
        std::string bytes;
        bool still;
    };
    // The explicit lengths are needed because the bytes start with zeros, which would end a plain
    // literal at once. The first four bytes decide: data after them changes nothing, and three
    // bytes are too few.
    for (const Case& c :
         {Case{"still", std::string("\x00\x00\x01\xb3", 4), true},
          Case{"still with data", std::string("\x00\x00\x01\xb3\xff\x00", 6), true},
          Case{"pack header", std::string("\x00\x00\x01\xba", 4), false},
          Case{"short", std::string("\x00\x00\x01", 3), false}, Case{"empty", "", false}}) {
        const std::string path = dir + "/zt-bild-test";
        // The stream is a temporary that closes at the end of this statement, so the bytes are on
        // disk before the check opens the file.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        EXPECT_EQ(mb::IsBootPictureFile(path), c.still) << c.what;
        std::remove(path.c_str());
    }
    EXPECT_FALSE(mb::IsBootPictureFile(dir + "/zt-no-such-file"));
    EXPECT_FALSE(mb::IsBootPictureFile(dir)); // a folder
}

TEST(SurveyRules, CfSizeRule) {
    struct Case {
        const char* total;
        bool dm7020;
        bool card;
    };
    // For the other models the limit is exclusive: 19999999 is a card and 20000000 is not; on a
    // DM7020 the size does not matter. The value 3221225472 guards the number's width: in a signed
    // 32-bit integer it would turn into -1073741824 and count as a small card.
    for (const Case& c :
         {Case{"19999999", false, true}, Case{"20000000", false, false},
          Case{"20000001", false, false}, Case{"20000000", true, true},
          Case{"3221225472", true, true}, Case{"3221225472", false, false}, Case{"0", false, true}})
        EXPECT_EQ(mb::IsCfCard(c.total, c.dm7020), c.card) << c.total << " " << c.dm7020;
    // The whole text must be digits. Library conversions such as strtol would skip the leading
    // blank, take the minus sign and stop quietly at the x or the point.
    for (const char* bad : {"", "12x", "-5", " 12", "1.5"})
        EXPECT_THROW(mb::IsCfCard(bad, false), std::invalid_argument) << bad;
}

TEST(SurveyRules, DiskReportNeedsFourLines) {
    // The second line, the used space, is not kept in any field checked here, but it must be there
    // for the free space to be found in third place.
    const mb::DiskReport r = mb::ParseDiskReport({"524288", "16", "524272", "0%"});
    EXPECT_EQ(r.totalKb, "524288");
    EXPECT_EQ(r.freeKb, "524272");
    EXPECT_EQ(r.usePct, "0%");
    EXPECT_THROW(mb::ParseDiskReport({"524288", "16", "524272"}), std::runtime_error);
}

TEST(SurveyRules, SizeCaption) {
    struct Case {
        const char* kb;
        const char* point;
        const char* want;
    };
    // The unit changes above 1000000 KiB: that value itself is 976.6 Mb, and one more is 1.0 Gb. A
    // Gb here is 1000 Mb of 1024 KiB each, so 83886080 / 1024 / 1000 gives 81,9, where dividing by
    // 1024 twice would give 80,0.
    for (const Case& c :
         {Case{"2048000", ".", "2.0 Gb free"}, Case{"1000000", ".", "976.6 Mb free"},
          Case{"1000001", ".", "1.0 Gb free"}, Case{"512", ".", "0.5 Mb free"},
          Case{"0", ".", "0.0 Mb free"}, Case{"83886080", ",", "81,9 Gb free"},
          Case{"1536", ",", "1,5 Mb free"}})
        EXPECT_EQ(mb::SizeCaption(c.kb, c.point, "free"), c.want) << c.kb;
    EXPECT_THROW(mb::SizeCaption("lots", ".", "free"), std::invalid_argument);
    EXPECT_EQ(mb::MediumLabel("0.5 Mb free", "12%", "used"), "0.5 Mb free\n12% used");
}

TEST(SurveyRules, CountCaptionsAndListWords) {
    // The list word brings its own leading blank, so the caption adds none before it. With a count
    // of 0 the number is left out and the first text is used.
    EXPECT_EQ(mb::CountCaption(0, "none on", "image(s) on", mb::ListWordOf("/mnt/usb")),
              "none on USB");
    EXPECT_EQ(mb::CountCaption(3, "none on", "image(s) on", mb::ListWordOf("/hdd")),
              "3 image(s) on HDD");
    EXPECT_EQ(mb::ListWordOf("/mnt/cf"), " CF");
    EXPECT_EQ(mb::ListWordOf("/mnt/nfs"), " NFS");
    // A mount point that is not known falls back to the hard disk's word and raises no error.
    EXPECT_EQ(mb::ListWordOf("/elsewhere"), " HDD");
}

// The survey matches each listed folder in turn, so the last match wins.
TEST(SurveyRules, DefaultAndRunningMarks) {
    struct Case {
        const char* what;
        std::vector<std::string> listed;
        std::string def, running;
        int wantDefault, wantRunning;
    };
    // Positions start at 1 for the first listed image; 0 is the flash image and -1 means no match.
    // With nothing listed the marking never runs, so even the flash default stays at -1. The last
    // row shows that the name rule applies to the default only: the same name is still marked as
    // running.
    const std::vector<Case> cases = {
        {"flash default and running", {"A", "B"}, "FlashImage", "FlashImage", 0, 0},
        {"named ones", {"A", "B", "C"}, "C", "A", 3, 1},
        {"the later medium wins", {"A", "B", "A"}, "A", "A", 3, 3},
        {"a default that is gone", {"A"}, "Gone", "FlashImage", -1, 0},
        {"nothing listed", {}, "FlashImage", "FlashImage", -1, -1},
        {"a default breaking the name rule", {"x;reboot"}, "x;reboot", "x;reboot", -1, 1},
    };
    for (const Case& c : cases) {
        int def = -1, running = -1, count = 0;
        // The count is raised before the call, so the first name is passed with position 1.
        for (const std::string& name : c.listed)
            mb::MarkListedImage(name, ++count, c.def, c.running, def, running);
        EXPECT_EQ(def, c.wantDefault) << c.what;
        EXPECT_EQ(running, c.wantRunning) << c.what;
    }
}

TEST(SurveyRules, MediumOfAListPosition) {
    TForm1State s;
    // With no other medium present, any position belongs to the CF card.
    for (int i : {0, 3, 50})
        EXPECT_EQ(mb::MediumOfItem(s, i), "/mnt/cf") << i;
    s.MediaPresentUSB = true;
    s.MediaFirstIndexUSB = 2;
    s.MediaFirstIndexHDD = s.MediaFirstIndexNFS = mb::kNoFirstIndex;
    EXPECT_EQ(mb::MediumOfItem(s, 1), "/mnt/cf");
    EXPECT_EQ(mb::MediumOfItem(s, 3), "/mnt/usb");
    s.MediaPresentHDD = s.MediaPresentNFS = true;
    // A medium reaches from its first index up to the next one's: with USB at 2, the hard disk at
    // 5 and NFS at 6, position 4 is still USB and position 5 already the disk.
    s.MediaFirstIndexHDD = 5;
    s.MediaFirstIndexNFS = 6;
    EXPECT_EQ(mb::MediumOfItem(s, 4), "/mnt/usb");
    EXPECT_EQ(mb::MediumOfItem(s, 5), "/hdd");
    EXPECT_EQ(mb::MediumOfItem(s, 6), "/mnt/nfs");
}

TEST(SurveyRules, TextsOfTheLists) {
    // The model prefix carries its own trailing blank, so an empty one leaves no gap. The brackets
    // stay even when the version is empty.
    EXPECT_EQ(mb::FlashEntryText("DM7000 ", "2.4.20"), "DM7000 FlashImage (2.4.20)");
    EXPECT_EQ(mb::FlashEntryText("", ""), "FlashImage ()");
    EXPECT_EQ(mb::DisplayName("My_Image-2"), "My Image 2");
    // The pattern allows /var in front of the mount point, and the blanks around it keep a longer
    // path such as /mnt/cf2 from matching.
    EXPECT_EQ(mb::MountedTest("/mnt/cf"), "grep -q ' \\(/var\\)*/mnt/cf ' /proc/mounts");
}

TEST(SelectorRules, InstalledAndCurrent) {
    EXPECT_FALSE(mb::SelectorCountsInstalled(-1));
    // The limit itself does not count; 30001 is the first size that does.
    EXPECT_FALSE(mb::SelectorCountsInstalled(30000));
    EXPECT_TRUE(mb::SelectorCountsInstalled(30001));
    EXPECT_TRUE(mb::SelectorConfigCurrent("1.8"));
    // The version line is compared exactly, so a trailing carriage return or a stray blank makes
    // the configuration count as old.
    for (const char* old : {"1.7", "", "1.8 ", "1.8\r", " 1.8"})
        EXPECT_FALSE(mb::SelectorConfigCurrent(old)) << old;
}

TEST(SelectorRules, ConfigurationBytes) {
    // The multiboot fixture's FreshConfig spells out the same eight lines, so a change of the
    // format has to be made in both places.
    EXPECT_EQ(mb::SelectorConfigText(mb::FreshSelectorConfig("192.168.0.9")),
              "1.8\nFlashImage\ndummy\nyes\nyes\nno\nno\n192.168.0.9\n");
}

TEST(SelectorRules, HookInTheStartupScript) {
    const std::string hook = mb::kSelectorHook;
    struct Case {
        const char* what;
        std::vector<std::string> script;
        const char* want; // nullptr: left as it is
    };
    // The hook goes second after a shell line and first otherwise. A script that already contains
    // it, even with text behind it, gives no result, so repeating the installation does not add it
    // twice.
    const std::vector<Case> cases = {
        {"after the shell line", {"#!/bin/sh", "a", "b"}, "#!/bin/sh\nHOOK\na\nb\n"},
        {"before another first line", {"echo start", "b"}, "HOOK\necho start\nb\n"},
        {"one line", {"#!/bin/sh"}, "#!/bin/sh\nHOOK\n"},
        {"empty script", {}, "HOOK\n"},
        {"hooked already", {"#!/bin/sh", "x", hook + " # kept"}, nullptr},
    };
    for (const Case& c : cases) {
        const auto got = mb::HookedStartupScript(c.script);
        if (!c.want) {
            EXPECT_FALSE(got) << c.what;
            // Without this the null pointer would be used to build a string below.
            continue;
        }
        std::string want = c.want;
        want.replace(want.find("HOOK"), 4, hook);
        ASSERT_TRUE(got) << c.what;
        EXPECT_EQ(*got, want) << c.what;
    }
    // Selector lines are blanked, not removed, so the script keeps its five lines. This also
    // covers a line that starts ztsel from another folder and with an option.
    EXPECT_EQ(mb::UnhookedStartupScript({"#!/bin/sh", hook, "run", "/x/ztsel -q", ""}),
              "#!/bin/sh\n\nrun\n\n\n");
}

TEST(SelectorRules, NfsValues) {
    struct Case {
        const char* text;
        bool ipv4, server, exportPath;
    };
    for (const Case& c :
         {Case{"192.168.0.10", true, true, true}, Case{"255.255.255.255", true, true, true},
          Case{"256.1.1.1", false, true, true}, Case{"1.2.3", false, true, true},
          Case{"1.2.3.4.", false, true, true}, Case{"01.2.3.4", true, true, true},
          Case{"nas.local", false, true, true}, Case{"home/media=x+y", false, false, true},
          Case{"-o", false, false, false}, Case{"", false, false, false},
          Case{"x;reboot", false, false, false}, Case{"$(touch p)", false, false, false},
          Case{"a b", false, false, false}, Case{"a\nb", false, false, false}}) {
        EXPECT_EQ(box::IsIPv4(c.text), c.ipv4) << c.text;
        EXPECT_EQ(mb::IsNfsServer(c.text), c.server) << c.text;
        EXPECT_EQ(mb::IsNfsExport(c.text), c.exportPath) << c.text;
    }
    // The slash after the colon is added here, so the export is passed without a leading one.
    EXPECT_EQ(mb::NfsMountLine("10.0.0.2", "export/zt"),
              "mount -t nfs '10.0.0.2:/export/zt' /mnt/nfs -o rw,nolock,rsize=8192,wsize=8192");
}

} // namespace
