// Soft and hard restarts against the simulated box: the web interface's reboot call with any
// password, and the front processor's restart request of rb.
#include <QLineEdit>
#include <QStackedWidget>
#include <gtest/gtest.h>

#include "config_test.h"
#include "flash/embedded.h"

using namespace config_test;

namespace {

// The name becomes the test's suffix through the lambda at the instantiation, so it must be unique
// there and hold only letters, digits or underscores.
struct SoftCase {
    const char* name;
    const char* password;
};

class SoftRestart : public ::testing::TestWithParam<SoftCase> {};

// The password reaches the box's web server decoded, and nothing of it runs in the shell.
TEST_P(SoftRestart, AsksTheWebInterface) {
    BoxSimOptions o;
    o.password = GetParam().password;
    road::World w(o);
    // The form has to hold the same password the box was started with, since the two are set
    // separately.
    Form1->Password->setText(Q(o.password));
    FreshDialogs({mrYes});
    Form1->SBsoftResetClick();
    // The question and then the result, nothing between or after. The assertion stops the test
    // here because the next lines index into the list.
    ASSERT_EQ(DialogService::Shown.size(), 2u) << AllDialogs();
    EXPECT_EQ(DialogService::Shown[0].text.toStdString(), T(139));
    EXPECT_EQ(DialogService::Shown[0].beep, 0u);
    EXPECT_EQ(LastDialog(), T(140) + "\r" + T(141));
    EXPECT_EQ(DialogService::Shown.back().dlgType, int(mtInformation));
    // The whole log is compared, so a repeated request or another user name fails as well.
    EXPECT_EQ(road::ReadFile(w.Box().WebLog()), "GET /cgi-bin/admin?command=reboot user=root\n");
    // ls fails when the files are absent, which is the good outcome, and BoxOutput insists on exit
    // status 0; hence the closing true. Empty output means neither touch ran.
    EXPECT_EQ(BoxOutput(w.Box(), "ls /tmp/stray /tmp/stray2 2>/dev/null; true"), "");
    ExpectUsableWindow();
}

INSTANTIATE_TEST_SUITE_P(
    Passwords, SoftRestart,
    ::testing::Values(SoftCase{"Plain", "quilvent"},
                      SoftCase{"ShellAndUrlCharacters",
                               "a;b$c'd\"e@f:g/h i$(touch /tmp/stray)`touch /tmp/stray2`"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Restart, MultibootPageAsksTheSameQuestion) {
    road::World w;
    // Answering no must end it at the question: one dialog, and no request in the web log.
    FreshDialogs({mrNo});
    Form1->SB_MBresetClick();
    ASSERT_EQ(DialogService::Shown.size(), 1u) << AllDialogs();
    EXPECT_EQ(LastDialog(), T(139));
    EXPECT_EQ(road::ReadFile(w.Box().WebLog()), "");
    FreshDialogs({mrYes});
    Form1->SB_MBresetClick();
    EXPECT_EQ(LastDialog(), T(140) + "\r" + T(141));
    EXPECT_EQ(road::ReadFile(w.Box().WebLog()), "GET /cgi-bin/admin?command=reboot user=root\n");
}

// Called by an operation that holds the connection: the restart closes it.
TEST(Restart, SoftOverAnOpenConnection) {
    road::World w;
    FreshDialogs();
    ASSERT_TRUE(Form1->TempDirAndConnect(0));
    Form1->RIAVVIASOFT(true);
    EXPECT_EQ(LastDialog(), T(140) + "\r" + T(141));
    EXPECT_EQ(road::ReadFile(w.Box().WebLog()), "GET /cgi-bin/admin?command=reboot user=root\n");
    ExpectUsableWindow();
}

TEST(Restart, HardThroughTheFrontProcessor) {
    if (!HasEmbeddedFile("RB"))
        GTEST_SKIP() << "the simulation box build of rb is not made";
    road::World w;
    FreshDialogs({mrYes});
    Form1->SBhardResetClick();
    EXPECT_EQ(DialogService::Shown.front().text.toStdString(), T(139));
    EXPECT_EQ(LastDialog(), T(124)) << AllDialogs();
    EXPECT_EQ(DialogService::Shown.back().dlgType, int(mtInformation));
    const std::string requests = road::ReadFile(w.Box().HostPath("/dev/dbox/fp0.requests"));
    // rfind with position 0 tests only the start: "2 ..." gives 0, while "12 ..." or an empty file
    // gives npos.
    EXPECT_EQ(requests.rfind("2 ", 0), 0u) << requests;
    ExpectUsableWindow();
}

TEST(Restart, FailedConnectionOnlyReportsIt) {
    road::World w;
    // Set after the fixture has wired the window to its box, so that this address is the one used.
    Form1->IP->setText(Q(BoxSim::UnusedAddress()));
    FreshDialogs({mrYes});
    Form1->SBsoftResetClick();
    ASSERT_EQ(DialogService::Shown.size(), 2u) << AllDialogs();
    EXPECT_TRUE(Contains(LastDialog(), T(31) + " " + BoxSim::UnusedAddress())) << LastDialog();
    ExpectUsableWindow();
}

} // namespace
