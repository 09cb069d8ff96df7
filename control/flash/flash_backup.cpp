// Flash backup (bk) into a backup container, and its restore (re), moving one partition
// image at a time through the box's /tmp with the hand-over file /tmp/goc.
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QThread>
#include <filesystem>
#include <stdexcept>

#include "app/dialogs.h"
#include "app/tform1.h"
#include "connection/box_command.h"
#include "connection/box_wait.h"
#include "flash/box_run_watch.h"
#include "flash/embedded.h"
#include "flash/flash_logic.h"
#include "flash/flash_run.h"
#include "forms/waitform.h"
#include "net/idftp.h"
#include "net/tncnx.h"
#include "unzip.h"
#include "zip.h"

namespace {

class StageFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Waits while the stage field keeps its value; a tool that ends without a recognised line counts
// as a failure line, and so does a failure line ("***", stage -1).
void WaitWhileStage(TForm1& f, const int& stage, int value, const BoxRunWatch& watch,
                    const char* failure) {
    f.WaitBoxWhile([&] { return stage == value && !watch.PromptBack(); });
    if (stage == value || stage == -1)
        throw StageFailure(failure);
}

// Every way out of a backup or restore: parser modes and progress idle, wait window closed.
void EndBoxToolRun(TForm1& f) {
    flash::EndRun(f);
    if (WAITform)
        WAITform->EndProgress();
}

// Left-overs of an earlier, failed run: a tool still waiting for /tmp/goc, and partition
// files that would let it (or a new re) go on too early.
void RemoveLeftovers(TForm1& f) {
    flash::Command(f, "killall -9 bk re");
    flash::Command(f, "rm -rf /tmp/jimg");
    flash::Command(f, "rm -rf /tmp/cimg");
    flash::Command(f, "rm -rf /tmp/goc");
}

// One partition file moved by FTP with its progress on the wait window's bar, counted against
// the partition's fixed size.
template <typename Move> void MovePartitionFile(TForm1& f, int64_t size, Move move) {
    f.TransferSize = int(size);
    f.ShowFtpProgress = true;
    WAITform->LBL1->setText(f.GetStr(207));
    QCoreApplication::processEvents();
    move();
    f.ShowFtpProgress = false;
}

} // namespace

bool TForm1::SaveImageDialog(const QString& defaultName) {
    const QString filter = "DM7000 / DM500 / DM5620 backups (*.ztz)";
    QString start = QString::fromStdString(BackupDialogDir);
    if (!start.isEmpty() && !start.endsWith('/'))
        start += '/';
    QString chosen;
    for (;;) {
        chosen = DialogService::SaveFileName(this, GetStr(205), start + defaultName, filter);
        if (chosen.isEmpty())
            return false;
        // The default extension applies only to a name typed without one. The dialog asked
        // about the name as typed, so a file under the completed name is asked about here.
        if (!QFileInfo(chosen).suffix().isEmpty())
            break;
        chosen += ".ztz";
        if (!QFileInfo::exists(chosen) ||
            MyDlg("\"" + chosen + "\" already exists.\rDo you want to replace it?", mtConfirmation,
                  mbYesNo, 0, 0) == mrYes)
            break;
    }
    SaveDialog1FileName = chosen;
    BackupDialogDir = flash::FolderOf(SaveDialog1FileName.toStdString());
    if (!BackupDialogDir.empty() && BackupDialogDir.back() == '/' && BackupDialogDir.size() > 1)
        BackupDialogDir.pop_back();
    return true;
}

void TForm1::Zip1Progress(TZipComponent*, int progress) {
    if (progress == LastZipProgress)
        return;
    LastZipProgress = progress;
    if (++NoopCounter > 10) {
        // Keeps the idle FTP control connection open during long archive work.
        try {
            if (IdFTP1->Connected())
                IdFTP1->Noop();
        } catch (...) {
        }
        NoopCounter = 0;
    }
    WAITform->GA->setValue(progress);
    QCoreApplication::processEvents();
}

bool TForm1::ReadBackup(TUnZip& unzip, std::vector<std::string>& problems) {
    unzip.OnProgress = [this](TZipComponent* s, int16_t p) { Zip1Progress(s, p); };
    unzip.OnError = [&problems](TZipComponent*, const std::string& m) { problems.push_back(m); };
    LastZipProgress = -1;
    WAITform->GA->setValue(0);
    WAITform->GA->show();
    try {
        return unzip.Extract();
    } catch (const std::exception& e) {
        problems.push_back(e.what());
        return false;
    }
}

void TForm1::SB_flashBackupClick() {
    auto command = [this](const std::string& line) { flash::Command(*this, line); };
    try {
        if (!SaveImageDialog("My_Flash_Image_Backup.flash")) {
            EndBoxToolRun(*this);
            return;
        }
        const std::string target = SaveDialog1FileName.toStdString();
        WAITform->ShowProgress(GetStr(176), GetStr(54), false);
        if (!flash::ConnectToFlashableBox(*this)) {
            TempDirAndConnect(1);
            EndBoxToolRun(*this);
            return;
        }
        if (IsDM7020) {
            MyDlg(GetStr(293) + " " + QString::fromStdString(ModelPrefix), mtWarning, mbOK, 0, 16);
            TempDirAndConnect(1);
            EndBoxToolRun(*this);
            return;
        }
        RemoveLeftovers(*this);
        command("rm -rf /tmp/bk");

        const std::string bk = PcTempDir + "/bk";
        const std::string jimg = PcTempDir + "/jimg";
        const std::string cimg = PcTempDir + "/cimg";
        WriteEmbeddedFile("BK", bk);
        flash::Upload(*this, bk, "/tmp/bk");
        command("chmod 755 /tmp/bk");

        WAITform->GA->setValue(0);
        WAITform->GA->show();
        WAITform->LBL1->setText(GetStr(206));
        BackupStage = 1;
        BoxRunWatch watch(this);
        conn::BoxActivity reading(*this, flash::kBackupReadingNote);
        TelnetString("/tmp/bk", true);
        WaitWhileStage(*this, BackupStage, 1, watch, "error while backup");

        MovePartitionFile(*this, flash::kJffsSize, [&] { IdFTP1->Get("/tmp/jimg", jimg); });

        // Only one partition image in the box's /tmp at a time: jimg goes before goc lets bk
        // write cimg.
        IdFTP1->Delete("/tmp/jimg");
        flash::Upload(*this, bk, "/tmp/goc");
        std::filesystem::remove(bk);

        WAITform->LBL1->setText(GetStr(208));
        WaitWhileStage(*this, BackupStage, 2, watch, "error while backup");
        // bk's last line comes before it ends: its prompt must not answer the next command.
        WaitBoxWhile([&watch] { return !watch.PromptBack(); });

        MovePartitionFile(*this, flash::kMaxImageSize, [&] { IdFTP1->Get("/tmp/cimg", cimg); });
        BackupStage = 0;

        command("rm -rf /tmp/cimg");
        command("rm -rf /tmp/goc");
        command("rm -rf /tmp/bk");

        TZip zip;
        zip.HeaderMagic = flash::kFlashBackupMagic;
        zip.HeaderLabel = std::string(32, '\0');
        zip.HeaderValue = 0;
        zip.Overwrite = true; // the save dialog has asked already
        zip.OnProgress = [this](TZipComponent* s, int16_t p) { Zip1Progress(s, p); };
        LastZipProgress = -1;
        WAITform->LBL1->setText(GetStr(187));
        QCoreApplication::processEvents();
        zip.Compress(target, {jimg, cimg});

        EndBoxToolRun(*this);
        TempDirAndConnect(1);
        MyDlg(GetStr(188), mtInformation, mbOK, 0, 0);
    } catch (const EArchiveError& e) {
        EndBoxToolRun(*this);
        TempDirAndConnect(1);
        if (!e.Reported)
            MyDlg(QString::fromStdString(e.what()), mtError, mbOK, 0, 16);
    } catch (const std::exception& e) {
        EndBoxToolRun(*this);
        TempDirAndConnect(1);
        MyDlg(QString::fromStdString(e.what()), mtError, mbOK, 0, 16);
    }
}

void TForm1::Flash_Restore(const QString& fileName) {
    const std::string file = fileName.toStdString();
    const QString name = QString::fromStdString(flash::BaseName(file));
    if (MyDlg(GetStr(193) + " \"" + name + "\"?", mtConfirmation, mbYesNo, 0, 64) != mrYes)
        return;
    auto command = [this](const std::string& line, int ms = 0) { flash::Command(*this, line, ms); };
    try {
        WAITform->ShowProgress(GetStr(201), GetStr(54), false);

        // The backup is read and checked before anything reaches the box.
        QTemporaryDir members;
        if (!members.isValid())
            throw std::runtime_error("Cannot create a temporary folder on this computer.");
        const std::string dir = members.path().toStdString();
        WAITform->LBL1->setText(GetStr(202));
        VerifyErrorCount = 0;
        std::vector<std::string> problems;
        TUnZip unzip;
        unzip.ArcName = file;
        unzip.ExtrPath = dir;
        // Only the two partitions, each stopped the moment it outgrows its partition: a
        // hostile backup cannot fill the disk, whatever its headers claim.
        unzip.Files = {"cimg", "jimg"};
        unzip.SizeLimit = [](const std::string& member) -> uint64_t {
            if (member == "jimg")
                return uint64_t(flash::kJffsSize);
            if (member == "cimg")
                return uint64_t(flash::kMaxImageSize);
            return 0; // another spelling that the masks let through: nothing of it
        };
        if (!ReadBackup(unzip, problems) && problems.empty())
            problems.push_back("The backup file cannot be read.");
        if (problems.empty()) {
            const auto check = flash::CheckFlashBackupMembers(dir);
            if (!check.ok)
                problems.push_back(check.problem);
        }
        if (!problems.empty()) {
            EndBoxToolRun(*this);
            MyDlg("\"" + name + "\": this backup cannot be restored; the box was not touched.\r" +
                      QString::fromStdString(problems.front()),
                  mtError, mbOK, 0, 16);
            return;
        }

        if (!flash::ConnectToFlashableBox(*this)) {
            TempDirAndConnect(1);
            EndBoxToolRun(*this);
            return;
        }
        if (IsDM7020 || !flash::ModelMayBeFlashed(ModelPrefix)) {
            MyDlg(GetStr(294) + " " + QString::fromStdString(ModelPrefix), mtError, mbOK, 0, 16);
            TempDirAndConnect(1);
            EndBoxToolRun(*this);
            return;
        }

        WAITform->LBL1->setText(GetStr(43));
        if (StandByCheckBox->isChecked())
            command(WebInterfaceCommand("/cgi-bin/admin?command=standby"), 2000);
        WAITform->LBL1->setText(GetStr(202));

        RemoveLeftovers(*this);

        const std::string re = PcTempDir + "/re";
        const std::string rb = PcTempDir + "/dt.2";
        const std::string jimg = dir + "/jimg";
        const std::string cimg = dir + "/cimg";
        WriteEmbeddedFile("RE", re);
        flash::Upload(*this, re, "/tmp/re");
        WriteEmbeddedFile("RB", rb);
        flash::Upload(*this, rb, "/tmp/rb");
        command("chmod 755 /tmp/rb /tmp/re");

        RestoreStage = 1;
        MovePartitionFile(*this, flash::kJffsSize,
                          [&] { flash::Upload(*this, jimg, "/tmp/jimg"); });
        std::filesystem::remove(jimg);

        WAITform->GA->setValue(0);
        WAITform->LBL1->setText(GetStr(209));
        BoxRunWatch watch(this);
        conn::BoxActivity writingSettings(*this, flash::kRestoreSettingsNote, true);
        TelnetString("/tmp/re", true);
        WaitWhileStage(*this, RestoreStage, 1, watch, "error while restore");
        WAITform->LBL1->setText(GetStr(210));
        WAITform->GA->setValue(0);
        WaitWhileStage(*this, RestoreStage, 2, watch, "error while restore");

        IdFTP1->Delete("/tmp/jimg");
        MovePartitionFile(*this, flash::kMaxImageSize,
                          [&] { flash::Upload(*this, cimg, "/tmp/cimg"); });
        std::filesystem::remove(cimg);

        WAITform->LBL1->setText(GetStr(211));
        WAITform->GA->setValue(0);
        conn::BoxActivity writingImage(*this, flash::kRestoreImageNote, true);
        flash::Upload(*this, re, "/tmp/goc");
        WaitWhileStage(*this, RestoreStage, 3, watch, "error while restore");
        WAITform->LBL1->setText(GetStr(212));
        WAITform->GA->setValue(0);
        WaitWhileStage(*this, RestoreStage, 4, watch, "error while restore");

        // re reboots the box now.
        for (int i = 0; i < 201; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        try {
            TempDirAndConnect(1);
        } catch (...) {
        }
        RestoreStage = 0;
        EndBoxToolRun(*this);
        MyDlg(GetStr(204) + "\r" +
                  QString::fromStdString(
                      flash::VerifyErrorsPart(VerifyErrorCount, GetStr(44).toStdString())) +
                  "\r" + GetStr(213) + "\r" + GetStr(214),
              mtInformation, mbOK, 0, 0);
    } catch (const std::exception& e) {
        EndBoxToolRun(*this);
        TempDirAndConnect(1);
        MyDlg(QString::fromStdString(e.what()), mtError, mbOK, 0, 16);
    }
}
