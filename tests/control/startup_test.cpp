// Start-up of the whole program under the offscreen platform: window order, first-run
// language window, About page, scratch folder, nothing connected, settings written at close.
#include <gtest/gtest.h>

#include <QAbstractSocket>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

#include <sys/stat.h>
#include <unistd.h>

#include "app/dialogs.h"
#include "app/paths.h"
#include "app/startup.h"
#include "app/tform1.h"
#include "forms/advancedcopy.h"
#include "forms/startform.h"
#include "modal_answer.h"
#include "net/idftp.h"
#include "net/tncnx.h"
#include "settings/settings_file.h"
#include "test_support.h"

namespace {
// What one start-up produced. The first-run window's values are copied while it is still open, so
// tests can check them after Start returns; if it never opens, they keep their defaults.
struct StartupRun {
    bool started = false;
    bool startFormShown = false;
    QRect startFormGeometry;
    QStringList startFormLanguages;
};

// Runs the start-up; if the first-run window comes up, picks language `choose` and presses OK.
// With firstRun the window must come up.
StartupRun Start(int choose = 0, bool firstRun = false) {
    StartupRun run;
    // The answer must be in place before CreateWindows, because a modal window blocks that call
    // until something closes it. The handler writes into run, which is declared first and so
    // outlives it.
    ModalAnswer answer(
        [&run, choose](QWidget* modal) {
            auto* w = qobject_cast<TStartForm*>(modal);
            // ASSERT_NE returns from the handler only, not from Start, so the test carries on with
            // a failure recorded and startFormShown still false.
            ASSERT_NE(w, nullptr) << "another modal window than the first-run window";
            run.startFormShown = true;
            run.startFormGeometry = w->frameGeometry();
            for (int i = 0; i < w->LinguaComboBox->count(); ++i)
                run.startFormLanguages << w->LinguaComboBox->itemText(i);
            w->close(); // refused: OK is the only way out
            w->reject();
            EXPECT_TRUE(w->isVisible());
            w->LinguaComboBox->setCurrentIndex(choose);
            w->SpeedButton1->click();
        },
        firstRun ? ModalAnswer::Window::MustOpen : ModalAnswer::Window::MayOpen);
    run.started = CreateWindows();
    // Lets events already queued by start-up run, so the tests look at a settled window.
    QCoreApplication::processEvents();
    return run;
}

// Fixture for start-ups that can succeed: two language files exist before any window is made.
// English is index 0 and Italiano index 1, and text n of each reads "EN n" or "IT n", so a label
// shows which language is active.
class StartupTest : public ::testing::Test {
protected:
    TestFolders t;
    void SetUp() override {
        t.WriteNumberedLocale("English", "EN", "english");
        t.WriteNumberedLocale("Italiano", "IT", "italiano");
    }
    // Runs before the member t is destroyed, so the windows go away while the temporary folder and
    // the path overrides still exist.
    void TearDown() override { DestroyWindows(); }
    // Writes a settings file carrying the version the main window shows, which lets start-up skip
    // the language window. The language argument is the index into the language list.
    void WriteCurrentSettings(int language) {
        settings_file::IniData d;
        d.version = "7o2o B3";
        d.language = language;
        d.login = "root";
        d.passwordLine = "clear";
        d.ip = "10.9.8.7";
        t.WriteFile("zantrovelle.ini", settings_file::Format(d));
    }
};
} // namespace

TEST_F(StartupTest, FirstRunShowsLanguageWindowAndOpensOnAboutPage) {
    const StartupRun run = Start(1, true);
    ASSERT_TRUE(run.started);
    ASSERT_NE(Form1, nullptr);
    EXPECT_TRUE(run.startFormShown);
    EXPECT_EQ(run.startFormGeometry.size(), QSize(333, 100));
    EXPECT_EQ(run.startFormLanguages, QStringList({"English", "Italiano"}));
    const QRect m = Form1->frameGeometry();
    // The language window is centred on the main window with integer halves: its corner lies 333 /
    // 2 = 166 left of and 100 / 2 = 50 above the main window's centre.
    EXPECT_EQ(run.startFormGeometry.topLeft(),
              QPoint(m.left() + m.width() / 2 - 333 / 2, m.top() + m.height() / 2 - 100 / 2));
    // The choice relabels the main window.
    EXPECT_EQ(Form1->LinguaComboBox->currentIndex(), 1);
    EXPECT_EQ(Form1->HelpLabel->text(), "IT 3");
    EXPECT_EQ(Form1->LBL_butt1->text(), "IT 4");

    EXPECT_EQ(Form1->windowTitle(), "Zantrovelle - 7o2o B3 - PUBLIC BETA");
    EXPECT_EQ(Form1->ST_version->text(), "7o2o B3");
    // Pages count from 0, so index 3 goes with the button SB_TAB4.
    EXPECT_EQ(Form1->PageControl1->currentIndex(), 3);
    EXPECT_TRUE(Form1->SB_TAB4->isChecked());
    EXPECT_FALSE(Form1->SB_Flash->isChecked());
    EXPECT_EQ(Form1->PBar_percento->value(), 0);
    EXPECT_EQ(Form1->Lab_percento->text(), "");
    // The language window did appear in this run, so an empty list also shows that it is not
    // recorded by DialogService.
    EXPECT_TRUE(DialogService::Shown.empty());
}

TEST_F(StartupTest, NothingConnectsAtStart) {
    WriteCurrentSettings(0);
    ASSERT_TRUE(Start().started);
    // findChildren searches the whole object tree below the main window. The loop would also pass
    // with no sockets at all, which is why the two connection objects are checked by name
    // afterwards.
    for (QAbstractSocket* s : Form1->findChildren<QAbstractSocket*>())
        EXPECT_EQ(s->state(), QAbstractSocket::UnconnectedState);
    ASSERT_NE(Form1->TnCnx1, nullptr);
    EXPECT_FALSE(Form1->TnCnx1->IsConnected());
    ASSERT_NE(Form1->IdFTP1, nullptr);
    EXPECT_FALSE(Form1->IdFTP1->Connected());
    EXPECT_FALSE(Form1->LoggedIn);
    EXPECT_FALSE(Form1->FtpConnected);
    for (QTimer* timer : {Form1->Timer1, Form1->flashtimer, Form1->TaroccoTimer1, Form1->NFSTimer})
        EXPECT_FALSE(timer->isActive());
}

TEST_F(StartupTest, SettingsFileOfThisVersionSkipsTheLanguageWindow) {
    // Index 1 differs from the first language, so "IT 3" below can only come from the saved
    // choice.
    WriteCurrentSettings(1);
    const StartupRun run = Start();
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.startFormShown);
    EXPECT_EQ(Form1->HelpLabel->text(), "IT 3");
    EXPECT_EQ(Form1->IP->text(), "10.9.8.7");
}

TEST_F(StartupTest, SmartCopyListIsReadOnceAtStart) {
    WriteCurrentSettings(0);
    // After the two heading lines, each entry is a flag, a blank and a path: "1
    // /var/tuxbox/plugins" becomes that path with checked true, and a leading 0 gives checked
    // false. Order is kept.
    t.WriteFile("ztasc.ini", "Zantrovelle Advanced SmartCopy init file\r\nversion=1.0\r\n"
                             "1 /var/tuxbox/plugins\r\n0 /var/keys\r\n");
    ASSERT_TRUE(Start().started);
    ASSERT_NE(AdvancedCopy, nullptr);
    const std::vector<mb::CopyFolder> folders = AdvancedCopy->Folders();
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0].path, "/var/tuxbox/plugins");
    EXPECT_TRUE(folders[0].checked);
    EXPECT_EQ(folders[1].path, "/var/keys");
    EXPECT_FALSE(folders[1].checked);
    EXPECT_TRUE(Form1->CB_smartCopy->isChecked());
}

TEST_F(StartupTest, LeftoverScratchFolderIsRemoved) {
    const QString scratch = t.privateBase + "/zantrovelle/zttmp";
    QDir().mkpath(scratch);
    // A file inside makes the leftover folder non-empty, so a plain rmdir would not be enough to
    // remove it.
    QFile f(scratch + "/dt.1");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    WriteCurrentSettings(0);
    ASSERT_TRUE(Start().started);
    // PcTempDir holds the path although the folder itself is gone after start-up.
    EXPECT_EQ(QString::fromStdString(Form1->PcTempDir), scratch);
    EXPECT_FALSE(QFileInfo::exists(scratch));
    struct stat st;
    ASSERT_EQ(lstat((t.privateBase + "/zantrovelle").toLocal8Bit().constData(), &st), 0);
    // mkpath above created this parent with whatever the umask allowed; start-up has to leave it
    // open to its owner only. The mask drops the file type bits from st_mode.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(StartupTest, ClosingWritesTheSettingsFile) {
    // No settings file exists yet, so the language window may open and is answered with index 0.
    ASSERT_TRUE(Start(0).started);
    Form1->IP->setText("10.0.0.99");
    EXPECT_TRUE(Form1->close());
    const auto lines = settings_file::SplitLines(t.ReadFile("zantrovelle.ini"));
    // ReadFile gives an empty string for a missing file, so the count must be asserted before
    // single lines are indexed.
    ASSERT_EQ(lines.size(), 17u);
    EXPECT_EQ(lines[3], "7o2o B3");
    EXPECT_EQ(lines[7], "10.0.0.99");
    EXPECT_TRUE(t.ReadFile("zantrovelle.ini").ends_with("\r\n## EOF\r\n"));
}

TEST_F(StartupTest, UnwritableSettingsFileIsReportedAndTheWindowCloses) {
    ASSERT_TRUE(Start(0).started);
    // Made after Start, so start-up itself still sees no settings file. A folder cannot be opened
    // for writing even by root, which makes the failure independent of the user running the test.
    QDir().mkpath(t.program + "zantrovelle.ini/inner"); // a folder in the file's place
    // A failed save is reported but does not keep the window open.
    EXPECT_TRUE(Form1->close());
    ASSERT_EQ(DialogService::Shown.size(), 1u);
    EXPECT_TRUE(DialogService::Shown[0].text.startsWith("Unable to save the settings file:"));
    EXPECT_EQ(DialogService::Shown[0].dlgType, mtError);
}

// Uses no fixture, because StartupTest would write the language files whose absence is tested
// here. The test therefore has to call DestroyWindows itself.
TEST(Startup, MissingLocaleFolderEndsTheProgram) {
    TestFolders t;
    const StartupRun run = Start();
    EXPECT_FALSE(run.started);
    EXPECT_FALSE(run.startFormShown);
    ASSERT_EQ(DialogService::Shown.size(), 1u);
    EXPECT_TRUE(
        DialogService::Shown[0].text.startsWith("Locale text file not found!! Unable to run!"));
    // Comes before the last check so that anything written while the windows are torn down would
    // be noticed.
    DestroyWindows();
    // Nothing was written at the end.
    EXPECT_FALSE(QFileInfo::exists(t.program + "zantrovelle.ini"));
}

TEST(Startup, UnusableScratchBaseEndsTheProgram) {
    TestFolders t;
    // With a language file present, the missing-locale message cannot be what ends this start-up.
    t.WriteNumberedLocale("English", "EN", "english");
    // The link leads to an existing folder of the same user, so the refusal comes from its being a
    // link and not from a bad target.
    ASSERT_TRUE(QFile::link(t.root.path(), t.privateBase + "/zantrovelle"));
    const StartupRun run = Start();
    EXPECT_FALSE(run.started);
    ASSERT_EQ(DialogService::Shown.size(), 1u);
    EXPECT_EQ(DialogService::Shown[0].text, "Unable to find system temporary directory!!");
    EXPECT_EQ(DialogService::Shown[0].dlgType, -1);
    DestroyWindows();
}

TEST(PrivateDir, RefusesLinksAndForeignFoldersTightensOwnOnes) {
    TestFolders t;
    const std::string base = t.root.path().toStdString();
    EXPECT_TRUE(EnsurePrivateDir(base + "/new"));
    struct stat st;
    ASSERT_EQ(lstat((base + "/new").c_str(), &st), 0);
    // The wider mask 07777 also proves that no setuid, setgid or sticky bit is set.
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    ASSERT_EQ(mkdir((base + "/loose").c_str(), 0777), 0);
    // mkdir's mode is reduced by the umask; chmod is not, so the folder really starts at 0777.
    chmod((base + "/loose").c_str(), 0777);
    EXPECT_TRUE(EnsurePrivateDir(base + "/loose"));
    ASSERT_EQ(lstat((base + "/loose").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // Points at the folder accepted above, so only the link itself can cause the refusal.
    ASSERT_EQ(symlink((base + "/new").c_str(), (base + "/link").c_str()), 0);
    EXPECT_FALSE(EnsurePrivateDir(base + "/link"));
    QFile f(QString::fromStdString(base + "/file"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_FALSE(EnsurePrivateDir(base + "/file"));
    // Only the last level of a path is created; a missing parent is a failure.
    EXPECT_FALSE(EnsurePrivateDir(base + "/missing/parent"));
    // Giving a folder to another user needs root, so this part is skipped otherwise. Its mode is
    // already 0700, which leaves the owner as the only reason to refuse.
    if (geteuid() == 0) { // a folder planted by another user
        ASSERT_EQ(mkdir((base + "/planted").c_str(), 0700), 0);
        ASSERT_EQ(chown((base + "/planted").c_str(), 65534, 65534), 0);
        EXPECT_FALSE(EnsurePrivateDir(base + "/planted"));
    }
}
