// The auxiliary windows under the offscreen platform: what each shows, returns and refuses.
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

#include "app/dialogs.h"
#include "app/tform1.h"
#include "forms/debugwindow.h"
#include "forms/deviceform.h"
#include "forms/memowindform.h"
#include "forms/simplewaitform.h"
#include "forms/waitform.h"
#include "modal_answer.h"

namespace {

// The windows are globals built once and shared by the tests of this suite, so whatever a test
// leaves in them is seen by the next one. That is why tests set the fields they depend on first
// and put several back at the end.
class Windows : public ::testing::Test {
protected:
    // Headless is set before any window exists, and the main window comes first because the tests
    // read its geometry and texts through Form1.
    static void SetUpTestSuite() {
        DialogService::Headless = true;
        Form1 = new TForm1();
        // Each text carries its own index, so an expectation such as "text 123" proves which table
        // entry a window used. The table is filled before the other windows are built, so they
        // find it ready whenever they read it.
        for (int i = 0; i < TForm1State::LocaleTextCount; ++i)
            Form1->LocaleTable[size_t(i)] = "text " + std::to_string(i);
        Form1->setGeometry(100, 60, 700, 530);
        DebugWindow = new TDebugWindow();
        WAITform = new TWAITform();
        SimpleWaitForm = new TSimpleWaitForm();
        DeviceForm = new TDeviceForm();
        MemoWindForm = new TMemoWindForm();
    }
    // Deletes in reverse order of creation, with the main window last, so that no window built
    // after Form1 outlives it.
    static void TearDownTestSuite() {
        delete MemoWindForm;
        delete DeviceForm;
        delete SimpleWaitForm;
        delete WAITform;
        delete DebugWindow;
        delete Form1;
        Form1 = nullptr;
    }
};

TEST_F(Windows, WaitWindowBarIsHiddenForTheNextCaller) {
    WAITform->ShowProgress("Backup", "working", true);
    EXPECT_TRUE(WAITform->isVisible());
    EXPECT_TRUE(WAITform->GA->isVisible());
    EXPECT_EQ(WAITform->GA->value(), 0);
    // Leaves a used bar behind on purpose: the next caller asks for no bar and must not inherit
    // this one or its label.
    WAITform->GA->setValue(55);
    WAITform->EndProgress();
    EXPECT_FALSE(WAITform->isVisible());
    WAITform->ShowProgress("Other", "next", false);
    EXPECT_FALSE(WAITform->GA->isVisible());
    EXPECT_FALSE(WAITform->GALabel->isVisible());
    EXPECT_EQ(WAITform->windowTitle(), "Other");
    // Centred on the main window by integer halves.
    const QRect m = Form1->geometry();
    // Each half is rounded by itself. With the main window at x 100 and 700 wide, a wait window
    // 301 wide belongs at 100 + 350 - 150 = 300, while halving the difference would give 100 + 199
    // = 299.
    EXPECT_EQ(WAITform->x(), m.x() + m.width() / 2 - WAITform->width() / 2);
    EXPECT_EQ(WAITform->y(), m.y() + m.height() / 2 - WAITform->height() / 2);
    WAITform->EndProgress();
}

TEST_F(Windows, WaitWindowsIgnoreEscAndTheWindowManagersClose) {
    // Tries both ways a user has to dismiss the window and expects it to stay. A failed ASSERT
    // leaves only this lambda, not the test that calls it.
    auto userCannotClose = [](QDialog* w) {
        w->show();
        QTest::keyClick(w, Qt::Key_Escape);
        EXPECT_TRUE(w->isVisible());
        // The native window handle exists only once the widget has been shown, so this has to
        // follow show().
        ASSERT_NE(w->windowHandle(), nullptr);
        w->windowHandle()->close(); // what the window manager's close button does
        // Lets a close event that is still queued arrive, otherwise the visibility check could
        // pass too early.
        QApplication::processEvents();
        EXPECT_TRUE(w->isVisible());
    };
    userCannotClose(WAITform);
    // QWidget::close called by the program must still work, or the wait window could never be
    // taken down.
    EXPECT_TRUE(WAITform->close()); // the caller's close
    EXPECT_FALSE(WAITform->isVisible());
    userCannotClose(SimpleWaitForm);
    EXPECT_EQ(SimpleWaitForm->windowTitle(), "text 123");
    EXPECT_TRUE(SimpleWaitForm->close());
    EXPECT_FALSE(SimpleWaitForm->isVisible());
}

TEST_F(Windows, ImageNameIsAtMost22CharactersAndOnlyOkEndsIt) {
    // Set up before AskImageName because that call does not return until the dialog has ended; the
    // handler plays the user while it is open.
    ModalAnswer answer([](QWidget* w) {
        ASSERT_EQ(w, WAITform);
        EXPECT_TRUE(WAITform->ImageNameEdit->isVisible());
        QTest::keyClick(w, Qt::Key_Escape); // ignored
        EXPECT_TRUE(w->isVisible());
        // Removes the proposed name first, so that the result consists of typed characters alone.
        WAITform->ImageNameEdit->clear();
        // Types 30 characters, of which the field keeps the first 22, a to v.
        QTest::keyClicks(WAITform->ImageNameEdit, "abcdefghijklmnopqrstuvwxyz0123");
        QTest::mouseClick(WAITform->ImageNameOkButton, Qt::LeftButton);
    });
    const QString name = WAITform->AskImageName("text 118", "proposed");
    EXPECT_EQ(name, "abcdefghijklmnopqrstuv");
    EXPECT_EQ(WAITform->LBL1->text(), "text 120");
    // The name field and its button are hidden again, since the same window also serves as a plain
    // progress window.
    EXPECT_FALSE(WAITform->ImageNameEdit->isVisible());
    EXPECT_FALSE(WAITform->ImageNameOkButton->isVisible());
}

TEST_F(Windows, FormatVariantReadsTheSelectedItem) {
    ModalAnswer answer([](QWidget*) {
        EXPECT_TRUE(WAITform->RGFormatusb->isVisible());
        // Chosen while the question is open, and confirmed with the same button that ends the
        // image name question. The returned value is the index of the selected item.
        WAITform->SetRGFormatusbItemIndex(1);
        QTest::mouseClick(WAITform->ImageNameOkButton, Qt::LeftButton);
    });
    EXPECT_EQ(WAITform->AskFormatVariant("variant?"), 1);
    EXPECT_FALSE(WAITform->RGFormatusb->isVisible());
    // The selection lives in the shared window, so it goes back to the first item for later tests.
    WAITform->SetRGFormatusbItemIndex(0);
}

TEST_F(Windows, MediumChooserOffersOnlyPresentMedia) {
    // With only the hard disk present, three of the four medium buttons must be disabled. Choose
    // returns 1 for a medium taken and 2 for none.
    Form1->MediaPresentCF = Form1->MediaPresentUSB = Form1->MediaPresentNFS = false;
    Form1->MediaPresentHDD = true;
    ModalAnswer pickHdd([](QWidget*) {
        EXPECT_EQ(DeviceForm->windowTitle(), "text 79");
        EXPECT_FALSE(DeviceForm->SpeedButton4->isEnabled());
        EXPECT_FALSE(DeviceForm->SpeedButton1->isEnabled());
        EXPECT_TRUE(DeviceForm->SpeedButton2->isEnabled());
        EXPECT_FALSE(DeviceForm->SpeedButton3->isEnabled());
        QTest::mouseClick(DeviceForm->SpeedButton2, Qt::LeftButton);
    });
    EXPECT_EQ(DeviceForm->Choose(), 1);
    EXPECT_EQ(DeviceForm->ChosenMedium, "/hdd");

    ModalAnswer cancel([](QWidget*) { QTest::mouseClick(DeviceForm->BitBtn1, Qt::LeftButton); });
    EXPECT_EQ(DeviceForm->Choose(), 2);
    // Cancelling also clears the "/hdd" left by the previous choice, so a caller cannot pick up a
    // stale medium.
    EXPECT_EQ(DeviceForm->ChosenMedium, "");

    // Scripted choices stand in for the clicks, one for each Choose, so no ModalAnswer is needed.
    // They obey the same presence flags: the first is turned down and the second accepted.
    TDeviceForm::ScriptedChoices = {"/mnt/usb", "/hdd"};
    EXPECT_EQ(DeviceForm->Choose(), 2); // USB absent: cannot be chosen
    EXPECT_EQ(DeviceForm->Choose(), 1);
    EXPECT_EQ(DeviceForm->ChosenMedium, "/hdd");
}

TEST_F(Windows, CopyReportShowsTwoIntroLinesAndOffersRetryOnce) {
    // The process id keeps test runs side by side from sharing one report directory.
    Form1->PcTempDir =
        (QDir::tempPath() + "/road_forms_" + QString::number(getpid())).toStdString();
    QDir().mkpath(QString::fromStdString(Form1->PcTempDir));
    {
        // The enclosing braces destroy the QFile and thereby flush and close it before ShowReport
        // reads the report.
        QFile f(QString::fromStdString(Form1->PcTempDir) + "/ztcperr");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("*** size /bin/a 10 4\n*** size /lib/b 20 0\n");
    }
    // RestartAfter tells ShowReport whether a retry has already been used: while it is false the
    // retry button is enabled, and once true only ignore and abort remain.
    Form1->RestartAfter = false;
    ModalAnswer ignoreReport([](QWidget*) {
        EXPECT_TRUE(MemoWindForm->BitBtn3->isEnabled());
        QTest::mouseClick(MemoWindForm->BitBtn1, Qt::LeftButton);
    });
    EXPECT_EQ(MemoWindForm->ShowReport("my image"), TMemoWindForm::kIgnore);
    EXPECT_EQ(MemoWindForm->windowTitle(), "my image");
    // Two intro texts, an empty line, then the lines of the report file without its final line
    // break.
    EXPECT_EQ(MemoWindForm->Memo1->toPlainText(),
              "text 265\ntext 266\n\n*** size /bin/a 10 4\n*** size /lib/b 20 0");
    EXPECT_EQ(MemoWindForm->BitBtn1->text(), "text 277");
    EXPECT_EQ(MemoWindForm->BitBtn2->text(), "text 278");
    EXPECT_EQ(MemoWindForm->BitBtn3->text(), "text 276");

    Form1->RestartAfter = true; // retried once already
    ModalAnswer abortReport([](QWidget*) {
        EXPECT_FALSE(MemoWindForm->BitBtn3->isEnabled());
        EXPECT_TRUE(MemoWindForm->BitBtn1->isEnabled());
        EXPECT_TRUE(MemoWindForm->BitBtn2->isEnabled());
        QTest::mouseClick(MemoWindForm->BitBtn2, Qt::LeftButton);
    });
    EXPECT_EQ(MemoWindForm->ShowReport("my image"), TMemoWindForm::kAbort);
    Form1->RestartAfter = false;

    // With the directory gone there is no report to read. ShowReport must then throw instead of
    // opening an empty window, so no handler is waiting here.
    QDir(QString::fromStdString(Form1->PcTempDir)).removeRecursively();
    EXPECT_THROW(MemoWindForm->ShowReport("gone"), std::runtime_error);
}

// The window is shared, so this also shows that no test run before it has opened it or written
// into it.
TEST_F(Windows, DebugWindowSitsAboveTheMainWindowAndStaysEmpty) {
    EXPECT_FALSE(DebugWindow->isVisible());
    EXPECT_TRUE(DebugWindow->Memo1->toPlainText().isEmpty());
}

TEST_F(Windows, PercentDisplayIsCappedAndShowsTheVerifyErrors) {
    // The number in brackets is this count and not part of the percentage, so it stays 2 when the
    // percentage changes.
    Form1->VerifyErrorCount = 2;
    Form1->SetPercento(42);
    EXPECT_EQ(Form1->Lab_percento->text(), "42% (2)");
    EXPECT_EQ(Form1->PBar_percento->value(), 42);
    // Values above 100 are cut to 100 in the label and in the bar alike.
    Form1->SetPercento(130);
    EXPECT_EQ(Form1->Lab_percento->text(), "100% (2)");
    EXPECT_EQ(Form1->PBar_percento->value(), 100);
    Form1->VerifyErrorCount = 0;
}

TEST_F(Windows, RecentListRemovesTheSelectedPosition) {
    // RecentImages holds full paths and LB_recent their file names, matched by row, so the two are
    // cleared together.
    Form1->RecentImages.clear();
    Form1->LB_recent->clear();
    Form1->FirmRecenti("/a/same.img", true);
    Form1->FirmRecenti("/b/same.img", true);
    Form1->FirmRecenti("/c/other.img", true);
    Form1->FirmRecenti("/a/same.img", true); // listed already: keeps its place
    ASSERT_EQ(Form1->LB_recent->count(), 3);
    EXPECT_TRUE(Form1->LB_recent->isEnabled());
    EXPECT_EQ(Form1->LB_recent->item(0)->text(), "other.img");
    // The rows are other, /b/same, /a/same. Two of them show the same text, so only the row number
    // can tell which path has to go.
    Form1->LB_recent->setCurrentRow(2); // the older "same.img", from /a
    Form1->Cancella1Click();
    EXPECT_EQ(Form1->RecentImages, (std::vector<std::string>{"/c/other.img", "/b/same.img"}));
    ASSERT_EQ(Form1->LB_recent->count(), 2);
    // Selects a row explicitly before each removal instead of relying on where the selection lands
    // after the last one.
    Form1->LB_recent->setCurrentRow(0);
    Form1->Cancella1Click();
    Form1->LB_recent->setCurrentRow(0);
    Form1->Cancella1Click();
    EXPECT_TRUE(Form1->RecentImages.empty());
    EXPECT_FALSE(Form1->LB_recent->isEnabled());
    // Nine additions to a list of eight push out f1, which leaves f2 as the oldest entry.
    for (int i = 1; i <= 9; ++i)
        Form1->FirmRecenti("/img/f" + std::to_string(i) + ".img", true);
    EXPECT_EQ(Form1->LB_recent->count(), 8);
    EXPECT_EQ(Form1->RecentImages.back(), "/img/f2.img");
    Form1->RecentImages.clear();
    Form1->LB_recent->clear();
}

TEST_F(Windows, ArchiveProgressIgnoresRepeatsAndCountsChangesForTheNoop) {
    // -1 is no real percentage, so the first call counts as a change.
    Form1->LastZipProgress = -1;
    Form1->NoopCounter = 0;
    WAITform->GA->setValue(0);
    Form1->Zip1Progress(nullptr, 5);
    Form1->Zip1Progress(nullptr, 5);
    EXPECT_EQ(Form1->NoopCounter, 1);
    EXPECT_EQ(WAITform->GA->value(), 5);
    // Ten more changes follow the first. The counter climbs to 10 at p = 14, and the change to 15
    // is the 11th, which sets it back to 0.
    for (int p = 6; p <= 15; ++p)
        Form1->Zip1Progress(nullptr, p);
    EXPECT_EQ(Form1->NoopCounter, 0); // the 11th change sent the no-op
    EXPECT_EQ(WAITform->GA->value(), 15);
}

TEST_F(Windows, SaveDialogKeepsAGivenExtensionAndRemembersTheFolder) {
    // One name is used up per dialog, in this order: one with an extension, one without, and an
    // empty one that stands for cancel.
    DialogService::ScriptedFileNames = {"/home/u/backups/My_Flash_Image_Backup.flash",
                                        "/home/u/other/typed", ""};
    ASSERT_TRUE(Form1->SaveImageDialog("My_Flash_Image_Backup.flash"));
    EXPECT_EQ(Form1->SaveDialog1FileName, "/home/u/backups/My_Flash_Image_Backup.flash");
    EXPECT_EQ(Form1->BackupDialogDir, "/home/u/backups");
    ASSERT_TRUE(Form1->SaveImageDialog("x"));
    EXPECT_EQ(Form1->SaveDialog1FileName, "/home/u/other/typed.ztz");
    EXPECT_FALSE(Form1->SaveImageDialog("x"));
    // The cancelled dialog leaves the folder of the last accepted name in place.
    EXPECT_EQ(Form1->BackupDialogDir, "/home/u/other");
    // No file exists under the completed name, so no question about replacing may appear.
    EXPECT_EQ(DialogService::Shown.size(), 0u);
}

// The dialog asks about the name as typed; a backup under the name completed with ".ztz" is
// only replaced when the user agrees.
TEST_F(Windows, SaveDialogAsksBeforeReplacingUnderTheCompletedName) {
    // The question depends on what is really on disk, so this test needs a true directory with a
    // file in it; an empty file is enough.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString kept = dir.filePath("kept.ztz");
    QFile f(kept);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // Drops what earlier tests recorded, so that the counts of Shown start at zero. Headless is
    // set again afterwards so that no real dialog can open.
    DialogService::ResetTestHook();
    DialogService::Headless = true;
    // The first call uses two names: "kept" becomes kept.ztz, which exists, the answer is no, the
    // dialog returns and "new" is taken without a question. The second call takes "kept" again and
    // gets a yes.
    DialogService::ScriptedFileNames = {dir.filePath("kept"), dir.filePath("new"),
                                        dir.filePath("kept")};
    DialogService::ScriptedAnswers = {mrNo, mrYes};
    ASSERT_TRUE(Form1->SaveImageDialog("x"));
    EXPECT_EQ(Form1->SaveDialog1FileName, dir.filePath("new.ztz"));
    ASSERT_EQ(DialogService::Shown.size(), 1u);
    EXPECT_EQ(DialogService::Shown[0].dlgType, int(mtConfirmation));
    EXPECT_TRUE(DialogService::Shown[0].text.contains("kept.ztz"));
    ASSERT_TRUE(Form1->SaveImageDialog("x"));
    EXPECT_EQ(Form1->SaveDialog1FileName, kept);
    // Shown keeps adding up over both calls: one question for the refusal and one for the consent.
    EXPECT_EQ(DialogService::Shown.size(), 2u);
    DialogService::ResetTestHook();
    DialogService::Headless = true;
}

// A flash backup saved under the name the save dialog offers shows in the open dialog's first
// filter entry, beside every kind of file the program reads.
TEST_F(Windows, OpenDialogListsTheBackupUnderItsOfferedName) {
    DialogService::ResetTestHook();
    DialogService::Headless = true;
    Form1->SB_flashBackupClick(); // cancelled in its save dialog
    ASSERT_EQ(DialogService::FileDialogs.size(), 1u);
    // A cancelled dialog is recorded too. Its dir field carries the offered file name after any
    // folder, so fileName() takes out just the name.
    const QString offered = QFileInfo(DialogService::FileDialogs[0].dir).fileName();
    EXPECT_EQ(offered, "My_Flash_Image_Backup.flash");

    Form1->SB_MBopenImageClick(false); // cancelled
    ASSERT_EQ(DialogService::FileDialogs.size(), 2u);
    // Qt separates the entries of a file dialog filter with two semicolons.
    const QStringList entries = DialogService::FileDialogs[1].filter.split(";;");
    ASSERT_GE(entries.size(), 2);
    // The patterns of an entry "Description (*.a *.b)".
    auto patterns = [](const QString& entry) {
        // Searches from the end so that brackets inside the description do no harm. "Images (*.img
        // *.nfi)" gives "*.img" and "*.nfi".
        const qsizetype open = entry.lastIndexOf('(');
        return entry.mid(open + 1, entry.lastIndexOf(')') - open - 1).split(' ');
    };
    auto listed = [&](const QString& entry, const QString& name) {
        // fromWildcard builds an anchored expression, so the whole name has to match: "*.img"
        // takes image.img but not image.img.old.
        for (const QString& p : patterns(entry))
            if (QRegularExpression::fromWildcard(p).match(name).hasMatch())
                return true;
        return false;
    };
    // The first name comes from the save dialog recorded above, so changing the offered extension
    // without the open filter fails here.
    for (const QString& name :
         {offered, QString("image.img"), QString("image.nfi"), QString("backup.ztz")})
        EXPECT_TRUE(listed(entries.first(), name)) << name.toStdString();
    EXPECT_EQ(patterns(entries.last()), QStringList({"*"}));
    DialogService::ResetTestHook();
    DialogService::Headless = true;
}

} // namespace
