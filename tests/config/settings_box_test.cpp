// Settings transfer against the simulated box: receiving into "My Last Settings" and sending
// a folder back, what each takes, and the failures that must not lose settings on either side.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "app/paths.h"
#include "config_test.h"

namespace fs = std::filesystem;
using namespace config_test;

namespace {

const std::string kEnigma = "/var/tuxbox/config/enigma/";

// Content that differs per file and holds every byte value.
std::string Bytes(const std::string& seed) {
    std::string s = seed + "\n";
    for (int i = 0; i < 300; ++i)
        s += char((i * 7 + int(seed.size())) & 0xff);
    return s;
}

// The box's settings: what a receive takes, and what it leaves.
const std::vector<std::string> kTaken = {
    "bouquets.tv", "userbouquet.dbe01.tv", "services", "config", "registry",
    "playlist",    "timeOffsetMap",        "timers"};
const std::vector<std::string> kLeft = {"Bouquets.tv",  "Services",
                                        "services.org", "userbouquet.favourites.tv.bak",
                                        "lamedb",       "user\x1b[2Jbouquet.tv"};

void FillBox(BoxSim& box) {
    road::WriteFile(box.HostPath("/var/etc/satellites.xml"), Bytes("satellites"));
    for (const auto& n : kTaken)
        road::WriteFile(box.HostPath(kEnigma + n), Bytes(n));
    for (const auto& n : kLeft)
        road::WriteFile(box.HostPath(kEnigma + n), Bytes(n));
}

std::set<std::string> Names(const std::string& dir) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        names.insert(e.path().filename().string());
    return names;
}

std::string LastSettings() {
    return (ProgramFolder() + "My Last Settings").toStdString();
}

class Settings : public ::testing::Test {
protected:
    Settings() : w_(BoxSimOptions{}) { FillBox(w_.Box()); }
    road::World w_;
};

TEST_F(Settings, ReceiveTakesTheListsAndSettings) {
    Form1->CB_Tlist2->setChecked(false);
    FreshDialogs();
    Form1->SB_riceviSettingsClick();
    EXPECT_EQ(LastDialog(), T(223)) << AllDialogs();
    ExpectUsableWindow();
    std::set<std::string> want(kTaken.begin(), kTaken.end());
    want.erase("timers");
    want.insert("satellites.xml");
    EXPECT_EQ(Names(LastSettings()), want);
    for (const auto& n : want)
        EXPECT_EQ(road::ReadFile(LastSettings() + "/" + n),
                  road::ReadFile(
                      w_.Box().HostPath(n == "satellites.xml" ? "/var/etc/" + n : kEnigma + n)))
            << n;

    // With the timer files wanted, a second receive replaces the first whole.
    road::WriteFile(LastSettings() + "/from-before", "x");
    Form1->CB_Tlist2->setChecked(true);
    FreshDialogs();
    Form1->SB_riceviSettingsClick();
    EXPECT_EQ(LastDialog(), T(223)) << AllDialogs();
    want.insert("timers");
    EXPECT_EQ(Names(LastSettings()), want);
    EXPECT_FALSE(road::Exists(LastSettings() + ".new"));
}

TEST_F(Settings, SatelliteListFetchedUnderItsListedName) {
    BoxOutput(w_.Box(), "mv /var/etc/satellites.xml /var/etc/Satellites.XML");
    FreshDialogs();
    Form1->SB_riceviSettingsClick();
    EXPECT_EQ(LastDialog(), T(223)) << AllDialogs();
    EXPECT_EQ(road::ReadFile(LastSettings() + "/satellites.xml"), Bytes("satellites"));
}

struct ReceiveFailure {
    const char* name;
    const char* boxCommand; // what goes wrong on the box
};

class ReceiveFails : public Settings, public ::testing::WithParamInterface<ReceiveFailure> {};

// The earlier copy stays as it was until a new one is complete.
TEST_P(ReceiveFails, KeepsTheEarlierCopy) {
    FreshDialogs();
    Form1->SB_riceviSettingsClick();
    ASSERT_EQ(LastDialog(), T(223));
    const std::set<std::string> before = Names(LastSettings());
    BoxOutput(w_.Box(), GetParam().boxCommand);
    FreshDialogs();
    Form1->SB_riceviSettingsClick();
    EXPECT_EQ(DialogService::Shown.back().dlgType, int(mtError)) << AllDialogs();
    EXPECT_TRUE(Contains(LastDialog(), "keeps its earlier content")) << LastDialog();
    ExpectUsableWindow();
    EXPECT_EQ(Names(LastSettings()), before);
    EXPECT_EQ(road::ReadFile(LastSettings() + "/services"), Bytes("services"));
    EXPECT_FALSE(road::Exists(LastSettings() + ".new"));
}

INSTANTIATE_TEST_SUITE_P(
    Box, ReceiveFails,
    ::testing::Values(ReceiveFailure{"SettingsFolderGone", "rm -rf /var/tuxbox/config/enigma"},
                      ReceiveFailure{"SettingsFolderEmpty", "rm -rf /var/tuxbox/config/enigma/*"},
                      ReceiveFailure{"DownloadRefused",
                                     "rm -f /var/tuxbox/config/enigma/services && "
                                     "mkdir /var/tuxbox/config/enigma/services"}),
    [](const auto& info) { return std::string(info.param.name); });

// Chooses dir as the send source through the folder dialogue, picking file in it.
void ChooseFolder(const std::string& dir, const std::string& file) {
    DialogService::ScriptedFileNames = {Q(dir + "/" + file)};
    Form1->SB_ScegliSettingsClick();
}

TEST_F(Settings, ReceivedSettingsGoBackByteForByte) {
    FreshDialogs();
    Form1->SB_riceviSettingsClick();
    ASSERT_EQ(LastDialog(), T(223));
    // Copies the user keeps beside the lists stay on the PC.
    road::WriteFile(LastSettings() + "/services.org", "old");
    road::WriteFile(LastSettings() + "/userbouquet.dbe01.tv.bak", "old");
    FreshDialogs();
    ChooseFolder(LastSettings(), "services");
    EXPECT_TRUE(DialogService::Shown.empty()) << AllDialogs();
    EXPECT_EQ(Form1->SettingsSourceDir, LastSettings() + "/");
    EXPECT_EQ(Form1->PageControl1->currentIndex(), 2);
    EXPECT_TRUE(Form1->SB_inviaSettings->isEnabled());
    EXPECT_EQ(Form1->LB_cartellaSettings->toolTip().toStdString(), LastSettings());

    // The box's lists change meanwhile; the send puts the received ones back.
    BoxOutput(w_.Box(), "cd /var/tuxbox/config/enigma && rm -f *bouquet* services timers && "
                        "echo new > userbouquet.new.tv && echo new > /var/etc/satellites.xml");
    FreshDialogs();
    Form1->SB_inviaSettingsClick();
    EXPECT_EQ(LastDialog(), T(115)) << AllDialogs();
    ExpectUsableWindow();
    for (const char* n : {"bouquets.tv", "userbouquet.dbe01.tv", "services", "timers"})
        EXPECT_EQ(road::ReadFile(w_.Box().HostPath(kEnigma + n)), Bytes(n)) << n;
    EXPECT_EQ(road::ReadFile(w_.Box().HostPath("/var/etc/satellites.xml")), Bytes("satellites"));
    EXPECT_FALSE(road::Exists(w_.Box().HostPath(kEnigma + "userbouquet.new.tv")));
    // The old lists' copies went with them; the PC's copies were not sent.
    EXPECT_FALSE(road::Exists(w_.Box().HostPath(kEnigma + "services.org")));
    EXPECT_FALSE(road::Exists(w_.Box().HostPath(kEnigma + "userbouquet.dbe01.tv.bak")));
    // Settings the send does not take stay as the box has them.
    EXPECT_EQ(road::ReadFile(w_.Box().HostPath(kEnigma + "Bouquets.tv")), Bytes("Bouquets.tv"));
    EXPECT_EQ(road::ReadFile(w_.Box().HostPath(kEnigma + "lamedb")), Bytes("lamedb"));
    EXPECT_EQ(road::ReadFile(w_.Box().WebLog()), "GET /cgi-bin/reloadSettings user=root\n"
                                                 "GET /cgi-bin/reloadUserBouquets user=root\n"
                                                 "GET /cgi-bin/reloadTimerList user=root\n");
}

TEST_F(Settings, WithoutTimerFilesNoneIsSentOrReloaded) {
    const std::string dir = w_.Dir() + "/lists";
    fs::create_directories(dir);
    road::WriteFile(dir + "/services", "s");
    road::WriteFile(dir + "/timers", "t");
    FreshDialogs();
    ChooseFolder(dir, "services");
    // No satellite list in the folder: the box keeps its own.
    EXPECT_EQ(LastDialog(), T(93));
    Form1->CB_Tlist1->setChecked(false);
    FreshDialogs();
    Form1->SB_inviaSettingsClick();
    EXPECT_EQ(AllDialogs(), T(135) + "\n" + T(115) + "\n");
    EXPECT_EQ(road::ReadFile(w_.Box().HostPath(kEnigma + "services")), "s");
    EXPECT_EQ(road::ReadFile(w_.Box().HostPath(kEnigma + "timers")), Bytes("timers"));
    EXPECT_EQ(road::ReadFile(w_.Box().HostPath("/var/etc/satellites.xml")), Bytes("satellites"));
    EXPECT_FALSE(Contains(road::ReadFile(w_.Box().WebLog()), "reloadTimerList"));
}

// A send deletes the box's lists only once the folders it writes to can be entered.
TEST_F(Settings, FailedFolderChangeDeletesNothing) {
    const std::string dir = w_.Dir() + "/lists";
    fs::create_directories(dir);
    road::WriteFile(dir + "/services", "s");
    road::WriteFile(dir + "/satellites.xml", "x");
    FreshDialogs();
    ChooseFolder(dir, "satellites.xml");
    BoxOutput(w_.Box(), "rm -rf /var/etc");
    BoxLines lines;
    FreshDialogs();
    Form1->SB_inviaSettingsClick();
    EXPECT_EQ(DialogService::Shown.size(), 1u) << AllDialogs();
    EXPECT_EQ(DialogService::Shown.back().dlgType, int(mtError));
    EXPECT_FALSE(Contains(AllDialogs(), T(115)));
    ExpectUsableWindow();
    EXPECT_FALSE(lines.Any("rm -rf")) << "the box's lists were about to be deleted";
    for (const auto& n : kTaken)
        EXPECT_EQ(road::ReadFile(w_.Box().HostPath(kEnigma + n)), Bytes(n)) << n;
    EXPECT_EQ(road::ReadFile(w_.Box().WebLog()), "");
}

struct NothingToSend {
    const char* name;
    std::vector<std::string> files;   // what the chosen folder holds
    std::vector<std::string> folders; // subfolders in it
    bool timers;
};

class SendRefused : public Settings, public ::testing::WithParamInterface<NothingToSend> {};

// A folder whose names look like lists while none of them would be sent must not cost the
// box its lists: the send refuses before anything is deleted.
TEST_P(SendRefused, BoxKeepsItsLists) {
    const NothingToSend& c = GetParam();
    const std::string dir = w_.Dir() + "/lists";
    fs::create_directories(dir);
    road::WriteFile(dir + "/satellites.xml", "x");
    for (const auto& n : c.files)
        road::WriteFile(dir + "/" + n, "pc");
    for (const auto& n : c.folders)
        fs::create_directories(dir + "/" + n);
    FreshDialogs();
    ChooseFolder(dir, "satellites.xml");
    ASSERT_EQ(Form1->SettingsSourceDir, dir + "/") << AllDialogs();
    Form1->CB_Tlist1->setChecked(c.timers);
    BoxLines lines;
    FreshDialogs();
    Form1->SB_inviaSettingsClick();
    EXPECT_FALSE(Contains(AllDialogs(), T(115))) << AllDialogs();
    EXPECT_EQ(DialogService::Shown.back().dlgType, int(mtError)) << AllDialogs();
    ExpectUsableWindow();
    EXPECT_FALSE(lines.Any("rm -rf")) << "the box's lists were about to be deleted";
    for (const auto& n : kTaken)
        EXPECT_EQ(road::ReadFile(w_.Box().HostPath(kEnigma + n)), Bytes(n)) << n;
    EXPECT_EQ(road::ReadFile(w_.Box().HostPath("/var/etc/satellites.xml")), Bytes("satellites"));
    EXPECT_EQ(road::ReadFile(w_.Box().WebLog()), "");
}

INSTANTIATE_TEST_SUITE_P(
    Folder, SendRefused,
    ::testing::Values(
        NothingToSend{"OnlyKeptCopies", {"services.org", "userbouquet.a.tv.bak"}, {}, true},
        NothingToSend{"OnlySubfolders", {}, {"services", "userbouquet.a.tv"}, true},
        NothingToSend{"OnlyTimersBesideCopies", {"timers", "services.org"}, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A satellites.xml that is no file is not sent, and the box keeps its own.
TEST_F(Settings, SatelliteListThatIsNoFileLeavesTheBoxsOwn) {
    const std::string dir = w_.Dir() + "/lists";
    fs::create_directories(dir + "/satellites.xml");
    road::WriteFile(dir + "/services", "s");
    FreshDialogs();
    ChooseFolder(dir, "services");
    FreshDialogs();
    Form1->SB_inviaSettingsClick();
    EXPECT_EQ(AllDialogs(), T(135) + "\n" + T(115) + "\n");
    EXPECT_EQ(road::ReadFile(w_.Box().HostPath(kEnigma + "services")), "s");
    EXPECT_EQ(road::ReadFile(w_.Box().HostPath("/var/etc/satellites.xml")), Bytes("satellites"));
}

// A file the box refuses is reported, the others still go and are reloaded, and the send
// does not report success.
TEST_F(Settings, FailedUploadIsReportedWithoutSuccess) {
    const std::string dir = w_.Dir() + "/lists";
    fs::create_directories(dir);
    road::WriteFile(dir + "/services", "s");
    road::WriteFile(dir + "/timers", "t");
    BoxOutput(w_.Box(), "rm -f " + kEnigma + "timers && mkdir " + kEnigma + "timers");
    FreshDialogs();
    ChooseFolder(dir, "services");
    FreshDialogs();
    Form1->SB_inviaSettingsClick();
    EXPECT_TRUE(Contains(AllDialogs(), "Eroor copying file timers\n")) << AllDialogs();
    EXPECT_FALSE(Contains(AllDialogs(), T(115))) << AllDialogs();
    EXPECT_EQ(DialogService::Shown.back().dlgType, int(mtError));
    ExpectUsableWindow();
    EXPECT_EQ(road::ReadFile(w_.Box().HostPath(kEnigma + "services")), "s");
    EXPECT_TRUE(Contains(road::ReadFile(w_.Box().WebLog()), "reloadSettings"));
}

TEST_F(Settings, FolderChoice) {
    const std::string wrongCase = w_.Dir() + "/wrong-case";
    fs::create_directories(wrongCase);
    road::WriteFile(wrongCase + "/Bouquets.tv", "b");
    road::WriteFile(wrongCase + "/Services", "s");
    road::WriteFile(wrongCase + "/satellites.xml", "x");
    const std::string program = ProgramFolder().toStdString();

    // Capital letters make no channel lists: refused, and the default folder is the source.
    FreshDialogs();
    ChooseFolder(wrongCase, "Services");
    EXPECT_EQ(AllDialogs(), T(91) + "\r" + T(92) + "\n");
    EXPECT_EQ(Form1->SettingsUserDir, "");
    EXPECT_EQ(Form1->SettingsSourceDir, program + "settings/");
    EXPECT_TRUE(Form1->DefaultSettingsFolder);
    EXPECT_EQ(Form1->PageControl1->currentIndex(), 2);
    EXPECT_FALSE(Form1->SB_inviaSettings->isEnabled());
    EXPECT_EQ(Form1->SettingsDialogDir, wrongCase + "/");

    // A valid folder is the source; cancelling later makes the default folder it again.
    Form1->DefaultSettingsFolder = false;
    const std::string good = w_.Dir() + "/good";
    fs::create_directories(good);
    road::WriteFile(good + "/userbouquet.a.tv", "b");
    road::WriteFile(good + "/satellites.xml", "x");
    FreshDialogs();
    ChooseFolder(good, "satellites.xml");
    EXPECT_EQ(AllDialogs(), "");
    EXPECT_EQ(Form1->SettingsUserDir, good);
    EXPECT_EQ(Form1->SettingsSourceDir, good + "/");
    EXPECT_FALSE(Form1->DefaultSettingsFolder);
    EXPECT_TRUE(Form1->SB_inviaSettings->isEnabled());
    EXPECT_EQ(Form1->LB_cartellaSettings->text().toStdString(), good.substr(0, 12) + ".../good");

    FreshDialogs();
    DialogService::ScriptedFileNames = {QString()};
    Form1->SB_ScegliSettingsClick();
    EXPECT_EQ(AllDialogs(), "");
    EXPECT_EQ(Form1->SettingsUserDir, "");
    EXPECT_EQ(Form1->SettingsSourceDir, program + "settings/");
    EXPECT_TRUE(Form1->DefaultSettingsFolder);
    EXPECT_FALSE(Form1->SB_inviaSettings->isEnabled());
}

} // namespace
