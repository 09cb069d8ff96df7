// The flash page: drop handler, classification, the whole flash with its waits and report,
// the recent-files list and the open dialog.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <stdexcept>

#include "app/dialogs.h"
#include "app/tform1.h"
#include "connection/box_command.h"
#include "connection/box_wait.h"
#include "flash/box_run_watch.h"
#include "flash/dragdroppanel.h"
#include "flash/embedded.h"
#include "flash/flash_logic.h"
#include "flash/flash_run.h"
#include "forms/telnetform.h"
#include "net/idftp.h"
#include "net/tncnx.h"

namespace {

constexpr int kIconBusy = 0;
constexpr int kIconDone = 1;
constexpr int kIconFailed = 2;

void SetBold(QLabel* l, bool bold) {
    QFont f = l->font();
    f.setBold(bold);
    l->setFont(f);
}

void Pump(int ms) {
    QCoreApplication::processEvents();
    if (ms > 0)
        QThread::msleep(ms);
}

flash::RecentList RecentOf(const TForm1& f) {
    flash::RecentList r;
    r.paths = f.RecentImages;
    return r;
}

void ShowRecent(TForm1& f, const flash::RecentList& r) {
    f.RecentImages = r.paths;
    f.LB_recent->clear();
    for (int i = 0; i < r.Size(); ++i)
        f.LB_recent->addItem(QString::fromStdString(r.Name(i)));
    f.LB_recent->setEnabled(r.Size() > 0);
}

void FlashImage(TForm1& f, const std::string& path);

} // namespace

std::function<void(TForm1&, const QString&)> flash::MultibootDropHandler;

void flash::Command(TForm1& f, const std::string& line, int ms) {
    f.TelnetString(line, true);
    f.WaitPrompt(ms);
}

void flash::Upload(TForm1& f, const std::string& local, const std::string& remote) {
    // By FTP, not the shell: a box tool may be running in the shell, waiting for this file.
    try {
        f.IdFTP1->Delete(remote);
    } catch (const EIdTimeout&) {
        throw; // the box stopped answering
    } catch (const EIdException&) {
        // nothing stood there
    }
    f.IdFTP1->Put(local, remote);
}

void flash::UploadEmbedded(TForm1& f, const char* resource, const std::string& localName,
                           const std::string& remote) {
    const std::string local = f.PcTempDir + "/" + localName;
    std::error_code ec;
    std::filesystem::remove(local, ec);
    WriteEmbeddedFile(resource, local);
    Upload(f, local, remote);
    std::filesystem::remove(local, ec);
}

void flash::EndRun(TForm1& f) {
    f.FlashParsing = false;
    f.ShowFtpProgress = false;
    f.BackupStage = 0;
    f.RestoreStage = 0;
    f.Timer1->stop();
    f.flashtimer->stop();
    f.LB_flash->setVisible(true);
    for (QLabel* l :
         {f.LBL_step_0, f.LBL_step_2, f.LBL_step_3, f.LBL_step_4, f.LBL_step_5, f.LBL_step_6})
        SetBold(l, false);
}

bool flash::ConnectToFlashableBox(TForm1& f) {
    // Only what this connection reads counts: a model left from an earlier box must not.
    f.ModelPrefix.clear();
    f.IsDM7020 = false;
    return f.TempDirAndConnect(0);
}

void TForm1::SetupFlashPage() {
    auto* drop = new TDragDropPanel(DragDropPanel1, LB_recent);
    connect(drop, &TDragDropPanel::FileDropped, this, &TForm1::DragDropPanel1FileDropped);
    connect(drop, &TDragDropPanel::SourceDropped, this, &TForm1::DragDropPanel1DragDrop);
    LB_recent->setDragEnabled(true);
    LB_recent->setDragDropMode(QAbstractItemView::DragOnly);
    LB_recent->setEnabled(false);
    LB_recent->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(LB_recent, &QListWidget::customContextMenuRequested, this, &TForm1::LB_recentMouseDown);
    connect(Cancella1, &QAction::triggered, this, &TForm1::Cancella1Click);
    connect(Aprilacartelladiorigine1, &QAction::triggered, this,
            &TForm1::Aprilacartelladiorigine1Click);
    connect(SB_FlashOpenImage, &QToolButton::clicked, this, [this] { SB_MBopenImageClick(false); });
    connect(SB_flashBackup, &QPushButton::clicked, this, &TForm1::SB_flashBackupClick);
    connect(SB_Flash, &QToolButton::clicked, this, &TForm1::SB_FlashClick);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    connect(flashtimer, &QTimer::timeout, this, &TForm1::flashtimerTimer);
    StandByCheckBox->setChecked(true);
    LBL_step_0B->setAlignment(Qt::AlignCenter);
    IM_step0->setPixmap(QPixmap());
}

void TForm1::SetPercento(int n) {
    if (n > 100)
        n = 100;
    Lab_percento->setText(QString::fromStdString(flash::PercentLabel(n, VerifyErrorCount)));
    PBar_percento->setValue(std::max(0, n));
    QCoreApplication::processEvents();
}

void TForm1::Timer1Timer() {
    ++FlashSeconds;
}

void TForm1::flashtimerTimer() {
    LB_flash->setVisible(!LB_flash->isVisible());
}

void TForm1::SB_FlashClick() {
    // The terminal window gives the box connection back before the page works with it.
    if (TelnetForm)
        TelnetForm->hide();
    PageControl1->setCurrentIndex(0);
    LBL_step_2B->move(LBL_step_2->x() + LBL_step_2->width() + 4, LBL_step_2B->y());
}

void TForm1::FirmRecenti(const std::string& path, bool add) {
    flash::RecentList r = RecentOf(*this);
    if (add) {
        r.Add(path);
        ShowRecent(*this, r);
        return;
    }
    const int i = r.IndexOfName(flash::BaseName(path));
    if (i >= 0)
        FirmRecentiRemoveAt(i);
}

void TForm1::FirmRecentiRemoveAt(int index) {
    flash::RecentList r = RecentOf(*this);
    if (r.RemoveAt(index))
        ShowRecent(*this, r);
}

void TForm1::LB_recentMouseDown(const QPoint& pos) {
    if (LB_recent->count() == 0 || LB_recent->currentRow() < 0)
        return;
    Popup_Recent->popup(LB_recent->mapToGlobal(pos));
}

void TForm1::Cancella1Click() {
    // The selected entry goes, even when another entry shows the same file name.
    FirmRecentiRemoveAt(LB_recent->currentRow());
}

void TForm1::Aprilacartelladiorigine1Click() {
    const int i = LB_recent->currentRow();
    if (i < 0 || i >= int(RecentImages.size()))
        return;
    DialogService::ShellOpen(QString::fromStdString(flash::FolderOf(RecentImages[size_t(i)])));
}

void TForm1::DragDropPanel1DragDrop() {
    const int i = LB_recent->currentRow();
    if (i >= 0 && i < int(RecentImages.size()))
        DragDropPanel1FileDropped(QString::fromStdString(RecentImages[size_t(i)]));
}

void TForm1::SB_MBopenImageClick(bool multiboot) {
    // Every kind the program reads and writes, flash backups under their offered name included.
    const QString filter = "DM7000 / DM500 / DM5620 Images & backups (*.img *.nfi *.ztz *.flash)"
                           ";;All files (*)";
    const QString file = DialogService::OpenFileName(
        this, GetStr(112), QString::fromStdString(ImageDialogDir), filter);
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return;
    ImageDialogDir = flash::FolderOf(file.toStdString());
    if (ImageDialogDir.size() > 1)
        ImageDialogDir.pop_back(); // without the trailing separator
    if (multiboot) {
        if (flash::MultibootDropHandler)
            flash::MultibootDropHandler(*this, file);
        return;
    }
    DragDropPanel1FileDropped(file);
}

void TForm1::DragDropPanel1FileDropped(const QString& fileName) {
    const std::string path = fileName.toStdString();
    const QString name = QString::fromStdString(flash::BaseName(path));
    SetPercento(0);
    LB_flash->clear();
    LBL_step_0B->clear();
    LBL_step_2B->clear();
    for (QLabel* im : {IM_step2, IM_step3, IM_step4, IM_step5, IM_step6})
        im->setPixmap(QPixmap());
    VerifyErrorCount = 0;
    Refresh_Multiboot();

    try {
        switch (flash::ClassifyFile(path)) {
        case flash::DropKind::FlashImage:
            FlashImage(*this, path);
            break;
        case flash::DropKind::TooLarge:
            MyDlg("\"" + name + "\" " + GetStr(28) + "\r" + GetStr(29), mtError, mbOK, 0, 16);
            break;
        case flash::DropKind::FlashBackup:
            Flash_Restore(fileName);
            break;
        case flash::DropKind::ImageBackup:
            MyDlg("\"" + name + "\"\r" + GetStr(191) + "\r" + GetStr(192), mtError, mbOK, 0, 16);
            break;
        case flash::DropKind::Unknown:
            MyDlg("\"" + name + "\" " + GetStr(27), mtError, mbOK, 0, 16);
            break;
        }
    } catch (const std::exception& e) {
        flash::EndRun(*this);
        TempDirAndConnect(1);
        MyDlg(QString::fromStdString(e.what()), mtError, mbOK, 0, 16);
        return;
    }
    TempDirAndConnect(1);
}

namespace {

void FlashImage(TForm1& f, const std::string& path) {
    const QString name = QString::fromStdString(flash::BaseName(path));
    f.FlashSeconds = 0;
    if (f.MyDlg(f.GetStr(26) + " \"" + name + "\"?", mtConfirmation, mbYesNo, 0, 0) != mrYes)
        return;

    if (!flash::ConnectToFlashableBox(f)) {
        f.setImageBitmap(f.IM_step0, kIconFailed);
        f.LBL_step_0B->setStyleSheet("color: red;");
        f.LBL_step_0B->setText(f.GetStr(30));
        f.LB_flash->clear();
        return;
    }
    if (f.IsDM7020 || !flash::ModelMayBeFlashed(f.ModelPrefix)) {
        f.MyDlg(f.GetStr(294) + " " + QString::fromStdString(f.ModelPrefix), mtError, mbOK, 0, 16);
        return;
    }

    // From here on every way out leaves the flash page and the parser modes idle.
    struct EndGuard {
        TForm1& f;
        ~EndGuard() { flash::EndRun(f); }
    } guard{f};

    f.LB_flash->setText(f.GetStr(35) + " \"" + name + "\"");
    f.flashtimer->start();
    f.Timer1->start();
    f.setImageBitmap(f.IM_step0, kIconBusy);
    SetBold(f.LBL_step_0, true);
    f.FlashParsing = false;

    const bool standBy = f.StandByCheckBox->isChecked();
    if (standBy)
        flash::Command(f, "killall -9 rcS enigma"); // start script and user interface stop
    f.LBL_step_0B->setStyleSheet("color: green;");
    f.LBL_step_0B->setText(f.GetStr(36) + " " + f.IP->text());
    f.setImageBitmap(f.IM_step0, kIconDone);
    SetBold(f.LBL_step_0, false);

    f.FirmRecenti(path, true);
    f.SetPercento(0);

    // The erase-and-write tool and the reboot tool.
    const std::string er = f.PcTempDir + "/dt.1";
    const std::string rb = f.PcTempDir + "/dt.2";
    WriteEmbeddedFile("ER", er);
    WriteEmbeddedFile("RB", rb);
    flash::Upload(f, er, "/tmp/er");
    if (f.DefaultSettingsFolder)
        f.SetPercento(10);
    flash::Upload(f, rb, "/tmp/rb");
    flash::Command(f, "chmod 755 /tmp/rb /tmp/er");
    if (f.DefaultSettingsFolder)
        f.SetPercento(20);
    std::error_code ec;
    std::filesystem::remove(er, ec);
    std::filesystem::remove(rb, ec);

    if (!standBy) {
        // The name is encoded whole: a "&", "#" or "%" in it must not change the call.
        const std::string body = f.GetStr(45).toStdString() + "%20" +
                                 box::PercentEncode(name.toStdString()) + ".%20%20%20%20" +
                                 f.GetStr(46).toStdString();
        flash::Command(
            f,
            f.WebInterfaceCommand("/cgi-bin/xmessage?timeout=360&caption=Zantrovelle&body=" + body),
            2000);
    }

    // Upload.
    SetBold(f.LBL_step_2, true);
    f.SetPercento(0);
    f.setImageBitmap(f.IM_step2, kIconBusy);
    f.TransferSize = int(std::filesystem::file_size(path));
    f.ShowFtpProgress = true;
    flash::Upload(f, path, "/tmp/img");
    SetBold(f.LBL_step_2, false);
    f.ShowFtpProgress = false;
    f.setImageBitmap(f.IM_step2, kIconDone);

    // Preparation.
    SetBold(f.LBL_step_3, true);
    f.setImageBitmap(f.IM_step3, kIconBusy);
    flash::Command(f, "rm -rf /var/.init");
    flash::Command(f, "rm -rf /var/tmp/init");
    SetBold(f.LBL_step_3, false);
    f.setImageBitmap(f.IM_step3, kIconDone);

    // Erase, then write: er's lines set FlashPercent and VerifyErrorCount through the line
    // parser; the watch tells when er has finished, failed or gone.
    f.SetPercento(0);
    f.setImageBitmap(f.IM_step4, kIconBusy);
    f.FlashParsing = true;
    f.FlashPercent = 0;
    BoxRunWatch watch(&f);
    conn::BoxActivity writing(f, flash::kFlashWritingNote, true);
    f.TelnetString("/tmp/er", true);
    SetBold(f.LBL_step_4, true);
    // Follows er until done() holds; er's failure lines and its end without finishing stop the
    // flash with the step's icon marked.
    auto follow = [&](QLabel* icon, const std::function<bool()>& done) {
        try {
            f.WaitBoxWhile([&] {
                f.SetPercento(f.FlashPercent);
                return !done() && watch.FatalLine().empty() && !watch.PromptBack();
            });
        } catch (const conn::EBoxGone&) {
            f.setImageBitmap(icon, kIconFailed);
            throw;
        }
        if (done())
            return; // a failure after the step's end belongs to the next step
        // The wait ended on er's failure line or on its prompt coming back.
        const std::string why = !watch.FatalLine().empty()
                                    ? "the box reported \"" + watch.FatalLine() + "\""
                                    : std::string("the flash tool ended without finishing");
        f.setImageBitmap(icon, kIconFailed);
        throw std::runtime_error("\"" + name.toStdString() + "\": " + why +
                                 ". The flash was not completed: keep the box switched on and "
                                 "flash an image again.");
    };
    follow(f.IM_step4, [&] {
        return f.FlashPercent >= 100 || watch.EraseDone() || watch.WriteFinished() ||
               watch.Rebooting();
    });
    SetBold(f.LBL_step_4, false);
    f.setImageBitmap(f.IM_step4, kIconDone);
    f.FlashPercent = 0;

    // The write ends with er's finish lines or its reboot announcement, not at 99 %.
    SetBold(f.LBL_step_5, true);
    f.setImageBitmap(f.IM_step5, kIconBusy);
    follow(f.IM_step5, [&] { return watch.WriteFinished() || watch.Rebooting(); });
    SetBold(f.LBL_step_5, false);
    f.setImageBitmap(f.IM_step5, kIconDone);
    f.FlashParsing = false;
    f.SetPercento(100);

    // er reboots the box now.
    SetBold(f.LBL_step_6, true);
    f.setImageBitmap(f.IM_step6, kIconBusy);
    for (int i = 0; i < 201; ++i)
        Pump(10);
    try {
        f.IdFTP1->Quit();
    } catch (...) {
    }
    try {
        f.TnCnx1->Close();
    } catch (...) {
    }
    SetBold(f.LBL_step_6, false);
    f.setImageBitmap(f.IM_step6, kIconDone);

    // The blinking ends with the status line shown (stopping the timer and showing it needs no
    // wait for the next blink, which would never come while the page is not on screen).
    f.flashtimer->stop();
    f.Timer1->stop();
    f.LB_flash->setVisible(true);
    const std::string elapsed =
        flash::ElapsedText(f.FlashSeconds, f.GetStr(37).toStdString(), f.GetStr(38).toStdString(),
                           f.GetStr(39).toStdString());
    f.LB_flash->setText(QString::fromStdString(elapsed));
    f.MyDlg(f.GetStr(40) + " \"" + name + "\" " + f.GetStr(41) + "\r" +
                QString::fromStdString(
                    flash::VerifyErrorsPart(f.VerifyErrorCount, f.GetStr(44).toStdString())) +
                "\r" + QString::fromStdString(elapsed),
            mtInformation, mbOK, 0, 0);
}

} // namespace
