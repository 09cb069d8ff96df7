// The update check against a local HTTP server (python3's http.server over a folder of this
// test's), a server that refuses and one that never answers.
#include <QApplication>
#include <QLineEdit>
#include <QStackedWidget>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/dialogs.h"
#include "app/links.h"
#include "app/paths.h"
#include "app/tform1.h"
#include "config/update_rules.h"
#include "forms/startform.h"
#include "road_fixture.h"

namespace fs = std::filesystem;
using road::ReadFile;
using road::T;
using road::WriteFile;

namespace {

// python3 -m http.server on 127.0.0.1 with a port of its own choice, serving dir.
class HttpServer {
public:
    // Forks python and reads the chosen port from its start line, so the constructor returns only
    // once the server has its port and Url() can be used at once. A missing port ends in an
    // exception.
    explicit HttpServer(const std::string& dir) {
        int out[2];
        if (pipe(out) != 0)
            throw std::runtime_error("pipe failed");
        pid_ = fork();
        if (pid_ == 0) {
            // Its start line on the pipe; its request log (stderr) nowhere.
            dup2(out[1], 1);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            close(out[0]);
            // Port "0" lets the system pick a free port. "-u" matters because stdout is a pipe:
            // buffered, the start line would stay in the child and the read below would block.
            execl("/usr/bin/python3", "python3", "-u", "-m", "http.server", "0", "--bind",
                  "127.0.0.1", "--directory", dir.c_str(), nullptr);
            // Reached only if execl fails. _exit skips the exit handlers and stdio buffers copied
            // from the test process; the pipe then closes and the parent sees end of file.
            _exit(127);
        }
        // The parent must drop its own write end, or fgets would never see end of file when the
        // child dies early and the loop would hang.
        close(out[1]);
        // "Serving HTTP on 127.0.0.1 port N (http://127.0.0.1:N/) ..."
        FILE* in = fdopen(out[0], "r");
        char line[512];
        while (port_ == 0 && fgets(line, sizeof line, in)) {
            // " port " is six characters, so p + 6 stands on the first digit; for "port 43210
            // (http" atoi stops at the space and gives 43210.
            if (const char* p = strstr(line, " port "))
                port_ = std::atoi(p + 6);
        }
        fclose(in);
        if (port_ == 0)
            throw std::runtime_error("http.server did not start");
    }
    // waitpid reaps the killed child, so no zombie stays behind and the process is gone before the
    // test goes on.
    ~HttpServer() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

// A socket on 127.0.0.1 that listens and never answers (connections wait in its backlog).
class SilentServer {
public:
    // The zeroed sin_port asks the system for a free port, which getsockname then reads back.
    // Since accept is never called, the kernel completes a client's connection but its request
    // gets no reply.
    SilentServer() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("bind failed");
        port_ = ntohs(a.sin_port);
        listen(fd_, 4);
    }
    ~SilentServer() {
        if (fd_ >= 0)
            close(fd_);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/ZTversion"; }

private:
    int fd_ = -1;
    int port_ = 0;
};

class UpdateCheck : public ::testing::Test {
protected:
    // Gives every test its own temporary folder for the served site, the program folder and the
    // private temp base, then builds the forms. The overrides come first so that the forms are
    // created with them in place.
    void SetUp() override {
        char pattern[] = "/tmp/update-check.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        fs::create_directories(dir_ + "/site");
        ProgramFolderOverride = QString::fromStdString(dir_ + "/");
        PrivateTempBaseOverride = QString::fromStdString(dir_ + "/private");
        DialogService::ResetTestHook();
        DialogService::Headless = true;
        Form1 = new TForm1();
        Form1->show();
        StartForm = new TStartForm(Form1);
        // Fills the form's texts from T(), so the expected texts in the tests can be built from
        // the same numbers.
        for (int i = 0; i < TForm1State::LocaleTextCount; ++i)
            Form1->LocaleTable[size_t(i)] = T(i);
        // Reset again now that the forms exist, so that a test counts only the dialogs from its
        // own actions.
        DialogService::ResetTestHook();
        DialogService::Headless = true;
    }
    // The URL override is global and would otherwise carry over into the next test.
    void TearDown() override {
        update::VersionFileUrlOverride.clear();
        delete Form1;
        Form1 = nullptr;
        StartForm = nullptr;
        fs::remove_all(dir_);
    }
    // http.server opens the file on each request, so this may be called after the server has
    // started, as long as it comes before the click.
    void Serve(const std::string& body) { WriteFile(dir_ + "/site/ZTversion", body); }
    static std::string Question(const std::string& version) {
        return "Zantrovelle " + version + "\r" + T(105) + "\r" + T(106);
    }
    // Ends each dialog's text with "|", so one comparison checks both the texts and their number:
    // no dialog gives "", a single up-to-date notice gives T(218) + "|".
    static std::string Shown() {
        std::string all;
        for (const auto& d : DialogService::Shown)
            all += d.text.toStdString() + "|";
        return all;
    }
    std::string dir_;
};

struct BodyCase {
    const char* name;
    std::string body; // what the server serves
    bool asked;       // the question comes (answered No), else text 218
};

class UpdateBody : public UpdateCheck, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(UpdateBody, UpToDateOrAsked) {
    const BodyCase& c = GetParam();
    HttpServer server(dir_ + "/site");
    update::VersionFileUrlOverride = server.Url("/ZTversion");
    Serve(c.body);
    DialogService::ScriptedAnswers = {mrNo};
    Form1->SB_checkupdateClick();
    // Must be an ASSERT: front() on an empty list would be undefined.
    ASSERT_EQ(DialogService::Shown.size(), 1u) << Shown();
    const ShownDialog& d = DialogService::Shown.front();
    if (c.asked) {
        EXPECT_EQ(d.text.toStdString(), Question(c.body));
        EXPECT_EQ(d.dlgType, int(mtConfirmation));
        EXPECT_EQ(d.buttons, int(mbYesNo));
        EXPECT_EQ(d.beep, 64u);
    } else {
        EXPECT_EQ(d.text.toStdString(), T(218));
        EXPECT_EQ(d.dlgType, int(mtInformation));
    }
    // The answer is kept byte for byte, including a trailing line end or an empty body.
    EXPECT_EQ(Form1->RemoteVersion, c.body);
    EXPECT_TRUE(DialogService::Opened.isEmpty());
    EXPECT_FALSE(Form1->EndRequested);
    EXPECT_TRUE(Form1->PageControl1->isEnabled());
}

// The comparison is exact: "7o2o B3\n" differs from "7o2o B3" by its line end alone and brings the
// question. An empty body does not count as a newer version.
INSTANTIATE_TEST_SUITE_P(Server, UpdateBody,
                         ::testing::Values(BodyCase{"SameVersion", "7o2o B3", false},
                                           BodyCase{"NewerVersion", "7o2o B4", true},
                                           BodyCase{"TrailingLineEnd", "7o2o B3\n", true},
                                           BodyCase{"EmptyBody", "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Serve() is not called, so the site folder is empty. Unlike an empty body, a failed request
// leaves the program's own label in RemoteVersion.
TEST_F(UpdateCheck, MissingFileCountsAsUpToDate) {
    HttpServer server(dir_ + "/site");
    update::VersionFileUrlOverride = server.Url("/ZTversion"); // 404
    Form1->SB_checkupdateClick();
    EXPECT_EQ(Shown(), T(218) + "|");
    EXPECT_EQ(Form1->RemoteVersion, kVersionLabel);
}

TEST_F(UpdateCheck, RefusedConnectionCountsAsUpToDate) {
    // Nothing listens at the unused address, and no other program can take it meanwhile.
    update::VersionFileUrlOverride = "http://" + BoxSim::UnusedAddress() + "/ZTversion";
    Form1->SB_checkupdateClick();
    EXPECT_EQ(Shown(), T(218) + "|");
}

TEST_F(UpdateCheck, SilentServerEndsWithinTheTimeLimit) {
    SilentServer silent;
    update::VersionFileUrlOverride = silent.Url();
    const auto started = std::chrono::steady_clock::now();
    Form1->SB_checkupdateClick();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The upper bound shows that the wait is limited, the lower one that the check really waited
    // instead of failing at once.
    EXPECT_LT(seconds, 15.0);
    EXPECT_GT(seconds, 5.0);
    EXPECT_EQ(Shown(), T(218) + "|");
    EXPECT_TRUE(Form1->PageControl1->isEnabled());
}

// Yes saves the settings, opens the program's own download page (never an address from the
// answer) and ends the program.
TEST_F(UpdateCheck, YesSavesOpensTheDownloadPageAndEnds) {
    HttpServer server(dir_ + "/site");
    update::VersionFileUrlOverride = server.Url("/ZTversion");
    // A 251-byte answer with an address in it: the question may show only its first
    // kShownVersionBytes bytes, and the address must not be the one opened.
    const std::string body =
        "7o2o B4 - get it at http://elsewhere.example/x.exe " + std::string(200, 'x');
    Serve(body);
    // A value set only in this test, so finding it in the ini file proves that the click saved the
    // settings.
    Form1->Login->setText("changed-this-run");
    DialogService::ScriptedAnswers = {mrYes};
    Form1->SB_checkupdateClick();
    ASSERT_EQ(DialogService::Shown.size(), 1u) << Shown();
    EXPECT_EQ(DialogService::Shown.front().text.toStdString(),
              Question(body.substr(0, update::kShownVersionBytes)));
    EXPECT_EQ(DialogService::Opened, QStringList{QString::fromLatin1(kHomePageUrl)});
    EXPECT_TRUE(Form1->EndRequested);
    // The line ends on both sides make sure the login stands as a whole line, not as part of
    // another value.
    EXPECT_TRUE(ReadFile(dir_ + "/zantrovelle.ini").find("\r\nchanged-this-run\r\n") !=
                std::string::npos);
}

} // namespace
