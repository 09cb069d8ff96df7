// Language files: listing, reading, the lookup, labelling and the help buttons.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include "app/dialogs.h"
#include "app/tform1.h"
#include "locale/locale_file.h"
#include "test_support.h"

namespace {
// Both failure tests compare the dialog text with this whole string, so a change to the wording or
// to a break in the program must be made here too. The breaks inside message texts are '\r', not
// '\n'.
const char* const kLocaleMissing =
    "Locale text file not found!! Unable to run!\r\rHave you correctly decompressed all the "
    "Zantrovelle archive?\rYou must have the \"Locale\" folder into the same Zantrovelle's "
    "program directory.";
// Shown at most once for each load of a language, however many help buttons are pressed; the help
// tests count on that.
const char* const kNoHelp = "Sorry, help file is not available for the selected language.\r"
                            "Showing English help file by default.";

using Texts = std::array<std::string, locale_file::kTextCount>;
} // namespace

// Only plain files whose name ends exactly in ".locale.ztsel.txt" count, with upper and lower case
// told apart. The name offered to the user stops at the first dot, so
// "Deutsch.alt.locale.ztsel.txt" is listed as "Deutsch".
TEST(LocaleFile, ListsNamesUpToFirstDotSortedByFileName) {
    TestFolders t;
    // Three of these must be listed and three not: "readme.txt" lacks the ending, the "Fr" file
    // has ".bak" after it, and "Dansk" has it in capitals.
    for (const char* f :
         {"Italiano.locale.ztsel.txt", "English.locale.ztsel.txt", "Deutsch.alt.locale.ztsel.txt",
          "readme.txt", "Fr.locale.ztsel.txt.bak", "Dansk.LOCALE.ztsel.txt"})
        t.WriteFile(QString("Locale/") + f, "x\n");
    // A folder whose name fits the pattern must be left out as well, as it could never be read as
    // a language file.
    QDir().mkpath(t.program + "Locale/Folder.locale.ztsel.txt");
    // The files were written with Italiano first, so this order shows that the list is sorted and
    // not in the order of creation.
    EXPECT_EQ(locale_file::ListLanguages(t.program + "Locale"),
              QStringList({"Deutsch", "English", "Italiano"}));
    // A missing folder gives an empty list and no error; the window test without a Locale folder
    // builds on this.
    EXPECT_TRUE(locale_file::ListLanguages(t.program + "NoSuchFolder").isEmpty());
}

// Each case gives a file's bytes and the texts expected at certain numbers. Numbering starts at 0
// and counts every line that does not begin with '#', empty lines included, so a stray blank line
// in a language file shifts all texts after it.
TEST(LocaleFile, ReadsTextsAsTheFileGivesThem) {
    // Longer than the 512 characters kept of a line. The remaining 88 must be dropped and not turn
    // up as the next text, or every later number would be off by one.
    const std::string longLine(600, 'x');
    const struct {
        const char* what;
        std::string content;
        std::vector<std::pair<int, std::string>> expect;
    } cases[] = {
        {"comments are not counted",
         "# a\n# b\n#c\n#\n# e\nhelpdir\none\n",
         {{0, "helpdir"}, {1, "one"}, {2, ""}}},
        {"CR LF ends",
         "zero\r\none\r\n\r\nthree\r\n",
         {{0, "zero"}, {1, "one"}, {2, ""}, {3, "three"}}},
        {"no line end at the end", "a\nb", {{0, "a"}, {1, "b"}, {296, ""}}},
        {"UTF-8 with a byte-order mark",
         "\xEF\xBB\xBFitaliano\ncaf\xC3\xA8\n",
         {{0, "italiano"}, {1, "caf\xC3\xA8"}}},
        {"a long line is cut, the next line is the next text",
         "a\n" + longLine + "\nnext\n",
         {{1, std::string(512, 'x')}, {2, "next"}}},
        {"a '#' later in the line is text", "a # b\n", {{0, "a # b"}}},
        {"an empty line is a text", "\n\nc\n", {{0, ""}, {1, ""}, {2, "c"}}},
    };
    for (const auto& c : cases) {
        TestFolders t;
        t.WriteFile("f.txt", c.content);
        Texts texts;
        // Filled beforehand so that texts past the end of the file must be emptied by the reader.
        // Without this, the cases that expect "" at 2 or 296 would pass even if the old language's
        // texts stayed behind.
        texts.fill("old");
        ASSERT_TRUE(locale_file::ReadTexts(t.program + "f.txt", texts)) << c.what;
        for (const auto& [n, s] : c.expect)
            EXPECT_EQ(texts[n], s) << c.what << ", text " << n;
    }
}

// A file with too few lines leaves the remaining texts empty, and one with too many is read up to
// the last text and the rest ignored. Neither counts as a failure.
TEST(LocaleFile, ShortAndLongFiles) {
    TestFolders t;
    std::string hundred, many;
    for (int i = 0; i < 100; ++i)
        hundred += "t" + std::to_string(i) + "\n";
    for (int i = 0; i < 400; ++i)
        many += "t" + std::to_string(i) + "\n";
    t.WriteFile("short.txt", hundred);
    t.WriteFile("long.txt", many);
    Texts texts;
    ASSERT_TRUE(locale_file::ReadTexts(t.program + "short.txt", texts));
    // The hundred lines are t0 to t99, so text 99 is the last one with content and 100 is the
    // first empty one.
    EXPECT_EQ(texts[99], "t99");
    EXPECT_EQ(texts[100], "");
    EXPECT_EQ(texts[296], "");
    // Read into the same array: text 296 was empty after the short file, so "t296" can only come
    // from this read.
    ASSERT_TRUE(locale_file::ReadTexts(t.program + "long.txt", texts));
    EXPECT_EQ(texts[296], "t296");
}

// When reading fails the array must stay as it was. The window depends on it to keep showing the
// previous language after a failed load.
TEST(LocaleFile, UnreadableLeavesTextsAlone) {
    TestFolders t;
    // On some systems a folder can be opened and only the reading fails, so this is a different
    // way to fail than a missing file.
    QDir().mkpath(t.program + "adir");
    Texts texts;
    texts.fill("old");
    EXPECT_FALSE(locale_file::ReadTexts(t.program + "missing.txt", texts));
    EXPECT_FALSE(locale_file::ReadTexts(t.program + "adir", texts));
    EXPECT_EQ(texts[0], "old");
}

// A window with two languages listed but none loaded yet. Because the list is sorted, index 0 is
// English and 1 is Italiano; text n reads "EN n" or "IT n", and text 0 names the language's folder
// below docs. The folders are declared before the form, so they exist while it is built and
// outlive it.
class LocaleWindowTest : public ::testing::Test {
protected:
    TestFolders t;
    TForm1 form;
    // The language files have to be written before InitLocale, which fills the combo box from what
    // it finds in the folder at that moment.
    void SetUp() override {
        t.WriteNumberedLocale("English", "EN", "english");
        t.WriteNumberedLocale("Italiano", "IT", "italiano");
        form.InitLocale();
    }
};

TEST_F(LocaleWindowTest, LoadsTheSelectedLanguage) {
    EXPECT_EQ(form.LinguaComboBox->count(), 2);
    EXPECT_EQ(form.LinguaComboBox->currentIndex(), 0);
    ASSERT_TRUE(form.LoadLocale());
    EXPECT_EQ(form.DocsLanguage, "english");
    EXPECT_EQ(form.GetStr(1), "EN 1");
    EXPECT_EQ(form.GetStr(296), "EN 296");
    // Numbers outside the table, negative ones too, give an empty text, so a caller with a wrong
    // number gets a blank label and not a read past the array.
    for (int n : {297, 500, 1024, 1025, -1})
        EXPECT_EQ(form.GetStr(n), "") << n;
    EXPECT_TRUE(DialogService::Shown.empty());
}

TEST_F(LocaleWindowTest, FailureShowsTheMessageAndKeepsTheTexts) {
    ASSERT_TRUE(form.LoadLocale());
    // The file goes after the combo box was filled, so the list still offers a language that can
    // no longer be read.
    QFile::remove(t.program + "Locale/Italiano.locale.ztsel.txt");
    {
        // An unblocked change of index runs the window's own handler, which loads the language
        // itself. The one dialog counted below has to come from the direct call to LoadLocale.
        const QSignalBlocker b(form.LinguaComboBox);
        form.LinguaComboBox->setCurrentIndex(1);
    }
    EXPECT_FALSE(form.LoadLocale());
    ASSERT_EQ(DialogService::Shown.size(), 1u);
    EXPECT_EQ(DialogService::Shown[0].text, kLocaleMissing);
    EXPECT_EQ(DialogService::Shown[0].dlgType, mtError);
    EXPECT_EQ(DialogService::Shown[0].buttons, mbOK);
    EXPECT_EQ(DialogService::Shown[0].beep, 16u);
    // The failed load left the English texts in use.
    EXPECT_EQ(form.GetStr(5), "EN 5");
}

// Without the fixture there is no language file at all. The combo box stays empty, and loading
// with nothing selected ends in the same message as a missing file.
TEST(LocaleWindow, NoLocaleFolderNoSelection) {
    TestFolders t;
    TForm1 form;
    form.InitLocale();
    EXPECT_EQ(form.LinguaComboBox->count(), 0);
    EXPECT_FALSE(form.LoadLocale());
    ASSERT_EQ(DialogService::Shown.size(), 1u);
    EXPECT_EQ(DialogService::Shown[0].text, kLocaleMissing);
}

// LoadLocale only fills the text table; INIT_TEXT_LABELS is what carries the texts to the
// controls, so the two are called in this order.
TEST_F(LocaleWindowTest, LabelsTheWindow) {
    ASSERT_TRUE(form.LoadLocale());
    form.INIT_TEXT_LABELS();
    EXPECT_EQ(form.HelpLabel->text(), "EN 3");
    EXPECT_EQ(form.LABEL_TESTODI->text(), "EN 1");
    EXPECT_EQ(form.LABEL_URL->text(), "EN 2");
    EXPECT_EQ(form.LBL_butt2->text(), "EN 5");
    EXPECT_EQ(form.SB_flashBackup->text(), "EN 174");
    EXPECT_EQ(form.MountCF->text(), "EN 280");
    EXPECT_EQ(form.Cancella1->text(), "EN 258");
    QStringList desc;
    // The description is made of nineteen texts, 154 to 172, one line each.
    for (int i = 154; i <= 172; ++i)
        desc << QString("EN %1").arg(i);
    EXPECT_EQ(form.DescLabel->text(), desc.join('\n'));
    EXPECT_EQ(form.FontCharset, 'E'); // first character of text 296
}

// Gathers everything the window shows and looks for each text in it. This proves that a text
// arrives somewhere, not that it sits on the right control; the samples in LabelsTheWindow check
// that.
TEST_F(LocaleWindowTest, EveryLabelTextReachesItsControl) {
    ASSERT_TRUE(form.LoadLocale());
    form.INIT_TEXT_LABELS();
    QStringList shown;
    for (QWidget* w : form.findChildren<QWidget*>()) {
        if (auto* l = qobject_cast<QLabel*>(w))
            shown << l->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            shown << b->text();
        shown << w->windowTitle();
    }
    // Actions are not widgets, so the search above does not find the menu entries.
    for (QAction* a : form.findChildren<QAction*>())
        shown << a->text();
    const int texts[] = {1,   2,   3,   4,   5,   6,   11,  12,  13,  14,  16,  17,  18,
                         19,  20,  42,  88,  174, 50,  51,  53,  54,  55,  56,  57,  58,
                         60,  61,  62,  63,  64,  65,  173, 175, 228, 234, 241, 242, 243,
                         249, 257, 86,  87,  89,  90,  97,  100, 101, 102, 103, 71,  72,
                         279, 280, 216, 217, 219, 220, 221, 222, 258, 259};
    // The list compares whole entries, so "EN 1" is not taken as found because "EN 11" is there.
    for (int n : texts)
        EXPECT_TRUE(shown.contains(QString("EN %1").arg(n))) << "text " << n;
}

// The replaced file has two lines, which leaves text 296 empty. There is then no first character
// to take, and '_' stands in for it.
TEST_F(LocaleWindowTest, CharsetOfAnEmptyText296) {
    t.WriteLocale("English.locale.ztsel.txt", {"english", "credit"});
    ASSERT_TRUE(form.LoadLocale());
    form.INIT_TEXT_LABELS();
    EXPECT_EQ(form.FontCharset, '_');
}

TEST_F(LocaleWindowTest, UserChangeRelabelsCodeChangeDoesNot) {
    ASSERT_TRUE(form.LoadLocale());
    form.INIT_TEXT_LABELS();
    form.LinguaComboBox->setCurrentIndex(1); // as the user's choice: the handler runs
    EXPECT_EQ(form.HelpLabel->text(), "IT 3");
    EXPECT_EQ(form.DocsLanguage, "italiano");
    // The combo box now says English while the texts are still Italian. Code that selects a
    // language this way has to call LoadLocale and INIT_TEXT_LABELS itself.
    form.InitLocale(); // selects 0 from code: nothing reloads
    EXPECT_EQ(form.LinguaComboBox->currentIndex(), 0);
    EXPECT_EQ(form.HelpLabel->text(), "IT 3");
}

// A help button opens the page in the folder named by text 0, or the English one if that page is
// missing.
TEST_F(LocaleWindowTest, HelpFallsBackToEnglishWithOneNotice) {
    t.WriteFile("docs/english/config.htm", "<html></html>");
    t.WriteFile("docs/english/flash.htm", "<html></html>");
    ASSERT_TRUE(form.LoadLocale());
    form.HelpButt_configClick(); // English pages exist: no notice
    EXPECT_TRUE(DialogService::Shown.empty());
    ASSERT_EQ(DialogService::Opened.size(), 1);
    EXPECT_EQ(DialogService::Opened[0], t.program + "docs/english/config.htm");

    {
        const QSignalBlocker b(form.LinguaComboBox);
        form.LinguaComboBox->setCurrentIndex(1);
    }
    ASSERT_TRUE(form.LoadLocale()); // Italian: no pages
    form.HelpButt_flashClick();
    form.HelpButt_multibootClick();
    // Two presses, one notice: the window remembers that it has warned for this language.
    ASSERT_EQ(DialogService::Shown.size(), 1u);
    EXPECT_EQ(DialogService::Shown[0].text, kNoHelp);
    EXPECT_EQ(DialogService::Shown[0].dlgType, mtWarning);
    EXPECT_EQ(DialogService::Shown[0].beep, 64u);
    // The first entry is the page from the English half. The multiboot page was never written
    // here, yet its path is opened, so the fallback does not depend on the English page being
    // there.
    EXPECT_EQ(DialogService::Opened.mid(1),
              QStringList({t.program + "docs/english/flash.htm",
                           t.program + "docs/english/multiboot.htm"}));
    ASSERT_TRUE(form.LoadLocale()); // a new load warns again
    form.HelpButt_configClick();
    EXPECT_EQ(DialogService::Shown.size(), 2u);
}

TEST_F(LocaleWindowTest, HelpWithoutABrowserSaysWhereThePageIs) {
    // The path of the page is appended to this text, so the user can open it by hand.
    const QString noBrowser = "No program could be started to show the help page.\r"
                              "Open this file in a web browser:\r";
    t.WriteFile("docs/english/config.htm", "<html></html>");
    ASSERT_TRUE(form.LoadLocale());
    DialogService::OpenFails = true; // as on a machine where nothing can open a page
    form.HelpButt_configClick();
    ASSERT_EQ(DialogService::Shown.size(), 1u);
    EXPECT_EQ(DialogService::Shown[0].text, noBrowser + t.program + "docs/english/config.htm");
    EXPECT_EQ(DialogService::Shown[0].dlgType, mtWarning);
    EXPECT_EQ(DialogService::Shown[0].buttons, mbOK);

    // A language without pages: the English fallback's notice, then where that page is.
    {
        const QSignalBlocker b(form.LinguaComboBox);
        form.LinguaComboBox->setCurrentIndex(1);
    }
    ASSERT_TRUE(form.LoadLocale());
    form.HelpButt_flashClick();
    // One dialog from before plus two from this press: first the fallback notice, then the path of
    // the English page.
    ASSERT_EQ(DialogService::Shown.size(), 3u);
    EXPECT_EQ(DialogService::Shown[1].text, kNoHelp);
    EXPECT_EQ(DialogService::Shown[2].text, noBrowser + t.program + "docs/english/flash.htm");

    // The notice for this load has already been given and opening works again, so the count stays
    // at three.
    DialogService::OpenFails = false; // a browser opens it: nothing more to say
    form.HelpButt_multibootClick();
    EXPECT_EQ(DialogService::Shown.size(), 3u);
    EXPECT_EQ(DialogService::Opened.last(), t.program + "docs/english/multiboot.htm");
}
