#include <gtest/gtest.h>

#include "app/main_state.h"
#include "connection/status_parser.h"
#include "fake_sink.h"

namespace {

// The box ends its lines with CR LF; a line without a CR here stands for text the box sent
// without a line end after it (a prompt or a question it waits at).
void Parse(TForm1State& s, FakeSink& sink, const std::vector<std::string>& lines) {
    for (const auto& l : lines) {
        s.LineOpen = l.empty() || l.back() != '\r';
        ParseStatusLine(s, sink, l);
    }
}

TEST(StatusParser, PromptFlagForEveryLineAndMode) {
    TForm1State s;
    FakeSink sink;
    ParseStatusLine(s, sink, "ZT>");
    EXPECT_TRUE(s.PromptSeen);
    ParseStatusLine(s, sink, "ls\r");
    EXPECT_FALSE(s.PromptSeen);
    s.FlashParsing = true;
    ParseStatusLine(s, sink, "\x1b[6nZT>");
    EXPECT_TRUE(s.PromptSeen);
    EXPECT_TRUE(sink.sent.empty());
}

// ---- Mode A: the login dialogue ----

struct LoginCase {
    const char* name;
    std::string login, password;
    std::vector<std::string> lines;
    std::vector<std::string> sent;
    int step;
    bool pending, loggedIn;
};

class LoginTable : public ::testing::TestWithParam<LoginCase> {};

TEST_P(LoginTable, Dialogue) {
    const auto& c = GetParam();
    TForm1State s;
    s.LoginStep = 1;
    s.LoginPending = true;
    FakeSink sink;
    sink.login = c.login;
    sink.password = c.password;
    Parse(s, sink, c.lines);
    EXPECT_EQ(sink.sent, c.sent);
    EXPECT_EQ(s.LoginStep, c.step);
    EXPECT_EQ(s.LoginPending, c.pending);
    EXPECT_EQ(s.LoggedIn, c.loggedIn);
}

const std::string kPs1 = "PS1=\"ZT>\"";

INSTANTIATE_TEST_SUITE_P(
    Cases, LoginTable,
    ::testing::Values(
        LoginCase{"Plain",
                  "root",
                  "quilvent",
                  {"box login: ", "root\r", "Password: ", "\r", "ZT>"},
                  {"root", "quilvent", kPs1},
                  4,
                  false,
                  true},
        // A user name that the question holds too: only its echo after the answer counts.
        LoginCase{"NameInsideTheQuestion",
                  "dm",
                  "pw",
                  {"dm7020 login: ", "dm\r", "Password: ", "\r", "ZT>"},
                  {"dm", "pw", kPs1},
                  4,
                  false,
                  true},
        // The echo of the PS1 command is not the prompt; the first bare prompt is.
        LoginCase{"Ps1EchoIgnored",
                  "root",
                  "pw",
                  {"dm7000 login: ", "root\r", "Password: ", "\r",
                   "\x1b[6nroot@dm7000:~# PS1=\"ZT>\"\r", "\x1b[6nZT>"},
                  {"root", "pw", kPs1},
                  4,
                  false,
                  true},
        LoginCase{"Refused",
                  "root",
                  "wrong",
                  {"box login: ", "root\r", "Password: ", "\r", "Login incorrect\r"},
                  {"root", "wrong", kPs1},
                  4,
                  false,
                  false},
        // No password question: "echo" stands in for the password.
        LoginCase{"NoPassword",
                  "root",
                  "quilvent",
                  {"box login: ", "root\r", "~ # ", "echo\r", "\r", "~ # PS1=\"ZT>\"\r", "ZT>"},
                  {"root", "echo", kPs1},
                  4,
                  false,
                  true},
        LoginCase{"NoLoginLine", "root", "pw", {"Welcome\r", "\r"}, {}, 1, true, false},
        // An empty name is found in no line: the dialogue stays at step 1, and the question
        // asked again is not answered again.
        LoginCase{
            "EmptyLogin", "", "pw", {"box login: ", "\r", "box login: "}, {""}, 1, true, false},
        // The words in text the box goes on after are no questions: a banner naming the
        // login, a message of the day with "Password" on a box that asks none. The password
        // never reaches the shell.
        LoginCase{"BannerBeforeTheQuestion",
                  "root",
                  "pw",
                  {"Last login: root from 10.0.0.2\r", "box login: ", "root\r", "Password: ", "\r",
                   "ZT>"},
                  {"root", "pw", kPs1},
                  4,
                  false,
                  true},
        LoginCase{"MotdWithPasswordOnABoxAskingNone",
                  "root",
                  "x;touch /tmp/p;echo",
                  {"box login: ", "root\r", "Password expiry notice: none\r", "~ # ", "echo\r",
                   "~ # PS1=\"ZT>\"\r", "ZT>"},
                  {"root", "echo", kPs1},
                  4,
                  false,
                  true},
        // "Password:" as a piece of a longer line is no question either.
        LoginCase{"PasswordWordInsideText",
                  "root",
                  "x;touch /tmp/p;echo",
                  {"box login: ", "root\r", "Password: is not asked here ~ # ", "echo\r", "ZT>"},
                  {"root", "echo", kPs1},
                  4,
                  false,
                  true},
        // Stalled after the password: no prompt, no refusal.
        LoginCase{"Stalled",
                  "root",
                  "pw",
                  {"box login: ", "root\r", "Password: ", "\r", "box login: "},
                  {"root", "pw", kPs1},
                  4,
                  true,
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StatusParser, LoginHidesOtherModes) {
    TForm1State s;
    s.LoginPending = true;
    s.LoginStep = 4;
    s.MkfsPending = 1;
    FakeSink sink;
    ParseStatusLine(s, sink, "Proceed anyway? (y,n) ");
    EXPECT_TRUE(sink.sent.empty());
}

// ---- Modes B and C: answers to mkfs and sfdisk ----

TEST(StatusParser, MkfsAnswerAndEnd) {
    TForm1State s;
    s.MkfsPending = 1;
    FakeSink sink;
    Parse(s, sink, {"mke2fs 1.42", "Proceed anyway? (y,n) "});
    EXPECT_EQ(sink.sent, std::vector<std::string>{"y"});
    EXPECT_EQ(s.MkfsPending, 1);
    ParseStatusLine(s, sink, "ZT>");
    EXPECT_EQ(s.MkfsPending, 0);
}

TEST(StatusParser, SfdiskAnswers) {
    TForm1State s;
    s.SfdiskStage = 1;
    FakeSink sink;
    Parse(s, sink,
          {"Checking that no-one is using this disk", "/dev/sda1 :", "part1 :", "part2 :",
           "part3 :", "part4 :", "Do you want to write this to disk? [ynq] ", "[ynq]"});
    EXPECT_EQ(sink.sent, (std::vector<std::string>{"", "", "", "", "y"}));
    EXPECT_EQ(s.SfdiskStage, 6);
    ParseStatusLine(s, sink, "ZT>");
    EXPECT_EQ(s.SfdiskStage, 0);
}

TEST(StatusParser, SfdiskQuestionOutOfOrderNotAnswered) {
    TForm1State s;
    s.SfdiskStage = 1;
    FakeSink sink;
    Parse(s, sink, {"part2 :", "[ynq]"});
    EXPECT_TRUE(sink.sent.empty());
    EXPECT_EQ(s.SfdiskStage, 1);
}

// ---- Mode D: flash backup ----

TEST(StatusParser, BackupStages) {
    TForm1State s;
    s.BackupStage = 1;
    FakeSink sink;
    ParseStatusLine(s, sink, "--- Bkj  42 %");
    EXPECT_EQ(sink.progress, std::vector<int>{42});
    ParseStatusLine(s, sink, "--- Bkj END");
    EXPECT_EQ(s.BackupStage, 2);
    ParseStatusLine(s, sink, "--- Bkc 100 %");
    ParseStatusLine(s, sink, "--- Bkc END");
    EXPECT_EQ(s.BackupStage, 3);
    EXPECT_EQ(sink.progress, (std::vector<int>{42, 100}));
    ParseStatusLine(s, sink, "*** JIMG OPEN ERROR!");
    EXPECT_EQ(s.BackupStage, -1);
}

TEST(StatusParser, BackupTagWithoutValueChangesNothing) {
    TForm1State s;
    s.BackupStage = 1;
    FakeSink sink;
    Parse(s, sink, {"--- Bkj", "--- Bkj x", "--- Bkj EN", "Bkj"});
    EXPECT_EQ(s.BackupStage, 1);
    EXPECT_TRUE(sink.progress.empty());
    EXPECT_EQ(s.NoopCounter, 0);
}

// ---- Mode E: flash restore ----

TEST(StatusParser, RestoreStages) {
    TForm1State s;
    s.RestoreStage = 1;
    FakeSink sink;
    Parse(s, sink, {"--- RejX  50 %", "--- RejX END", "--- RejW  10 %", "--- RecX  10 %"});
    EXPECT_EQ(s.RestoreStage, 2);
    // At stage 2 the RecX line is the wrong tag.
    EXPECT_EQ(sink.progress, (std::vector<int>{50, 10}));
    Parse(s, sink, {"--- RejW END", "--- RecX END"});
    EXPECT_EQ(s.RestoreStage, 4);
    ParseStatusLine(s, sink, "*** RecW  17 % - VERIFY ERROR!");
    EXPECT_EQ(s.VerifyErrorCount, 1);
    EXPECT_EQ(sink.progress.back(), 17);
    EXPECT_EQ(s.RestoreStage, 4);
    ParseStatusLine(s, sink, "--- RecW END - FINISHED OK!");
    EXPECT_EQ(s.RestoreStage, 5);
}

TEST(StatusParser, RestoreRebootAndError) {
    TForm1State s;
    s.RestoreStage = 2;
    FakeSink sink;
    ParseStatusLine(s, sink, "--- REBOOT ---");
    EXPECT_EQ(s.RestoreStage, 5);
    s.RestoreStage = 3;
    ParseStatusLine(s, sink, "*** CIMG OPEN ERROR!");
    EXPECT_EQ(s.RestoreStage, -1);
    EXPECT_EQ(s.VerifyErrorCount, 0);
}

// Every 11th progress line sends one no-op; a failing no-op is swallowed in modes D and E.
TEST(StatusParser, NoopEveryEleventhProgressLine) {
    TForm1State s;
    s.BackupStage = 1;
    FakeSink sink;
    for (int i = 0; i < 22; ++i)
        ParseStatusLine(s, sink, "--- Bkj  " + std::to_string(i) + " %");
    EXPECT_EQ(sink.noops, 2);
    EXPECT_EQ(s.NoopCounter, 0);

    // The archive progress advances the same counter.
    s.NoopCounter = 10;
    sink.noopFails = true;
    s.BackupStage = 0;
    s.RestoreStage = 1;
    EXPECT_NO_THROW(ParseStatusLine(s, sink, "--- RejX   5 %"));
    EXPECT_EQ(sink.noops, 3);
    EXPECT_EQ(sink.progress.back(), 5);
}

// ---- Mode F: tar run ----

TEST(StatusParser, TarLinesAndPrompt) {
    TForm1State s;
    s.TarStage = 1;
    FakeSink sink;
    Parse(s, sink, {"ztsel/img/bin/", "ztsel/img/bin/busybox\r", "no slash here"});
    EXPECT_EQ(s.TarLineCount, 2);
    EXPECT_EQ(sink.texts, std::vector<std::string>{"busybox"});
    EXPECT_EQ(s.NoopCounter, 2);
    ParseStatusLine(s, sink, "ZT>");
    EXPECT_EQ(s.TarStage, 0);
}

// A failing no-op reaches the caller, but only after the line has been parsed in full.
TEST(StatusParser, TarNoopFailureAfterLine) {
    TForm1State s;
    s.TarStage = 1;
    s.NoopCounter = 10;
    FakeSink sink;
    sink.noopFails = true;
    EXPECT_THROW(ParseStatusLine(s, sink, "usr/lib/x.so ZT>"), std::runtime_error);
    EXPECT_EQ(s.TarStage, 0);
    EXPECT_EQ(s.TarLineCount, 1);
    EXPECT_EQ(s.NoopCounter, 0);
}

// ---- Mode G: unpack markers ----

TEST(StatusParser, InstallMarkersInOrder) {
    TForm1State s;
    s.InstallStep = 1;
    FakeSink sink;
    Parse(s, sink, {"--- UNC", "*** NOINI", "--- DD", "--- CPY"});
    EXPECT_EQ(s.InstallStep, 2);
    EXPECT_EQ(s.InstallPhase, 1);
    EXPECT_EQ(s.ProgressTicks, 15);
    Parse(s, sink, {"--- INI", "--- UNC"});
    EXPECT_EQ(s.InstallStep, 3);
    EXPECT_EQ(s.InstallPhase, 2);
    EXPECT_EQ(s.ProgressTicks, 45);
    EXPECT_EQ(sink.noops, 2);
    ParseStatusLine(s, sink, "*** NOINI");
    EXPECT_EQ(s.InstallPhase, 127);
    ParseStatusLine(s, sink, "--- DONE!");
    EXPECT_EQ(s.InstallStep, 0);
}

TEST(StatusParser, InstallErrors) {
    struct Case {
        const char* line;
        int phase;
    };
    for (const Case& c : {Case{"*** ERROR mnt sqsh", 255}, Case{"*** CPERR", 254}}) {
        TForm1State s;
        s.InstallStep = 2;
        FakeSink sink;
        ParseStatusLine(s, sink, c.line);
        EXPECT_EQ(s.InstallPhase, c.phase) << c.line;
        EXPECT_EQ(s.InstallStep, 0) << c.line;
    }
}

TEST(StatusParser, InstallNoopFailureKeepsMarker) {
    TForm1State s;
    s.InstallStep = 1;
    FakeSink sink;
    sink.noopFails = true;
    EXPECT_THROW(ParseStatusLine(s, sink, "--- CPY"), std::runtime_error);
    EXPECT_EQ(s.InstallStep, 2);
    EXPECT_EQ(s.InstallPhase, 1);
}

// ---- Mode H: flash lines ----

TEST(StatusParser, FlashLines) {
    struct Case {
        const char* line;
        int percent;
        int verifyErrors;
    };
    TForm1State s;
    s.FlashParsing = true;
    s.FlashPercent = -1;
    FakeSink sink;
    for (const Case& c :
         {Case{"--- Er  7 %", 7, 0}, Case{"--- Wr 100 % - FINISHED OK!", 100, 0},
          Case{"*** Wr  55 % - VERIFY ERROR!", 55, 1}, Case{"--- REBOOT ---", 55, 1},
          Case{"--- Er", 55, 1}, Case{"--- Er abc", 55, 1}}) {
        ParseStatusLine(s, sink, c.line);
        EXPECT_EQ(s.FlashPercent, c.percent) << c.line;
        EXPECT_EQ(s.VerifyErrorCount, c.verifyErrors) << c.line;
    }
}

// Modes are tried in order: a backup left on hides the flash lines.
TEST(StatusParser, FirstActiveModeOnly) {
    TForm1State s;
    s.BackupStage = 1;
    s.FlashParsing = true;
    FakeSink sink;
    ParseStatusLine(s, sink, "--- Er  7 %");
    EXPECT_EQ(s.FlashPercent, 0);
}

TEST(StatusParser, FirstNumber) {
    EXPECT_EQ(FirstNumber(" 42"), 42);
    EXPECT_EQ(FirstNumber("7 %"), 7);
    EXPECT_EQ(FirstNumber("END"), std::nullopt);
    EXPECT_EQ(FirstNumber("99999999999"), std::nullopt);
}

} // namespace
