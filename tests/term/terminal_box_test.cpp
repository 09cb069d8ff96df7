// The terminal window against the simulated box's real telnet and FTP servers: its login,
// the image folder it lands in, commands read back from the screen, the FTP folder following
// typed cd lines, drops into the image's folders and the custom folders, hostile file names,
// a box that stops answering, and the main window's operations while it is open.
#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "app/dialogs.h"
#include "app/paths.h"
#include "app/tform1.h"
#include "boxsim.h"
#include "forms/simplewaitform.h"
#include "forms/telnetform.h"
#include "net/idftp.h"
#include "road_fixture.h"
#include "term/tnemulvt.h"

namespace fs = std::filesystem;

namespace {

using road::Contains;
using road::LastDialog;
using road::T;

int Count(const std::string& text) {
    int n = 0;
    for (const ShownDialog& d : DialogService::Shown)
        n += d.text.toStdString() == text;
    return n;
}

bool Shown(const std::string& part) {
    for (const ShownDialog& d : DialogService::Shown)
        if (Contains(d.text.toStdString(), part))
            return true;
    return false;
}

using road::ReadFile;
using road::WriteFile;

unsigned Mode(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0;
}

// The main window, the one-line wait window and the terminal window, wired to one box.
class TermWorld {
public:
    explicit TermWorld(BoxSimOptions o = {}) : world_(o), box(&world_.Box()), dir(world_.Dir()) {
        Form1->Login->setText(QString::fromStdString(o.user));
        Form1->Password->setText(QString::fromStdString(o.password));
        // A silent box ends a wait after 2 s here, not 30 s.
        Form1->SilenceLimitMs = 2000;
        Form1->IdFTP1->ReadTimeout = 2000;
        TelnetForm = new TTelnetForm(Form1); // the main window owns it
        term = TelnetForm;
    }
    ~TermWorld() {
        if (box->Running())
            box->Thaw();
    }

    // Opens the terminal in an image and waits until the shell stands in its folder.
    void Open(const std::string& root) {
        term->ShowAt(QString::fromStdString(box->Address()), root);
        ASSERT_TRUE(QTest::qWaitFor([&] { return term->TermPromptSeen; }, 15000))
            << Screen() << LastDialog();
        // The terminal's own cd comes back with the next prompt.
        const long long loginPrompt = CursorLine();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return CursorLine() > loginPrompt && AtPrompt(); }, 10000))
            << Screen();
        Run("pwd");
        ASSERT_TRUE(HasLine(root)) << Screen();
    }

    // Types a command line into the terminal's shell, then a marker line, and returns the
    // screen once the marker's output (which its echo does not hold) has come.
    std::string Run(const std::string& command) {
        const std::string marker = "zt-done-" + std::to_string(++runs_);
        for (const std::string& typed : {command, "echo " + marker + "-$((6*7))"}) {
            // Keys typed ahead of the prompt would be echoed into the command's output: each
            // line waits for a prompt below the one before.
            const long long before = CursorLine();
            QTest::keyClicks(term->TnEmulVT1, QString::fromStdString(typed));
            QTest::keyClick(term->TnEmulVT1, Qt::Key_Return);
            EXPECT_TRUE(QTest::qWaitFor([&] { return CursorLine() > before && AtPrompt(); }, 10000))
                << typed << "\n"
                << Screen();
        }
        EXPECT_TRUE(HasLine(marker + "-42")) << command << "\n" << Screen();
        return Screen();
    }
    long long CursorLine() const {
        const term::VtScreen& s = term->TnEmulVT1->Screen();
        return s.ScreenTop() + s.CursorRow();
    }
    // The cursor stands after a shell prompt.
    bool AtPrompt() const {
        const std::string line = term->TnEmulVT1->Screen().LineText(CursorLine());
        return !line.empty() && line.back() == '#';
    }

    // Every line of scroll-back and screen.
    std::string Screen() const {
        const term::VtScreen& s = term->TnEmulVT1->Screen();
        std::string all;
        for (long long l = s.FirstLine(); l < s.ScreenTop() + s.Rows(); ++l)
            all += s.LineText(l) + "\n";
        return all;
    }
    bool HasLine(const std::string& line) const {
        return Contains("\n" + Screen(), "\n" + line + "\n");
    }

    std::string LocalFile(const std::string& name, const std::string& bytes) {
        const std::string path = dir + "/" + name;
        WriteFile(path, bytes);
        return path;
    }

    // Drops the files on a target as the desktop does; returns once the drop is handled.
    void Drop(QLabel* target, const std::vector<std::string>& files) {
        QList<QUrl> urls;
        for (const std::string& f : files)
            urls << QUrl::fromLocalFile(QString::fromStdString(f));
        QMimeData mime;
        mime.setUrls(urls);
        const QPoint at(5, 5);
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
    }
    // Drops and waits for the end of the burst ("upload finished", once).
    void DropAndWait(QLabel* target, const std::vector<std::string>& files) {
        const int before = Count(T(275));
        Drop(target, files);
        EXPECT_TRUE(QTest::qWaitFor([&] { return Count(T(275)) > before; }, 10000)) << LastDialog();
        EXPECT_EQ(Count(T(275)), before + 1);
    }
    // Waits until a box file holds the bytes (its shell puts uploads in place).
    bool BoxFileIs(const std::string& boxPath, const std::string& bytes, unsigned mode = 0) {
        return QTest::qWaitFor(
            [&] {
                const std::string p = box->HostPath(boxPath);
                return fs::is_regular_file(fs::symlink_status(p)) && ReadFile(p) == bytes &&
                       (mode == 0 || Mode(p) == mode);
            },
            10000);
    }
    std::string FtpFolder() { return Form1->IdFTP1->RetrieveCurrentDir(); }
    static std::string LastDialog() {
        return DialogService::Shown.empty() ? std::string()
                                            : DialogService::Shown.back().text.toStdString();
    }

private:
    road::World world_; // the main window and its auxiliary windows, with the box

public:
    BoxSim* box;
    std::string dir; // the test's own folder on the PC
    TTelnetForm* term = nullptr;

private:
    int runs_ = 0;
};

TEST(TerminalBox, LogsInLandsInTheImageAndKeepsFtpInStepWithCd) {
    TermWorld w;
    const std::string root = "/hdd/ztsel/test";
    ASSERT_EQ(w.box->Exec("mkdir -p " + root + "/usr/bin " + root +
                          "/etc && printf '#!/bin/sh\\n'"
                          " > " +
                          root + "/usr/bin/enigma.sh"),
              0);
    w.Open(root);
    EXPECT_TRUE(Form1->TerminalOpen);
    EXPECT_TRUE(w.term->NewLayout);
    EXPECT_EQ(w.term->ImageRoot, root);
    EXPECT_EQ(w.term->FolderOf(w.term->BinPanelDeD), root + "/usr/bin");
    EXPECT_EQ(w.term->FolderOf(w.term->PluginsPanelDeD), root + "/usr/lib/tuxbox/plugins");
    EXPECT_EQ(w.term->FolderOf(w.term->DragDropPanel1), root + "/etc/tuxbox/config");
    EXPECT_EQ(w.term->FolderOf(w.term->DragDropPanel2), root + "/etc");
    EXPECT_EQ(w.term->FolderOf(w.term->TmpPanelDeD), "/tmp");
    EXPECT_EQ(w.FtpFolder(), root);

    // A command's output, read from the terminal's screen.
    w.Run("pwd; echo $((6*7))");
    EXPECT_TRUE(w.HasLine(root)) << w.Screen();
    EXPECT_TRUE(w.HasLine("42")) << w.Screen();

    // Typed cd lines take the FTP folder along; other lines leave it.
    w.Run("cd usr/bin");
    EXPECT_EQ(w.FtpFolder(), root + "/usr/bin");
    w.Run("ls /mnt/cdrom");
    EXPECT_EQ(w.FtpFolder(), root + "/usr/bin");
    w.Run("cd /no/such/folder");
    EXPECT_EQ(w.FtpFolder(), root + "/usr/bin");
    w.Run("cd");
    EXPECT_EQ(w.FtpFolder(), "/");

    // Hiding ends both connections and gives the scratch folder back.
    w.term->hide();
    EXPECT_FALSE(w.term->TnEmulVT1->IsConnected());
    EXPECT_FALSE(Form1->IdFTP1->Connected());
    EXPECT_FALSE(Form1->TerminalOpen);
    EXPECT_FALSE(fs::exists(Form1->PcTempDir));
}

TEST(TerminalBox, DropsUploadIntoTheImageFoldersWithChmod) {
    TermWorld w;
    ASSERT_EQ(w.box->Exec("mkdir -p /var/tuxbox/plugins /var/bin/old-dir /var/tuxbox/config "
                          "/var/etc && echo secret > /etc/passwd.copy && "
                          "ln -s /etc/passwd.copy /tmp/linked"),
              0);
    w.Open("/");
    EXPECT_FALSE(w.term->NewLayout);
    EXPECT_EQ(w.term->ImageRoot, "");
    w.term->chmodCB->setChecked(true);
    w.term->chmodEdit->setText("751");

    struct Case {
        QLabel* target;
        const char* folder;
    };
    const Case cases[] = {{w.term->PluginsPanelDeD, "/var/tuxbox/plugins"},
                          {w.term->TmpPanelDeD, "/tmp"},
                          {w.term->BinPanelDeD, "/var/bin"},
                          {w.term->DragDropPanel1, "/var/tuxbox/config"},
                          {w.term->DragDropPanel2, "/var/etc"}};
    int i = 0;
    for (const Case& c : cases) {
        const std::string name = "f" + std::to_string(++i) + ".bin";
        const std::string bytes = "to " + std::string(c.folder);
        w.DropAndWait(c.target, {w.LocalFile(name, bytes)});
        EXPECT_TRUE(w.BoxFileIs(std::string(c.folder) + "/" + name, bytes, 0751)) << c.folder;
    }

    // Three files in one drop: one message. A folder and a link of a dropped name are
    // replaced, never written through.
    w.DropAndWait(w.term->BinPanelDeD, {w.LocalFile("a1", "one"), w.LocalFile("old-dir", "two"),
                                        w.LocalFile("a3", "three")});
    EXPECT_TRUE(w.BoxFileIs("/var/bin/a1", "one", 0751));
    EXPECT_TRUE(w.BoxFileIs("/var/bin/old-dir", "two", 0751));
    EXPECT_TRUE(w.BoxFileIs("/var/bin/a3", "three", 0751));
    w.DropAndWait(w.term->TmpPanelDeD, {w.LocalFile("linked", "new")});
    EXPECT_TRUE(w.BoxFileIs("/tmp/linked", "new", 0751));
    EXPECT_EQ(ReadFile(w.box->HostPath("/etc/passwd.copy")), "secret\n");

    // Without "remove first" the server's rename replaces the file, and a folder of the
    // name is refused with the upload's message (the folder stays).
    w.term->CBdel_before->setChecked(false);
    w.term->chmodCB->setChecked(false);
    w.DropAndWait(w.term->BinPanelDeD, {w.LocalFile("a1", "newer")});
    EXPECT_TRUE(w.BoxFileIs("/var/bin/a1", "newer"));
    ASSERT_EQ(w.box->Exec("mkdir /var/bin/keep"), 0);
    w.Drop(w.term->BinPanelDeD, {w.LocalFile("keep", "x")});
    EXPECT_TRUE(Shown(T(274) + "\r" + w.dir + "/keep"));
    EXPECT_TRUE(fs::is_directory(w.box->HostPath("/var/bin/keep")));

    // Nothing of the uploads' temporary names is left.
    std::string out;
    w.box->Exec("ls -a /var/bin /tmp /var/etc", &out);
    EXPECT_FALSE(Contains(out, "zt-upload")) << out;
}

TEST(TerminalBox, HostileNamesAreUploadedUnderTheirNamesAndNothingRuns) {
    TermWorld w;
    w.Open("/");
    w.term->chmodCB->setChecked(true);
    w.term->chmodEdit->setText("640");
    // A file name cannot hold "/": the commands reach /tmp from the shell's folder "/".
    const std::vector<std::string> names = {"a$(cd tmp; touch p).ipk", "b`cd tmp; touch p`.ipk",
                                            "c\"; cd tmp; touch p; \".ipk", "d\\\" $x.ipk",
                                            "e'$(cd tmp; touch p)'.ipk"};
    std::vector<std::string> files;
    for (const std::string& n : names)
        files.push_back(w.LocalFile(n, "content of " + n));
    w.DropAndWait(w.term->TmpPanelDeD, files);
    for (const std::string& n : names)
        EXPECT_TRUE(w.BoxFileIs("/tmp/" + n, "content of " + n, 0640)) << n;
    w.Run("true");
    EXPECT_FALSE(fs::exists(w.box->HostPath("/tmp/p")));
    EXPECT_FALSE(fs::exists(w.box->HostPath("/p")));
}

TEST(TerminalBox, RefusedDropsUploadNothing) {
    TermWorld w;
    w.Open("/");
    const std::string folder = w.dir + "/a-folder";
    fs::create_directory(folder);
    const std::string lineBreak = w.LocalFile("evil\nrm -rf x", "x");
    w.Drop(w.term->TmpPanelDeD, {folder, lineBreak});
    EXPECT_TRUE(Shown(T(274) + "\r" + folder));
    EXPECT_TRUE(Shown(T(274) + "\r" + lineBreak));
    EXPECT_EQ(Count(T(275)), 0);
    // An empty custom folder: text 269, nothing goes up.
    w.term->CustomEdit2->clear();
    w.Drop(w.term->CustPanel2, {w.LocalFile("c2", "x")});
    EXPECT_EQ(Count(T(269)), 1);
    std::string out;
    w.box->Exec("ls -a /tmp", &out);
    EXPECT_FALSE(Contains(out, "evil")) << out;
    EXPECT_FALSE(Contains(out, "c2")) << out;
    EXPECT_FALSE(Contains(out, "a-folder")) << out;
}

TEST(TerminalBox, CustomFoldersFollowTheirEditsAndTheSettings) {
    TermWorld w;
    ASSERT_EQ(w.box->Exec("mkdir -p /var/custom /var/share"), 0);
    Form1->CustomFolder1 = "/var/custom";
    Form1->CustomFolder2 = "";
    w.Open("/");
    EXPECT_EQ(w.term->CustomEdit1->text(), "/var/custom");
    EXPECT_EQ(w.term->CustPanel1->text(), "CUSTOM1\n/var/custom");
    w.DropAndWait(w.term->CustPanel1, {w.LocalFile("c1", "one")});
    EXPECT_TRUE(w.BoxFileIs("/var/custom/c1", "one"));

    // A relative folder lands where shell and FTP stand after a typed cd.
    w.Run("cd /var");
    w.term->CustomEdit2->setText("share");
    EXPECT_EQ(w.term->FolderOf(w.term->CustPanel2), "share");
    w.DropAndWait(w.term->CustPanel2, {w.LocalFile("c2", "two")});
    EXPECT_TRUE(w.BoxFileIs("/var/share/c2", "two"));

    // "Go to the folder afterwards" takes shell and FTP there.
    w.term->CBcd_after->setChecked(true);
    w.DropAndWait(w.term->CustPanel1, {w.LocalFile("c3", "three")});
    EXPECT_EQ(w.FtpFolder(), "/var/custom");
    w.Run("pwd");
    EXPECT_TRUE(w.HasLine("/var/custom")) << w.Screen();

    w.term->hide();
    EXPECT_EQ(Form1->CustomFolder1, "/var/custom");
    EXPECT_EQ(Form1->CustomFolder2, "share");
}

// A box that asks no password and whose message of the day holds the words of the questions
// gets the user name once and never the password.
TEST(TerminalBox, MessageOfTheDayIsNotAnswered) {
    char pattern[] = "/tmp/term-motd.XXXXXX";
    ASSERT_TRUE(::mkdtemp(pattern));
    const std::string dir = pattern;
    WriteFile(dir + "/motd",
              "Last login: never\nPlease set a Password: see the manual\n# note #\n");
    BoxSimOptions o;
    o.noPassword = true;
    o.password = "never-typed-pw";
    o.files = {{dir + "/motd", "/etc/motd"}};
    TermWorld w(o);
    w.Open("/");
    w.Run("true");
    EXPECT_FALSE(Contains(w.Screen(), "never-typed-pw")) << w.Screen();
    EXPECT_TRUE(Contains(w.Screen(), "Please set a Password:")) << w.Screen();
    EXPECT_TRUE(DialogService::Shown.empty()) << TermWorld::LastDialog();
    fs::remove_all(dir);
}

TEST(TerminalBox, SilentBoxAtLoginEndsWithAMessage) {
    TermWorld w;
    // The box stops answering once the FTP login is through, before telnet says anything.
    const auto connected = Form1->IdFTP1->OnConnected;
    Form1->IdFTP1->OnConnected = [&] {
        connected();
        w.box->Freeze();
    };
    const auto start = std::chrono::steady_clock::now();
    w.term->ShowAt(QString::fromStdString(w.box->Address()), "/");
    EXPECT_TRUE(QTest::qWaitFor([] { return Shown("has not answered on the terminal's"); }, 20000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_FALSE(w.term->TermPromptSeen);
    EXPECT_FALSE(w.term->TnEmulVT1->IsConnected());
    Form1->IdFTP1->OnConnected = connected;
    w.box->Thaw();
    w.term->hide();
    EXPECT_FALSE(Form1->TerminalOpen);
}

TEST(TerminalBox, UploadToABoxThatStoppedAnsweringKeepsTheOldCopy) {
    TermWorld w;
    ASSERT_EQ(w.box->Exec("mkdir -p /var/bin && echo old > /var/bin/tool"), 0);
    w.Open("/");
    w.box->Freeze();
    const auto start = std::chrono::steady_clock::now();
    w.Drop(w.term->BinPanelDeD, {w.LocalFile("tool", "new")});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_TRUE(Shown(T(274) + "\r" + w.dir + "/tool")) << TermWorld::LastDialog();
    EXPECT_TRUE(Shown("has not answered on its FTP connection")) << TermWorld::LastDialog();
    EXPECT_FALSE(SimpleWaitForm->isVisible());
    w.box->Thaw();
    EXPECT_EQ(ReadFile(w.box->HostPath("/var/bin/tool")), "old\n");
}

// While the terminal holds the connection, an operation of the main window is refused and
// leaves it alone; once the terminal is closed the operation runs.
TEST(TerminalBox, OperationsWaitForTheTerminalToClose) {
    TermWorld w;
    w.Open("/");
    EXPECT_FALSE(Form1->TempDirAndConnect(0));
    EXPECT_TRUE(Shown("The terminal window is open"));
    EXPECT_FALSE(Form1->TempDirAndConnect(1));
    EXPECT_TRUE(Form1->PageControl1->isEnabled());
    EXPECT_TRUE(Form1->IdFTP1->Connected());
    EXPECT_TRUE(fs::exists(Form1->PcTempDir));
    EXPECT_TRUE(w.term->TnEmulVT1->IsConnected());
    w.Run("echo still here");
    EXPECT_TRUE(w.HasLine("still here")) << w.Screen();

    // Showing the flash page hides the terminal window.
    Form1->SB_Flash->click();
    EXPECT_FALSE(w.term->isVisible());
    EXPECT_FALSE(Form1->TerminalOpen);
    ASSERT_TRUE(Form1->TempDirAndConnect(0)) << TermWorld::LastDialog();
    EXPECT_TRUE(Form1->IdFTP1->Connected());
    Form1->TempDirAndConnect(1);
    EXPECT_TRUE(Form1->PageControl1->isEnabled());

    // And the multiboot page too.
    w.Open("/");
    Form1->SB_Multiboot->click();
    EXPECT_FALSE(w.term->isVisible());
    EXPECT_EQ(Form1->PageControl1->currentIndex(), 1);
}

} // namespace
