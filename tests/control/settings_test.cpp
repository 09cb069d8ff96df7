// The settings file: layout, version guard, defaults, damaged files, password protection and
// the atomic write.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "app/tform1.h"
#include "settings/password_protect.h"
#include "settings/settings_file.h"
#include "test_support.h"

namespace {
// Uses lstat, so a link reports its own mode and not its target's. The mask drops the file type: a
// regular file's 0100600 becomes 0600. A path that cannot be examined gives 0, which matches none
// of the modes the tests expect.
mode_t ModeOf(const QString& path) {
    struct stat st;
    return lstat(path.toLocal8Bit().constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Every line gets its CR LF, the last one too, just as the settings file ends.
std::string Lines(std::initializer_list<std::string> lines) {
    std::string s;
    for (const std::string& l : lines)
        s += l + "\r\n";
    return s;
}

std::string CurrentFile(const std::string& password, const std::string& n = "0",
                        std::initializer_list<std::string> recent = {}) {
    std::string s =
        Lines({"# THIS FILE IS GENERATED AUTOMATICALLY", "# PLEASE DON'T EDIT IT!!!", "", "7o2o B3",
               "1", "admin", password, "10.0.0.7", "", "", "", "", "/var/a", "/var/b", n});
    for (const std::string& r : recent)
        s += r + "\r\n";
    return s + Lines({"", "## EOF"});
}
} // namespace

// Every field has a value of its own, so that two fields written to or read from each
// other's line show.
TEST(SettingsFile, FormatsAndParsesTheLayout) {
    settings_file::IniData d;
    d.version = "7o2o B3";
    d.language = 2;
    d.login = "the-login";
    d.passwordLine = "zt1:abc";
    d.ip = "192.168.1.24";
    d.settingsUserDir = "/home/u/settings-user";
    d.imageDialogDir = "/home/u/image-dialog";
    d.backupDialogDir = "/home/u/backup-dialog";
    d.settingsDialogDir = "/home/u/settings-dialog";
    d.customFolder1 = "/media/custom1";
    d.customFolder2 = "/media/custom2";
    // The file keeps the oldest image first; the window holds the same list the other way round.
    d.recentOldestFirst = {"/img/A", "/img/B", "/img/C"};
    const std::string file = Lines({"# THIS FILE IS GENERATED AUTOMATICALLY",
                                    "# PLEASE DON'T EDIT IT!!!",
                                    "",
                                    "7o2o B3",
                                    "2",
                                    "the-login",
                                    "zt1:abc",
                                    "192.168.1.24",
                                    "/home/u/settings-user",
                                    "/home/u/image-dialog",
                                    "/home/u/backup-dialog",
                                    "/home/u/settings-dialog",
                                    "/media/custom1",
                                    "/media/custom2",
                                    "3",
                                    "/img/A",
                                    "/img/B",
                                    "/img/C",
                                    "",
                                    "## EOF"});
    // Compared as a whole, so the header, the count and the closing lines are fixed as well as the
    // fields.
    EXPECT_EQ(settings_file::Format(d), file);

    // A fresh object, so a field that Parse does not fill cannot pass by still holding the value
    // that was written.
    settings_file::IniData back;
    ASSERT_TRUE(settings_file::Parse(file, "7o2o B3", back));
    EXPECT_EQ(back.version, d.version);
    EXPECT_EQ(back.language, d.language);
    EXPECT_EQ(back.login, d.login);
    EXPECT_EQ(back.passwordLine, d.passwordLine);
    EXPECT_EQ(back.ip, d.ip);
    EXPECT_EQ(back.settingsUserDir, d.settingsUserDir);
    EXPECT_EQ(back.imageDialogDir, d.imageDialogDir);
    EXPECT_EQ(back.backupDialogDir, d.backupDialogDir);
    EXPECT_EQ(back.settingsDialogDir, d.settingsDialogDir);
    EXPECT_EQ(back.customFolder1, d.customFolder1);
    EXPECT_EQ(back.customFolder2, d.customFolder2);
    EXPECT_EQ(back.recentOldestFirst, d.recentOldestFirst);

    d.recentOldestFirst.clear();
    // With no recent images the count 0 is followed directly by the blank line and the end mark.
    EXPECT_TRUE(settings_file::Format(d).ends_with("\r\n0\r\n\r\n## EOF\r\n"));
}

// Fields are found by line number alone, so a break inside a value would push every later field to
// the wrong line. Such a value is therefore written as an empty line, and a recent image with a
// break is left out entirely.
TEST(SettingsFile, LineBreaksInValuesKeepTheLinesInPlace) {
    settings_file::IniData d;
    d.version = "7o2o B3";
    d.login = "ro\not";
    d.ip = "1.2.3.4\r";
    d.customFolder2 = "/x";
    // Only two of the three entries are written, so the count must be 2 as well. With a count of
    // 3, the blank line after "/d" would come back as a third image.
    d.recentOldestFirst = {"/a", "/b\nc", "/d"};
    settings_file::IniData back;
    ASSERT_TRUE(settings_file::Parse(settings_file::Format(d), "7o2o B3", back));
    EXPECT_EQ(back.login, "");
    EXPECT_EQ(back.ip, "");
    // The last field before the count is still in its place, although two earlier values held
    // breaks.
    EXPECT_EQ(back.customFolder2, "/x");
    EXPECT_EQ(back.recentOldestFirst, (std::vector<std::string>{"/a", "/d"}));
}

// Parse returns true only when the version line matches exactly, even to a trailing blank;
// otherwise the fields keep their defaults. Once the version fits, damage is tolerated: lines that
// are missing give empty fields, and a language or count that is not a number gives 0. A count of
// 40 with one image takes whatever lines are left, here "/r", the blank line and the end mark.
TEST(SettingsFile, ParsesDamagedAndForeignFiles) {
    const struct {
        const char* what;
        std::string content;
        bool current;
        int language;
        std::string ip;
        std::vector<std::string> recent;
    } cases[] = {
        {"CR LF file", CurrentFile("pw", "1", {"/r"}), true, 1, "10.0.0.7", {"/r"}},
        {"LF file", "#\n#\n\n7o2o B3\n3\nu\np\n1.1.1.1\n", true, 3, "1.1.1.1", {}},
        {"trailing blank on the version", "#\n#\n\n7o2o B3 \n1\nu\np\n1.1.1.1\n", false, 0, "", {}},
        {"other version", "#\n#\n\n7o2o B2\n1\nu\np\n1.1.1.1\n", false, 0, "", {}},
        {"truncated after the login", "#\r\n#\r\n\r\n7o2o B3\r\n2\r\nu\r\n", true, 2, "", {}},
        {"language line not a number", "#\n#\n\n7o2o B3\nx1\nu\np\nip\n", true, 0, "ip", {}},
        {"count line not a number", CurrentFile("pw", "many", {"/r"}), true, 1, "10.0.0.7", {}},
        {"count larger than the lines",
         CurrentFile("pw", "40", {"/r"}),
         true,
         1,
         "10.0.0.7",
         {"/r", "", "## EOF"}},
        {"empty file", "", false, 0, "", {}},
    };
    for (const auto& c : cases) {
        // Made anew for each case, so the 0 and the empty strings expected from a rejected file
        // are defaults and not remains of the case before.
        settings_file::IniData d;
        EXPECT_EQ(settings_file::Parse(c.content, "7o2o B3", d), c.current) << c.what;
        EXPECT_EQ(d.language, c.language) << c.what;
        EXPECT_EQ(d.ip, c.ip) << c.what;
        EXPECT_EQ(d.recentOldestFirst, c.recent) << c.what;
    }
}

// The file holds the login and the protected password, so only its owner may read it, and a reader
// must never find it half written.
TEST(SettingsFile, AtomicWriteReplacesWholeOrNothing) {
    TestFolders t;
    const std::string path = (t.program + "zantrovelle.ini").toStdString();
    settings_file::WriteFileAtomic(path, "first\r\n");
    EXPECT_EQ(t.ReadFile("zantrovelle.ini"), "first\r\n");
    EXPECT_EQ(ModeOf(t.program + "zantrovelle.ini"), 0600u);
    settings_file::WriteFileAtomic(path, "second\r\n");
    EXPECT_EQ(t.ReadFile("zantrovelle.ini"), "second\r\n");
    // A failing write reports and leaves nothing behind.
    QDir().mkpath(t.program + "busy.ini/inner");
    // A folder with something in it cannot be replaced by a file, so the write fails at its last
    // step, with the new content already prepared.
    EXPECT_THROW(settings_file::WriteFileAtomic((t.program + "busy.ini").toStdString(), "x"),
                 std::runtime_error);
    // Here the folder itself is missing, so the write fails at the start.
    EXPECT_THROW(settings_file::WriteFileAtomic((t.program + "no/such/f.ini").toStdString(), "x"),
                 std::runtime_error);
    // The listing covers files only, which leaves out the busy.ini folder but would show a
    // temporary file left by either failure.
    EXPECT_EQ(QDir(t.program).entryList(QDir::Files), QStringList({"zantrovelle.ini"}));
}

// Saves killed midway leave their temporary files; the next start or save removes the old
// ones of this program only.
TEST(SettingsFile, StaleTemporariesGoAtTheNextStartOrSave) {
    // One file in the program folder: its name, how long ago it was last changed, whether it is a
    // link, and whether the clean-up should take it.
    struct Case {
        const char* name;
        int ageSeconds;
        bool link;
        bool removed;
    };
    // To be removed, a name must be the settings file's own, then ".tmp-" and exactly six
    // characters, and the file must be old. "toolong" has seven characters, "fresh1" has six but
    // was changed just now, and the rest lack the ".tmp-" or belong to another file.
    const Case cases[] = {
        {"zantrovelle.ini.tmp-aB3xQ9", 3600, false, true}, // left by a killed save
        {"zantrovelle.ini.tmp-Zz0000", 3600, true, true},  // a link: removed as a link
        {"zantrovelle.ini.tmp-fresh1", 0, false, false},   // a save running now elsewhere
        {"zantrovelle.ini.backup", 3600, false, false},    // the user's own copies
        {"zantrovelle.ini.aB3xQ9", 3600, false, false},
        {"zantrovelle.ini.tmp-toolong", 3600, false, false},
        {"other.ini.tmp-aB3xQ9", 3600, false, false},
    };
    // Loading and saving each do the clean-up by themselves, so each gets a folder of its own with
    // the same files.
    for (bool atSave : {false, true}) {
        TestFolders t;
        t.WriteNumberedLocale("English", "EN", "english");
        const QString target = t.program + "kept-target";
        QFile::remove(target);
        {
            // The target of the link case. Its content is read back at the end to show that only
            // the link was deleted.
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("mine");
        }
        for (const Case& c : cases) {
            const QString path = t.program + c.name;
            if (c.link) {
                ASSERT_TRUE(QFile::link(target, path));
            } else {
                // This file is closed at the end of the branch, before its time is set below. Data
                // written out later would make it new again.
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("zt1:secret");
            }
            // Sets the times of access and change. AT_SYMLINK_NOFOLLOW gives the age to the link
            // itself; otherwise the target would be aged and the link would look new.
            const timespec old[2] = {{time(nullptr) - c.ageSeconds, 0},
                                     {time(nullptr) - c.ageSeconds, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, path.toLocal8Bit().constData(), old, AT_SYMLINK_NOFOLLOW),
                      0);
        }
        TForm1 form;
        if (atSave)
            form.SAVE_INI();
        else
            form.LOAD_INI();
        // exists() follows links and says no for one whose target is gone, so isSymLink() is asked
        // too before a name counts as removed.
        for (const Case& c : cases)
            EXPECT_EQ(!QFileInfo(t.program + c.name).exists() &&
                          !QFileInfo(t.program + c.name).isSymLink(),
                      c.removed)
                << c.name << (atSave ? " at a save" : " at the start");
        EXPECT_EQ(t.ReadFile("kept-target"), "mine");
    }
}

// A stored password starts with "zt1:". Unprotect tells three cases apart: readable with this
// user's key, clear text without the prefix, and damaged.
TEST(PasswordProtect, RoundTripAndDamage) {
    TestFolders t;
    for (const std::string pw : {"", "quilvent", "p\xC3\xA4ss w'o\"rd$(x)"}) {
        const std::string stored = password_protect::Protect(pw);
        EXPECT_TRUE(stored.starts_with("zt1:"));
        // An empty string is found in every string, so for the empty password a character that
        // must not occur is searched for instead.
        EXPECT_EQ(stored.find(pw.empty() ? "\x01" : pw), std::string::npos);
        EXPECT_NE(stored, password_protect::Protect(pw)); // fresh nonce each time
        // Holds something else at first, so the empty password has to be written to it and not
        // merely left unset.
        std::string back = "junk";
        EXPECT_EQ(password_protect::Unprotect(stored, back), password_protect::Stored::Protected);
        EXPECT_EQ(back, pw);
    }
    // The first call to Protect created the key file and its folder, both open to the owner only.
    EXPECT_EQ(ModeOf(t.keyFile), 0600u);
    EXPECT_EQ(ModeOf(QFileInfo(t.keyFile).path()), 0700u);

    std::string stored = password_protect::Protect("secret");
    std::string out;
    // Text without the prefix is handed back unchanged. That is how a settings file with a clear
    // password can still be read; the next save protects it.
    EXPECT_EQ(password_protect::Unprotect("secret", out), password_protect::Stored::Clear);
    EXPECT_EQ(out, "secret");
    std::string flipped = stored;
    // Position 10 lies behind the four characters of the prefix, so the stored data is hit and not
    // the mark. Choosing between two letters makes sure that the character really changes.
    flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
    // One changed character, nothing after the prefix, three characters that Protect did not
    // produce, and data cut off at 20 characters: each must be recognised as damaged and not give
    // a wrong password.
    for (const std::string& bad :
         {flipped, std::string("zt1:"), std::string("zt1:!!!"), stored.substr(0, 20)}) {
        out = "x";
        EXPECT_EQ(password_protect::Unprotect(bad, out), password_protect::Stored::Damaged) << bad;
        // The output is emptied, so a caller that ignores the result gets no password and not an
        // old one.
        EXPECT_EQ(out, "");
    }
    // Another user's key (here: a new key) cannot read it.
    QFile::remove(t.keyFile);
    // Losing the key file makes every stored password unreadable; the user then has to type it
    // again.
    EXPECT_EQ(password_protect::Unprotect(stored, out), password_protect::Stored::Damaged);
}

// A link in the place of the key file must neither supply the key nor let the new key be written
// over the file it points to.
TEST(PasswordProtect, KeyFileLinkIsNotFollowed) {
    TestFolders t;
    const QString target = t.root.path() + "/elsewhere";
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(32, 'k'));
    f.close();
    // The folder is made here because the link has to be in place before the first call to
    // Protect.
    QDir().mkpath(QFileInfo(t.keyFile).path());
    ASSERT_TRUE(QFile::link(target, t.keyFile));
    const std::string stored = password_protect::Protect("pw");
    EXPECT_FALSE(QFileInfo(t.keyFile).isSymLink()); // replaced by a key file of our own
    QFile again(target);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    // The file behind the link still has its 32 bytes, so the key was not written through the
    // link.
    EXPECT_EQ(again.readAll(), QByteArray(32, 'k'));
    std::string back;
    // Reading finds the same new key file that Protect wrote.
    EXPECT_EQ(password_protect::Unprotect(stored, back), password_protect::Stored::Protected);
}

// A window with two languages on disk and no settings file. LOAD_INI is left to the tests, since
// most of them have to write a file first.
class SettingsWindowTest : public ::testing::Test {
protected:
    TestFolders t;
    TForm1 form;
    void SetUp() override {
        t.WriteNumberedLocale("English", "EN", "english");
        t.WriteNumberedLocale("Italiano", "IT", "italiano");
    }
    // Splits the saved file so that tests can address lines by the numbers given at CurrentFile.
    std::vector<std::string> FileLines() {
        return settings_file::SplitLines(t.ReadFile("zantrovelle.ini"));
    }
};

// Without a settings file the window starts with built-in values, and the empty IniVersion shows
// that none was read.
TEST_F(SettingsWindowTest, DefaultsWithoutAFile) {
    form.LOAD_INI();
    EXPECT_EQ(form.IniVersion, "");
    EXPECT_EQ(form.Login->text(), "root");
    EXPECT_EQ(form.Password->text(), "quilvent");
    EXPECT_EQ(form.Password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form.IP->text(), "192.168.1.24");
    EXPECT_EQ(form.LinguaComboBox->currentIndex(), 0);
    EXPECT_TRUE(form.DefaultSettingsFolder);
    EXPECT_EQ(form.SettingsSourceDir, (t.program + "settings/").toStdString());
}

TEST_F(SettingsWindowTest, ReadsAFileOfThisVersion) {
    // Of the two folders named in the file only this one exists. A remembered folder is kept only
    // if it is still there.
    QDir().mkpath(t.program + "imgs");
    t.WriteFile("zantrovelle.ini", Lines({"#",
                                          "#",
                                          "",
                                          "7o2o B3",
                                          "1",
                                          "admin",
                                          "old clear",
                                          "10.1.1.1",
                                          (t.program + "gone").toStdString(),
                                          (t.program + "imgs").toStdString(),
                                          "",
                                          "",
                                          "/c1",
                                          "/c2",
                                          "3",
                                          "/i/A.img",
                                          "/i/B.img",
                                          "/i/C.img",
                                          "",
                                          "## EOF"}));
    form.LOAD_INI();
    EXPECT_EQ(form.IniVersion, "7o2o B3");
    EXPECT_EQ(form.LinguaComboBox->currentIndex(), 1);
    EXPECT_EQ(form.Login->text(), "admin");
    EXPECT_EQ(form.Password->text(), "old clear");
    EXPECT_EQ(form.IP->text(), "10.1.1.1");
    EXPECT_EQ(form.SettingsUserDir, ""); // the folder no longer exists
    EXPECT_EQ(form.ImageDialogDir, (t.program + "imgs").toStdString());
    EXPECT_EQ(form.SettingsSourceDir, "/");
    EXPECT_FALSE(form.DefaultSettingsFolder);
    EXPECT_EQ(form.CustomFolder1, "/c1");
    EXPECT_EQ(form.CustomFolder2, "/c2");
    // The file lists A, B, C from oldest to newest, and the window turns them round so that the
    // newest is on top.
    EXPECT_EQ(form.RecentImages, (std::vector<std::string>{"/i/C.img", "/i/B.img", "/i/A.img"}));
    ASSERT_EQ(form.LB_recent->count(), 3);
    // The list shows the file name alone; the full path stays in RecentImages.
    EXPECT_EQ(form.LB_recent->item(0)->text(), "C.img");
    EXPECT_TRUE(form.LB_recent->isEnabled());

    // Written back: the clear password now protected, the recent list oldest first.
    form.SAVE_INI();
    const auto lines = FileLines();
    // Fifteen fixed lines, three images, the blank line and the end mark.
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines[3], "7o2o B3");
    EXPECT_EQ(lines[4], "1");
    EXPECT_TRUE(lines[6].starts_with("zt1:"));
    EXPECT_EQ(lines[6].find("old clear"), std::string::npos);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 14, lines.end()),
              (std::vector<std::string>{"3", "/i/A.img", "/i/B.img", "/i/C.img", "", "## EOF"}));
    EXPECT_EQ(ModeOf(t.program + "zantrovelle.ini"), 0600u);

    // A second window stands for the next start: it must decode the protected password and restore
    // the order of the images.
    TForm1 next;
    next.LOAD_INI();
    EXPECT_EQ(next.Password->text(), "old clear");
    EXPECT_EQ(next.RecentImages, form.RecentImages);
}

// The version here has a trailing blank, so it counts as another version. IniVersion still records
// what the file says, but none of its values are taken.
TEST_F(SettingsWindowTest, ForeignVersionKeepsTheDefaults) {
    t.WriteFile("zantrovelle.ini",
                Lines({"#", "#", "", "7o2o B3 ", "1", "admin", "pw", "1.1.1.1"}));
    form.LOAD_INI();
    EXPECT_EQ(form.IniVersion, "7o2o B3 ");
    EXPECT_EQ(form.Login->text(), "root");
    EXPECT_EQ(form.LinguaComboBox->currentIndex(), 0);
    EXPECT_TRUE(form.DefaultSettingsFolder);
}

TEST_F(SettingsWindowTest, DamagedFileStillStarts) {
    // A damaged protected password gives an empty one; a language index past the list and
    // a count that is not a number fall back to 0.
    t.WriteFile("zantrovelle.ini", Lines({"#", "#", "", "7o2o B3", "7", "root", "zt1:AAAA",
                                          "1.2.3.4", "", "", "", "", "", "", "x"}));
    // Damage stays within its own field: the version is accepted and the address, one line after
    // the unreadable password, is still read.
    form.LOAD_INI();
    EXPECT_EQ(form.IniVersion, "7o2o B3");
    EXPECT_EQ(form.LinguaComboBox->currentIndex(), 0);
    EXPECT_EQ(form.Password->text(), "");
    EXPECT_EQ(form.IP->text(), "1.2.3.4");
    EXPECT_TRUE(form.RecentImages.empty());
}

TEST_F(SettingsWindowTest, EmptyRecentListAndWrittenDefaults) {
    form.LOAD_INI();
    form.SAVE_INI();
    const auto lines = FileLines();
    // Fifteen fixed lines, no image, the blank line and the end mark.
    ASSERT_EQ(lines.size(), 17u);
    EXPECT_EQ(lines[5], "root");
    EXPECT_EQ(lines[7], "192.168.1.24");
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"0", "", "## EOF"}));
    const std::string raw = t.ReadFile("zantrovelle.ini");
    // The default password is protected like one the user typed, so it does not appear in the file
    // either.
    EXPECT_EQ(raw.find("quilvent"), std::string::npos);
    EXPECT_TRUE(raw.ends_with("0\r\n\r\n## EOF\r\n"));
}

// The window's side: every field with a value of its own goes to its line at the close and
// comes back into its own field at the next start.
TEST_F(SettingsWindowTest, EveryFieldKeepsItsOwnLine) {
    // The folders must exist, because the next start would otherwise empty the fields that name
    // them.
    for (const char* dir : {"settings-user", "image-dialog", "backup-dialog", "settings-dialog"})
        QDir().mkpath(t.program + dir);
    const std::string p = t.program.toStdString();
    // Loading comes first: it fills the language list, without which index 1 could not be
    // selected, and it would overwrite any field set before it.
    form.LOAD_INI();
    form.LinguaComboBox->setCurrentIndex(1);
    form.Login->setText("the-login");
    form.Password->setText("the-password");
    form.IP->setText("10.1.2.3");
    form.SettingsUserDir = p + "settings-user";
    form.ImageDialogDir = p + "image-dialog";
    form.BackupDialogDir = p + "backup-dialog";
    form.SettingsDialogDir = p + "settings-dialog";
    form.CustomFolder1 = "/media/custom1";
    form.CustomFolder2 = "/media/custom2";
    // B is added last and is therefore the newest: second in the file, first in the window.
    form.FirmRecenti("/img/A.img", true);
    form.FirmRecenti("/img/B.img", true);
    form.SAVE_INI();

    std::vector<std::string> lines = FileLines();
    // Fifteen fixed lines, two images, the blank line and the end mark.
    ASSERT_EQ(lines.size(), 19u);
    std::string password;
    // Protecting the same password gives a different line each time, so it is decoded and checked
    // here, then replaced by a fixed word so that the whole file can be compared at once.
    EXPECT_EQ(password_protect::Unprotect(lines[6], password), password_protect::Stored::Protected);
    EXPECT_EQ(password, "the-password");
    lines[6] = "(protected)";
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "# THIS FILE IS GENERATED AUTOMATICALLY", "# PLEASE DON'T EDIT IT!!!", "",
                  "7o2o B3", "1", "the-login", "(protected)", "10.1.2.3", p + "settings-user",
                  p + "image-dialog", p + "backup-dialog", p + "settings-dialog", "/media/custom1",
                  "/media/custom2", "2", "/img/A.img", "/img/B.img", "", "## EOF"}));

    TForm1 next;
    next.LOAD_INI();
    // The first window had read no file and so had an empty IniVersion; the version now found is
    // the program's own, put there by the save.
    EXPECT_EQ(next.IniVersion, "7o2o B3");
    EXPECT_EQ(next.LinguaComboBox->currentIndex(), 1);
    EXPECT_EQ(next.Login->text(), "the-login");
    EXPECT_EQ(next.Password->text(), "the-password");
    EXPECT_EQ(next.IP->text(), "10.1.2.3");
    EXPECT_EQ(next.SettingsUserDir, p + "settings-user");
    // The source folder is not stored. It is formed again from the user's settings folder with a
    // slash at the end.
    EXPECT_EQ(next.SettingsSourceDir, p + "settings-user/");
    EXPECT_EQ(next.ImageDialogDir, p + "image-dialog");
    EXPECT_EQ(next.BackupDialogDir, p + "backup-dialog");
    EXPECT_EQ(next.SettingsDialogDir, p + "settings-dialog");
    EXPECT_EQ(next.CustomFolder1, "/media/custom1");
    EXPECT_EQ(next.CustomFolder2, "/media/custom2");
    EXPECT_EQ(next.RecentImages, (std::vector<std::string>{"/img/B.img", "/img/A.img"}));
}
