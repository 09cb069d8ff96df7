// The smart-copy controls of the main window and the folder-list window under the offscreen
// platform: the list from and into ztasc.ini, add and delete, and the button's caption.
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/dialogs.h"
#include "app/paths.h"
#include "app/tform1.h"
#include "forms/advancedcopy.h"
#include "modal_answer.h"

namespace {

// Binary mode keeps the CR LF line ends as they stand on disk, so a comparison covers them too. A
// file that cannot be opened reads as an empty string.
std::string ReadFile(const QString& path) {
    std::ifstream f(path.toStdString(), std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The unnamed stream closes at the end of the statement, so the file is complete before a window
// reads it.
void WriteFile(const QString& path, const std::string& text) {
    std::ofstream(path.toStdString(), std::ios::binary | std::ios::trunc) << text;
}

const std::string kHead = "Zantrovelle Advanced SmartCopy init file\r\nversion=1.0\r\n";

// Each test gets its own object and so its own program folder. The windows are reached through
// globals, which SetUp fills and TearDown clears.
class SmartCopyWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Set ahead of the main window, so that ztasc.ini is looked for in the test's folder and
        // not in a real one.
        ProgramFolderOverride = dir.path() + "/";
        DialogService::ResetTestHook();
        DialogService::Headless = true;
        Form1 = new TForm1();
        // Each text names its own index: a caption "t249" proves that entry 249 was used.
        for (int i = 0; i < TForm1State::LocaleTextCount; ++i)
            Form1->LocaleTable[size_t(i)] = "t" + std::to_string(i);
    }
    void TearDown() override {
        delete Form1; // and the list window with it
        Form1 = nullptr;
        // The window went with its owner. Left set, the pointer would dangle into the next test,
        // and the count without a list window relies on null.
        AdvancedCopy = nullptr;
        ProgramFolderOverride.clear();
        DialogService::ResetTestHook();
    }
    // The window as start-up creates it, reading ztasc.ini.
    TAdvancedCopy& Create() {
        AdvancedCopy = new TAdvancedCopy(Form1);
        AdvancedCopy->FormCreate();
        return *AdvancedCopy;
    }
    QString Ztasc() const { return dir.path() + "/ztasc.ini"; }
    // Texts of the dialogs so far, oldest first. SetUp empties the record, so a test sees only its
    // own.
    static std::vector<std::string> Shown() {
        std::vector<std::string> out;
        for (const auto& d : DialogService::Shown)
            out.push_back(d.text.toStdString());
        return out;
    }
    // One line per entry in list order, so a single comparison checks marks, paths, order and
    // number.
    static std::string Items(const TAdvancedCopy& w) {
        std::string s;
        for (const auto& f : w.Folders())
            s += (f.checked ? "[x] " : "[ ] ") + f.path + "\n";
        return s;
    }

    QTemporaryDir dir;
};

TEST_F(SmartCopyWindow, ListComesFromZtasc) {
    {
        TAdvancedCopy& w = Create(); // no file: empty list, the edit keeps its folder
        EXPECT_EQ(w.CheckListBox_adv->count(), 0);
        EXPECT_EQ(w.TEadvCopy->text(), "/var/tuxbox/plugins");
        // Deleted so that the next Create starts a new window that reads the file written below.
        delete &w;
    }
    // Five lines give three entries: the missing space in "1x/usr/share" is tolerated as long as
    // the path can be told from the mark, while the comment line and the path with ".." are
    // dropped.
    WriteFile(Ztasc(), kHead + "1 /var/tuxbox/plugins\r\n0 /var/keys\r\n1x/usr/share\r\n"
                               "# 1 /comment\r\n1 /var/../etc\r\n");
    TAdvancedCopy& w = Create();
    EXPECT_EQ(Items(w), "[x] /var/tuxbox/plugins\n[ ] /var/keys\n[x] /usr/share\n");
    EXPECT_EQ(w.TEadvCopy->text(), "");
}

TEST_F(SmartCopyWindow, AddChecksTheTypedFolder) {
    TAdvancedCopy& w = Create();
    w.TEadvCopy->clear();
    w.SB_advcopy_add->click(); // nothing typed: nothing added
    EXPECT_EQ(w.CheckListBox_adv->count(), 0);
    // "var/lib" gains its leading slash, the trailing slash of the second folder stays, and the
    // repeated folder becomes a second entry instead of being merged.
    for (const char* typed : {"var/lib", "/var/tuxbox/plugins/", "var/lib"}) {
        w.TEadvCopy->setText(typed);
        w.SB_advcopy_add->click();
        EXPECT_EQ(w.TEadvCopy->text(), "") << typed;
    }
    EXPECT_EQ(Items(w), "[x] /var/lib\n[x] /var/tuxbox/plugins/\n[x] /var/lib\n");
    EXPECT_TRUE(Shown().empty());

    // A path that climbs with "..", the root alone and a name with a tab are each turned down with
    // one message.
    for (const char* refused : {"/var/../etc", "/", "var/a\tb"}) {
        DialogService::Shown.clear();
        w.TEadvCopy->setText(refused);
        w.SB_advcopy_add->click();
        EXPECT_EQ(w.TEadvCopy->text(), refused) << "kept for mending";
        ASSERT_EQ(Shown().size(), 1u) << refused;
        EXPECT_NE(Shown()[0].find("cannot copy the folder"), std::string::npos) << Shown()[0];
    }
    EXPECT_EQ(w.CheckListBox_adv->count(), 3);
}

TEST_F(SmartCopyWindow, RightClickedEntryIsDeleted) {
    TAdvancedCopy& w = Create();
    for (const char* p : {"/a", "/b", "/c"})
        w.AddFolder(p, true);
    // Sized so that free room remains under the entries for the second click.
    w.resize(420, 400);
    w.show();
    w.Delete1Click(); // nothing selected: nothing happens
    EXPECT_EQ(w.CheckListBox_adv->count(), 3);

    QListWidget* list = w.CheckListBox_adv;
    // Item rectangles are in viewport coordinates, so the mouse events go to the viewport and not
    // to the list. Row 1 is "/b".
    const QPoint onB = list->visualItemRect(list->item(1)).center();
    // Nothing is selected yet: the press itself has to select "/b" as well as open the menu, since
    // Delete1 acts on the selection.
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, onB);
    EXPECT_TRUE(w.PopupMenuAdvCopy->isVisible());
    EXPECT_EQ(w.Delete1->text(), "t260");
    w.Delete1->trigger();
    // Closed by hand, or the later check for no menu could meet this one.
    w.PopupMenuAdvCopy->hide();
    EXPECT_EQ(Items(w), "[x] /a\n[x] /c\n");

    // Below the entries with nothing selected: no menu.
    list->clearSelection();
    QTest::mousePress(list->viewport(), Qt::RightButton, {},
                      QPoint(5, list->viewport()->height() - 3));
    EXPECT_FALSE(w.PopupMenuAdvCopy->isVisible());
    w.hide();
}

TEST_F(SmartCopyWindow, ClosingSavesTheListAndCountsOnTheButton) {
    TAdvancedCopy& w = Create();
    w.AddFolder("/var/tuxbox/plugins", true);
    w.AddFolder("/var/keys/", false);
    w.AddFolder("/usr/share", true);
    w.show();
    EXPECT_EQ(w.windowTitle(), "t249");
    EXPECT_EQ(w.L_advcopyTitle->text(), "t250\nt251\nt252");
    EXPECT_EQ(w.L_advcopyBottom->text(), "t253\nt254\nt255");
    EXPECT_EQ(w.SB_advcopy_add->text(), "t256");
    w.close(); // the window's own close, as much as OK
    // Unchecked entries are saved too, with a leading 0, and the trailing slash of "/var/keys/"
    // survives.
    EXPECT_EQ(ReadFile(Ztasc()),
              kHead + "1 /var/tuxbox/plugins\r\n0 /var/keys/\r\n1 /usr/share\r\n");
    // Checked entries over all entries: two of the three.
    EXPECT_EQ(Form1->SB_AdvSmartCopy->text(), "t249 (2/3)");

    // Opened from the main window, closed with OK.
    w.CheckListBox_adv->item(0)->setCheckState(Qt::Unchecked);
    {
        // Must exist before the click, which returns only when the modal window has closed; its
        // timer presses OK from inside that loop. The end of the block fails the test if no window
        // came up.
        ModalAnswer ok([](QWidget* win) { static_cast<TAdvancedCopy*>(win)->BitBtn1->click(); });
        Form1->SB_AdvSmartCopy->click();
    }
    EXPECT_EQ(Form1->SB_AdvSmartCopy->text(), "t249 (1/3)");
    EXPECT_EQ(ReadFile(Ztasc()),
              kHead + "0 /var/tuxbox/plugins\r\n0 /var/keys/\r\n1 /usr/share\r\n");
}

TEST_F(SmartCopyWindow, UnsavableListIsReported) {
    // A folder of that name makes the write fail whatever the user's rights, even for root.
    ASSERT_TRUE(QDir(dir.path()).mkdir("ztasc.ini")); // a folder where the file should go
    TAdvancedCopy& w = Create();
    w.AddFolder("/a", true);
    w.show();
    w.close();
    // Exactly one message: the failed save is reported once, and Create met the same folder
    // without a dialog.
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_NE(Shown()[0].find("Unable to save the SmartCopy folder list"), std::string::npos);
    EXPECT_FALSE(w.isVisible());
    // The window still closes and the count comes from the list in memory, not from the file.
    EXPECT_EQ(Form1->SB_AdvSmartCopy->text(), "t249 (1/1)");
}

TEST_F(SmartCopyWindow, CheckBoxEnablesTheFolderButton) {
    EXPECT_TRUE(Form1->CB_smartCopy->isChecked()); // on at every start
    EXPECT_TRUE(Form1->SB_AdvSmartCopy->isEnabled());
    // setChecked emits toggled but not clicked, so the button has to follow the state and not the
    // user's click.
    Form1->CB_smartCopy->setChecked(false); // as the program does after a failed test
    EXPECT_FALSE(Form1->SB_AdvSmartCopy->isEnabled());
    Form1->MB_SmartCopy->click(); // its label checks it again
    EXPECT_TRUE(Form1->CB_smartCopy->isChecked());
    EXPECT_TRUE(Form1->SB_AdvSmartCopy->isEnabled());
    Form1->Update_AdvCopyItems(); // no list window: nothing listed
    EXPECT_EQ(Form1->SB_AdvSmartCopy->text(), "t249 (0/0)");
}

} // namespace
