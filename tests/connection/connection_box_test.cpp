// The connection against simulated boxes, one box (on a free address) per test.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTcpServer>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "boxsim.h"
#include "connection/box_command.h"
#include "connection/connection_logic.h"
#include "form_fixture.h"
#include "net/idftp.h"
#include "net/tncnx.h"

namespace {

// An operation as the pages run one: the closing half always, then the error text.
template <class Body> bool Operation(TForm1& f, Body body) {
    try {
        if (!f.TempDirAndConnect(0)) {
            f.TempDirAndConnect(1);
            return false;
        }
        body();
        f.TempDirAndConnect(1);
        return true;
    } catch (const std::exception& e) {
        f.TempDirAndConnect(1);
        f.MyDlg(QString::fromUtf8(e.what()), mtError, mbOK, 0, 16);
        return false;
    }
}

void Command(TForm1& f, const std::string& line) {
    f.TelnetString(line, true);
    ASSERT_TRUE(f.WaitPrompt(0));
}

std::string WriteHostFile(const QTemporaryDir& dir, const std::string& name,
                          const std::string& text) {
    const std::string path = dir.path().toStdString() + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

TEST(ConnectionBox, BracketOpensAndCloses) {
    BoxSim box;
    FormFixture fx;
    fx.SetBox(box.Address(), "root", "quilvent");
    TForm1& f = *fx.form;
    f.IsDM7020 = true; // left by an earlier box

    ASSERT_TRUE(f.TempDirAndConnect(0)) << fx.LastShown().toStdString();
    EXPECT_TRUE(f.LoggedIn);
    EXPECT_FALSE(f.LoginPending);
    EXPECT_TRUE(f.FtpConnected);
    EXPECT_TRUE(f.IdFTP1->Connected());
    EXPECT_TRUE(f.TnCnx1->IsConnected());
    EXPECT_FALSE(fx.PanelsEnabled());
    EXPECT_TRUE(fx.ScratchExists());
    EXPECT_EQ(f.ModelPrefix, "DM7000 ");
    EXPECT_FALSE(f.IsDM7020);
    EXPECT_EQ(f.CfDevicePrefix, conn::kCfPrefixOther);
    EXPECT_EQ(f.SelectorDir, "/tmp/jf/tuxbox/plugins");
    EXPECT_EQ(f.InitDir, "");
    // The shell is at the prompt: a command comes back with it.
    f.TelnetString("echo hello", true);
    EXPECT_TRUE(f.WaitPrompt(5000));

    EXPECT_FALSE(f.TempDirAndConnect(1));
    EXPECT_TRUE(fx.PanelsEnabled());
    EXPECT_FALSE(fx.ScratchExists());
    EXPECT_FALSE(f.IdFTP1->Connected());
    EXPECT_FALSE(f.TnCnx1->IsConnected());
    EXPECT_TRUE(DialogService::Shown.empty());

    // The next operation opens again (and makes the scratch folder again).
    ASSERT_TRUE(f.TempDirAndConnect(0));
    EXPECT_TRUE(fx.ScratchExists());
    f.TempDirAndConnect(1);
}

TEST(ConnectionBox, DM7020NewLayout) {
    QTemporaryDir host;
    BoxSimOptions o;
    o.model = "DM7020";
    o.files = {{WriteHostFile(host, "enigma.sh", "#!/bin/sh\n"), "/usr/bin/enigma.sh"}};
    BoxSim box(o);
    FormFixture fx;
    fx.SetBox(box.Address(), "root", "quilvent");
    TForm1& f = *fx.form;
    ASSERT_TRUE(f.TempDirAndConnect(0));
    EXPECT_TRUE(f.IsDM7020);
    EXPECT_TRUE(f.BoxNewLayout);
    EXPECT_EQ(f.ModelPrefix, "DM7020 ");
    EXPECT_EQ(f.CfDevicePrefix, conn::kCfPrefixDM7020);
    EXPECT_EQ(f.SelectorDir, "/tmp/jf/usr/bin");
    EXPECT_EQ(f.InitDir, "/tmp/jf/sbin");
    f.TempDirAndConnect(1);
}

// Without a model file the model fields are those of an unknown box, not the last box's.
TEST(ConnectionBox, MissingModelFileLeavesNoEarlierModel) {
    BoxSimOptions o;
    o.model = "none";
    BoxSim box(o);
    FormFixture fx;
    fx.SetBox(box.Address(), "root", "quilvent");
    TForm1& f = *fx.form;
    f.IsDM7020 = true;
    f.BoxNewLayout = true;
    f.ModelPrefix = "DM7020 ";
    ASSERT_TRUE(f.TempDirAndConnect(0));
    EXPECT_FALSE(f.IsDM7020);
    EXPECT_FALSE(f.BoxNewLayout);
    EXPECT_EQ(f.ModelPrefix, "");
    EXPECT_EQ(f.SelectorDir, "/tmp/jf/tuxbox/plugins");
    f.TempDirAndConnect(1);
}

TEST(ConnectionBox, WrongPassword) {
    BoxSim box;
    FormFixture fx;
    fx.SetBox(box.Address(), "root", "wrong");
    TForm1& f = *fx.form;
    EXPECT_FALSE(Operation(f, [] { FAIL() << "opened with a wrong password"; }));
    EXPECT_NE(f.LoginStep, 1); // the dialogue got past the user name
    ASSERT_EQ(DialogService::Shown.size(), 1u);
    const ShownDialog& d = DialogService::Shown.front();
    EXPECT_EQ(d.dlgType, 1);
    EXPECT_EQ(d.buttons, 4);
    EXPECT_EQ(d.beep, 16u);
    const QString ip = QString::fromStdString(box.Address());
    EXPECT_TRUE(d.text.contains(" " + ip + "\r")) << d.text.toStdString();
    EXPECT_EQ(d.text, f.GetStr(31) + " " + ip + "\r" + f.GetStr(32) + "\r" + f.GetStr(34));
    EXPECT_TRUE(fx.PanelsEnabled());
    EXPECT_FALSE(fx.ScratchExists());
}

TEST(ConnectionBox, NothingListening) {
    FormFixture fx;
    const std::string ip = BoxSim::UnusedAddress();
    fx.SetBox(ip, "root", "quilvent");
    TForm1& f = *fx.form;
    EXPECT_FALSE(Operation(f, [] {}));
    ASSERT_EQ(DialogService::Shown.size(), 1u);
    EXPECT_EQ(DialogService::Shown.front().text,
              f.GetStr(31) + " " + QString::fromStdString(ip) + "\r" + f.GetStr(34));
    EXPECT_TRUE(fx.PanelsEnabled());
    EXPECT_FALSE(fx.ScratchExists());
}

// A box that asks no password gets "echo" in its place and still logs in.
TEST(ConnectionBox, BoxWithoutPassword) {
    BoxSimOptions o;
    o.noPassword = true;
    BoxSim box(o);
    FormFixture fx;
    fx.SetBox(box.Address(), "root", "unused");
    TForm1& f = *fx.form;
    EXPECT_TRUE(Operation(f, [&] {
        EXPECT_TRUE(f.LoggedIn);
        EXPECT_EQ(f.ModelPrefix, "DM7000 ");
    }));
    EXPECT_TRUE(DialogService::Shown.empty()) << fx.LastShown().toStdString();
}

// Something listens on the telnet port but never speaks: no login exchange at all.
TEST(ConnectionBox, SilentTelnetPort) {
    QTcpServer silent;
    QString ip;
    // An address of the unused range that no other run listens on yet.
    for (int k = 1; k < 255 && !silent.isListening(); ++k) {
        ip = QString::fromStdString(BoxSim::OwnListenerAddress(k));
        silent.listen(QHostAddress(ip), 23);
    }
    ASSERT_TRUE(silent.isListening());
    FormFixture fx;
    fx.SetBox(ip.toStdString(), "root", "quilvent");
    TForm1& f = *fx.form;
    EXPECT_FALSE(Operation(f, [] {}));
    EXPECT_EQ(f.LoginStep, 1);
    ASSERT_EQ(DialogService::Shown.size(), 1u);
    EXPECT_EQ(DialogService::Shown.front().text, f.GetStr(31) + " " + ip + "\r" + f.GetStr(34));
}

TEST(ConnectionBox, FtpRefusingLogin) {
    BoxSimOptions o;
    o.faults = {"ftp-login"};
    BoxSim box(o);
    FormFixture fx;
    fx.SetBox(box.Address(), "root", "quilvent");
    TForm1& f = *fx.form;
    EXPECT_FALSE(Operation(f, [] { FAIL() << "opened without FTP"; }));
    ASSERT_EQ(DialogService::Shown.size(), 1u);
    // The server's reply reaches the error display after the closing half.
    EXPECT_TRUE(DialogService::Shown.front().text.startsWith("530"))
        << DialogService::Shown.front().text.toStdString();
    EXPECT_TRUE(fx.PanelsEnabled());
    EXPECT_FALSE(fx.ScratchExists());
    EXPECT_FALSE(f.TnCnx1->IsConnected());
}

TEST(ConnectionBox, LineBreakInPasswordRefusedBeforeSending) {
    BoxSim box;
    FormFixture fx;
    fx.SetBox(box.Address(), "root", "quilvent\rreboot");
    TForm1& f = *fx.form;
    EXPECT_FALSE(Operation(f, [] {}));
    ASSERT_EQ(DialogService::Shown.size(), 1u);
    EXPECT_TRUE(DialogService::Shown.front().text.contains("line break"));
    EXPECT_EQ(BoxSim::ReadText(box.FtpLog()).find("USER"), std::string::npos);
    EXPECT_TRUE(fx.PanelsEnabled());
}

// A wait without a limit ends when the box drops the connection; the operation fails with a
// clear message and still closes.
TEST(ConnectionBox, DroppedConnectionDuringWait) {
    BoxSim box;
    FormFixture fx;
    fx.SetBox(box.Address(), "root", "quilvent");
    TForm1& f = *fx.form;
    bool reachedEnd = false;
    EXPECT_FALSE(Operation(f, [&] {
        QTimer::singleShot(300, [&box] { box.DropSessions(); });
        f.TelnetString("sleep 20", true);
        f.WaitPrompt(0);
        reachedEnd = true;
    }));
    EXPECT_FALSE(reachedEnd);
    ASSERT_EQ(DialogService::Shown.size(), 1u);
    EXPECT_EQ(DialogService::Shown.front().text, QString::fromUtf8(conn::EConnectionLost().what()));
    EXPECT_TRUE(fx.PanelsEnabled());
    EXPECT_FALSE(fx.ScratchExists());
}

TEST(ConnectionBox, RunAndFetchKernelAndListing) {
    BoxSim box;
    box.Exec("mkdir -p '/var/tuxbox/my dir' && echo x > '/var/tuxbox/my dir/it'\\''s' && "
             "echo y > '/var/tuxbox/my dir/b.txt'");
    std::string release;
    box.Exec("uname -r", &release);
    release.erase(release.find_last_not_of("\r\n") + 1);
    FormFixture fx;
    fx.SetBox(box.Address(), "root", "quilvent");
    TForm1& f = *fx.form;
    EXPECT_TRUE(Operation(f, [&] {
        EXPECT_EQ(f.RunAndFetch("printf 'one\\ntwo\\r\\n\\nfour\\n'", "rf"),
                  (std::vector<std::string>{"one", "two", "", "four"}));
        // A second fetch of the same name replaces the local copy.
        EXPECT_EQ(f.RunAndFetch("echo again", "rf"), std::vector<std::string>{"again"});
        // Outside names reach the shell as one quoted word.
        EXPECT_EQ(f.RunAndFetch("cat " + box::ShellQuote("/var/tuxbox/my dir/it's"), "q"),
                  std::vector<std::string>{"x"});
        EXPECT_THROW(f.RunAndFetch("echo", "../x"), std::invalid_argument);

        std::string kernel = "stale";
        f.CHECK_KERNEL(kernel);
        EXPECT_EQ(kernel, release);
        EXPECT_FALSE(kernel.empty());

        const std::string before = f.IdFTP1->RetrieveCurrentDir();
        EXPECT_TRUE(f.GetRemoteDirLIST("/var/tuxbox/my dir"));
        std::vector<std::string> names = f.RemoteDirList;
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"b.txt", "it's"}));
        EXPECT_EQ(f.IdFTP1->RetrieveCurrentDir(), before);
        EXPECT_FALSE(f.GetRemoteDirLIST("/no/such/folder"));
        EXPECT_TRUE(f.RemoteDirList.empty());
    }));
    EXPECT_TRUE(DialogService::Shown.empty()) << fx.LastShown().toStdString();
}

// The parser's modes over the real channel: questions without a line end are answered, status
// lines move the stages, and the stage waits end.
TEST(ConnectionBox, ParserModesOverTheChannel) {
    BoxSim box;
    box.Exec("mkdir -p /var/t/a/b && for i in 1 2 3 4 5 6 7 8 9 10 11 12; do "
             ": > /var/t/a/b/f$i; done");
    FormFixture fx;
    fx.SetBox(box.Address(), "root", "quilvent");
    TForm1& f = *fx.form;
    EXPECT_TRUE(Operation(f, [&] {
        f.MkfsPending = 1;
        // (The command line's echo must not hold the question itself.)
        f.TelnetString("printf 'Proceed anyway? (y%sn) ' ,; read a; echo \"got=$a\" > /tmp/a1",
                       true);
        f.WaitBoxWhile([&] { return f.MkfsPending > 0; });
        EXPECT_EQ(f.RunAndFetch("cat /tmp/a1", "a2"), std::vector<std::string>{"got=y"});

        f.InstallStep = 1;
        f.InstallPhase = 0;
        f.ProgressTicks = 0;
        f.TelnetString("echo '--- CPY'; echo '--- DD'; echo '--- UNC'; echo '*** NOINI'; "
                       "echo '--- DONE!'",
                       true);
        f.WaitBoxWhile([&] { return f.InstallStep != 0; });
        EXPECT_EQ(f.InstallPhase, 127);
        EXPECT_EQ(f.ProgressTicks, 45);
        EXPECT_TRUE(f.WaitPrompt(5000));

        f.TarStage = 1;
        f.TarLineCount = 0;
        f.NoopCounter = 0;
        f.TelnetString("cd /var && tar -cvf /tmp/t.tar t && cd /", true);
        f.WaitBoxWhile([&] { return f.TarStage > 0; });
        // t/, t/a/, t/a/b/ and twelve files, plus the echo of the command line.
        EXPECT_EQ(f.TarLineCount, 16);
    }));
    EXPECT_TRUE(DialogService::Shown.empty()) << fx.LastShown().toStdString();
    const std::string ftp = BoxSim::ReadText(box.FtpLog());
    size_t noops = 0;
    for (size_t p = ftp.find("NOOP"); p != std::string::npos; p = ftp.find("NOOP", p + 1))
        ++noops;
    EXPECT_GE(noops, 3u) << "CPY, UNC and one in sixteen tar lines";
}

// A failing keep-alive inside the tar output is shown once, and the lines after it are still
// parsed: the prompt ends the tar stage.
TEST(ConnectionBox, FailingNoopDoesNotStopTheParsing) {
    BoxSim box;
    box.Exec("mkdir -p /var/t && for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14; do "
             ": > /var/t/f$i; done");
    FormFixture fx;
    fx.SetBox(box.Address(), "root", "quilvent");
    TForm1& f = *fx.form;
    EXPECT_TRUE(Operation(f, [&] {
        f.IdFTP1->Disconnect();
        f.TarStage = 1;
        f.TarLineCount = 0;
        f.NoopCounter = 0;
        f.TelnetString("cd /var && tar -cvf /tmp/t.tar t && cd /", true);
        f.WaitBoxWhile([&] { return f.TarStage > 0; });
        EXPECT_EQ(f.TarLineCount, 16);
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }));
    ASSERT_EQ(DialogService::Shown.size(), 1u);
    EXPECT_EQ(DialogService::Shown.front().dlgType, 1);
}

// The same within one chunk, without a box: the no-op fails (FTP not connected) at the first
// line, and the rest of the chunk is still parsed.
TEST(ConnectionChannel, FailingNoopInsideOneChunk) {
    FormFixture fx;
    TForm1& f = *fx.form;
    f.TarStage = 1;
    f.NoopCounter = 10;
    f.TnCnx1DataAvailable("t/a\r\nt/b\r\nt/c\r\nZT>\r\n");
    EXPECT_EQ(f.TarLineCount, 3);
    EXPECT_EQ(f.TarStage, 0);
    EXPECT_TRUE(f.PromptSeen);
    EXPECT_TRUE(DialogService::Shown.empty()); // shown from the event loop, not mid-chunk
    QCoreApplication::processEvents();
    ASSERT_EQ(DialogService::Shown.size(), 1u);
}

// Text held back at the end of a chunk arrives as a line after the quiet time; a prompt or
// a login question is complete as it stands and goes on at once.
TEST(ConnectionChannel, HeldTextAfterQuietTimePromptAtOnce) {
    FormFixture fx;
    TForm1& f = *fx.form;
    std::vector<std::string> lines;
    QObject::connect(&f, &TForm1::BoxLine, [&](const std::string& l) { lines.push_back(l); });
    f.TnCnx1DataAvailable("ls\r\nhalf a li");
    f.TnCnx1DataAvailable("ne");
    EXPECT_EQ(f.RxBuffer, "half a line");
    for (int i = 0; i < 50 && !f.RxBuffer.empty(); ++i) {
        QThread::msleep(10);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"ls\r", "half a line"}));

    f.TnCnx1DataAvailable("ZT");
    EXPECT_FALSE(f.PromptSeen);
    EXPECT_EQ(f.RxBuffer, "ZT");
    f.TnCnx1DataAvailable(">");
    EXPECT_TRUE(f.PromptSeen);
    EXPECT_TRUE(f.RxBuffer.empty());
    for (const char* question : {"box login: ", "Password: "}) {
        f.TnCnx1DataAvailable(question);
        EXPECT_TRUE(f.RxBuffer.empty()) << question;
        EXPECT_EQ(lines.back(), question);
    }
}

// A command sent while text is still held: the held text is a line of its own, never joined
// to the echo of the command.
TEST(ConnectionChannel, HeldTextWhenSendingStaysApartFromTheEcho) {
    FormFixture fx;
    TForm1& f = *fx.form;
    std::vector<std::string> lines;
    QObject::connect(&f, &TForm1::BoxLine, [&](const std::string& l) { lines.push_back(l); });
    f.InstallStep = 3;
    f.TnCnx1DataAvailable("--- DONE!\r\nZT>");
    EXPECT_EQ(f.InstallStep, 0);
    EXPECT_TRUE(f.PromptSeen);
    f.TnCnx1DataAvailable("partial");
    EXPECT_EQ(f.RxBuffer, "partial");
    f.TelnetString("sleep 5", true);
    EXPECT_TRUE(f.RxBuffer.empty());
    f.TnCnx1DataAvailable("sleep 5\r\n");
    EXPECT_EQ(lines, (std::vector<std::string>{"--- DONE!\r", "ZT>", "partial", "sleep 5\r"}));
}

TEST(ConnectionBox, StageWaitEndsOnDrop) {
    BoxSim box;
    FormFixture fx;
    fx.SetBox(box.Address(), "root", "quilvent");
    TForm1& f = *fx.form;
    EXPECT_FALSE(Operation(f, [&] {
        f.BackupStage = 1;
        QTimer::singleShot(300, [&box] { box.DropSessions(); });
        f.TelnetString("echo '--- Bkj  10 %'; sleep 20", true);
        f.WaitBoxWhile([&] { return f.BackupStage == 1; });
    }));
    f.BackupStage = 0;
    ASSERT_EQ(DialogService::Shown.size(), 1u);
    EXPECT_EQ(DialogService::Shown.front().text, QString::fromUtf8(conn::EConnectionLost().what()));
    EXPECT_TRUE(fx.PanelsEnabled());
}

struct WebCase {
    const char* name;
    const char* password;
};

class WebCall : public ::testing::TestWithParam<WebCase> {};

TEST_P(WebCall, LoggedWithPath) {
    BoxSimOptions o;
    o.password = GetParam().password;
    BoxSim box(o);
    FormFixture fx;
    fx.SetBox(box.Address(), "root", o.password);
    TForm1& f = *fx.form;
    EXPECT_TRUE(Operation(f, [&] {
        EXPECT_TRUE(f.WebInterfaceCall("/cgi-bin/admin?command=standby", 5000));
        EXPECT_TRUE(f.WebInterfaceCall("/cgi-bin/xmessage?timeout=10&caption=Zantrovelle&"
                                       "body=it's%20done",
                                       5000));
    }));
    EXPECT_TRUE(DialogService::Shown.empty()) << fx.LastShown().toStdString();
    const std::string log = BoxSim::ReadText(box.WebLog());
    EXPECT_NE(log.find("GET /cgi-bin/admin?command=standby user=root"), std::string::npos) << log;
    EXPECT_NE(log.find("GET /cgi-bin/xmessage?timeout=10&caption=Zantrovelle&body=it's%20done"
                       " user=root"),
              std::string::npos)
        << log;
}

INSTANTIATE_TEST_SUITE_P(Passwords, WebCall,
                         ::testing::Values(WebCase{"Plain", "quilvent"},
                                           WebCase{"ShellAndUrlCharacters", "a;b$c'd@e f"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConnectionBox, WebCallRefusesOddAddress) {
    FormFixture fx;
    fx.SetBox("127.0.0.1;reboot", "root", "quilvent");
    EXPECT_THROW(fx.form->WebInterfaceCommand("/cgi-bin/admin?command=reboot"),
                 std::invalid_argument);
}

// The work event: shares of a real upload, nothing while the size is unknown.
TEST(ConnectionBox, TransferProgress) {
    BoxSim box;
    QTemporaryDir host;
    const std::string file = WriteHostFile(host, "img", std::string(300000, 'x'));
    FormFixture fx;
    fx.SetBox(box.Address(), "root", "quilvent");
    TForm1& f = *fx.form;
    EXPECT_TRUE(Operation(f, [&] {
        f.ShowFtpProgress = true;
        f.TransferSize = 0;
        f.LBL_step_2B->setText("untouched");
        f.PBar_percento->setValue(7);
        f.IdFTP1->Put(file, "/tmp/img0");
        EXPECT_EQ(f.LBL_step_2B->text(), "untouched");
        EXPECT_EQ(f.PBar_percento->value(), 7);

        f.TransferSize = 300000;
        f.IdFTP1->Put(file, "/tmp/img1");
        f.ShowFtpProgress = false;
        EXPECT_EQ(f.PBar_percento->value(), 100);
        EXPECT_TRUE(f.LBL_step_2B->text().startsWith("(300"));
    }));
    EXPECT_TRUE(DialogService::Shown.empty()) << fx.LastShown().toStdString();
}

} // namespace
