// The image backup: one image folder packed by tar on the box, fetched and written into a
// backup file on this computer; and the size display of an image.
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <stdexcept>

#include "app/qt_text.h"
#include "app/tform1.h"
#include "connection/box_command.h"
#include "connection/box_wait.h"
#include "flash/flash_run.h"
#include "forms/waitform.h"
#include "multiboot/box_steps.h"
#include "multiboot/image_backup_rules.h"
#include "multiboot/image_name.h"
#include "multiboot/image_tar.h"
#include "net/idftp.h"
#include "zip.h"

namespace fs = std::filesystem;
using box::ShellQuote;

namespace {

// The item of LB_img the page's buttons act on; -1 when none is selected.
int SelectedImage(const TForm1& f) {
    const QList<QListWidgetItem*> picked = f.LB_img->selectedItems();
    return picked.isEmpty() ? -1 : f.LB_img->row(picked.front());
}

std::string NameOf(const TForm1& f, int index) {
    return S(f.LB_img->item(index)->text());
}

// One backup, step by step.
struct Backup {
    int index = -1;
    std::string name;
    std::string folder; // {mp}/ztsel/{name}
    int sizeKb = 0;
    std::string tmp; // medium of the temporary tar file
    std::string tar; // the tar file; empty until the box may hold it
    bool oe = false;
    std::string target; // the backup file on this computer
    int64_t tarSize = 0;
};

// Room on the box for the temporary tar file. False ends the backup (a dialog said why).
bool RoomForTar(TForm1& f, Backup& b) {
    b.sizeKb = f.GetImageSize(b.index);
    mb::CloseSimpleWait();
    b.tmp = mb::LargestFreeMedium(f);
    if (b.tmp.empty())
        return false;
    if (mb::FreeKbOf(f, b.tmp) < b.sizeKb) {
        f.MyDlg(f.GetStr(177) + "\r" + f.GetStr(178) + " " + QString::number(b.sizeKb) + " Kb",
                mtError, mbOK, 0, 16);
        return false;
    }
    return true;
}

// The kind of image, and the backup file the user chooses for it.
bool ChooseBackupFile(TForm1& f, Backup& b) {
    conn::Probe([&] {
        f.FetchBoxFile(b.folder + "/usr/bin/enigma.sh", "test");
        b.oe = true;
    });
    if (!f.SaveImageDialog(Q(mb::BackupFileName(b.name, b.oe))))
        return false;
    b.target = f.SaveDialog1FileName.toStdString();
    return true;
}

// Lines of the folder's listing, for the tar progress. A count that cannot be had leaves the
// bar at 0; the tar runs all the same.
int CountListing(TForm1& f, const std::string& folder) {
    int lines = 0;
    conn::Probe([&] {
        flash::Command(f, "ls -1R " + ShellQuote(folder) +
                              " > /tmp/totls; let TOT=0; while read line; do let TOT=$TOT+1; done "
                              "< /tmp/totls; echo $TOT > /tmp/totfi");
        const std::vector<std::string> count = f.FetchBoxFile("/tmp/totfi", "totfi");
        lines = count.empty() ? 0 : TForm1::Clean_StrToInt(count.front());
    });
    flash::Command(f, "rm -f /tmp/tot*");
    return lines;
}

// The tar of the folder made on the box, the bar following its lines.
void PackOnBox(TForm1& f, Backup& b) {
    WAITform->ShowProgress(f.GetStr(176), QString(), false);
    WAITform->GA->setValue(0);
    WAITform->GA->show();
    // tar is told the checked folder itself: it never packs the folder the shell is in.
    const std::string folder = ShellQuote(b.folder);
    if (!mb::ShellSucceeds(f, "[ -d " + folder + " ] && [ ! -L " + folder + " ]"))
        throw std::runtime_error("The image folder " + b.folder + " is not on the box.");
    f.TarLineTotal = mb::TarLinesExpected(CountListing(f, b.folder));
    b.tar = b.tmp + "/img";
    flash::Command(f, "rm -rf " + ShellQuote(b.tar));
    mb::RunTarOnBox(
        f, "tar -cvf " + ShellQuote(b.tar) + " -C " + folder + " .",
        "The box was packing the image " + b.name + " into " + b.tar + ".",
        [&] { WAITform->GA->setValue(mb::TarPercent(f.TarLineCount, f.TarLineTotal)); },
        "The box could not pack the image " + b.name + " into " + b.tar +
            " (is the medium full?). No backup file was written.");
    WAITform->GA->setValue(100);
}

// The tar file fetched into the scratch folder, its progress on the bar. Returns its path.
std::string FetchTar(TForm1& f, Backup& b) {
    b.tarSize = f.IdFTP1->Size(b.tar);
    if (b.tarSize < 0)
        throw std::runtime_error("The box's tar file " + b.tar + " cannot be found.");
    f.TransferSize = int(std::min<int64_t>(b.tarSize, INT_MAX));
    WAITform->LBL1->setText(f.GetStr(186));
    f.TarStage = 2;
    WAITform->GA->setValue(0);
    f.ShowFtpProgress = true;
    const std::string local = f.PcTempDir + "/" + mb::kImageBackupMember;
    std::error_code ec;
    fs::remove(local, ec);
    f.IdFTP1->Get(b.tar, local);
    f.ShowFtpProgress = false;
    if (int64_t(fs::file_size(local)) != b.tarSize)
        throw std::runtime_error("The tar file did not arrive whole from the box.");
    return local;
}

void WriteBackupFile(TForm1& f, const Backup& b, const std::string& member) {
    TZip zip;
    zip.HeaderMagic = b.oe ? mb::kOeBackupMagic : mb::kStandardBackupMagic;
    zip.HeaderLabel = b.name;
    zip.HeaderValue = uint32_t(b.tarSize);
    zip.Overwrite = true; // the save dialog has asked already
    zip.OnProgress = [&f](TZipComponent* s, int16_t p) { f.Zip1Progress(s, p); };
    f.LastZipProgress = -1;
    WAITform->LBL1->setText(f.GetStr(187));
    QCoreApplication::processEvents();
    zip.Compress(b.target, {member});
}

} // namespace

int TForm1::GetImageSize(int index) {
    // Only quoted: an image listed with a name that breaks the rule can still be measured.
    const std::string folder = GetDevice(index) + "/ztsel/" + NameOf(*this, index);
    flash::Command(*this, "set -- $(du -xs " + ShellQuote(folder) + "); echo $1 > /tmp/rc");
    int kb = 0;
    if (IdFTP1->Size("/tmp/rc") > 2) {
        conn::Probe([&] {
            const std::vector<std::string> lines = FetchBoxFile("/tmp/rc", "rc");
            kb = lines.empty() ? 0 : Clean_StrToInt(lines.front());
        });
    }
    flash::Command(*this, "rm -f /tmp/rc");
    return kb;
}

void TForm1::SB_imageSizeClick() {
    const int index = SelectedImage(*this);
    if (index < 0)
        return;
    const QString name = LB_img->item(index)->text();
    mb::ShowSimpleWait(*this, 179);
    int size = 0;
    QString failure;
    try {
        if (TempDirAndConnect(0))
            size = GetImageSize(index);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    TempDirAndConnect(1);
    mb::CloseSimpleWait();
    if (!failure.isEmpty()) {
        MyDlg(failure, mtError, mbOK, 0, 16);
        return;
    }
    MyDlg(name + "\r" + QString::number(size) + " Kb", mtInformation, mbOK, 0, 0);
}

int TForm1::DialogInizioBackup(int index, int sizeKb) {
    const QString name = LB_img->item(index)->text();
    const QString folder = Q(GetDevice(index)) + "/ztsel/" + name;
    return MyDlg(GetStr(183) + " \"" + name + "\"\r\r" + GetStr(184) + " \"" + folder + "\"\r\r" +
                     GetStr(185) + ": " + QString::number(sizeKb) + " Kb",
                 mtInformation, mbOKCancel, 0, 0);
}

void TForm1::SBbackupClick() {
    Backup b;
    b.index = SelectedImage(*this);
    if (b.index < 0)
        return;
    b.name = NameOf(*this, b.index);
    if (!mb::IsValidImageName(b.name)) {
        MyDlg(Q(mb::ListedNameRefusal(b.name, "backed up")), mtError, mbOK, 0, 16);
        return;
    }
    b.folder = mb::image_folder(GetDevice(b.index), b.name);
    mb::ShowSimpleWait(*this, 182);
    try {
        if (!TempDirAndConnect(0) || !RoomForTar(*this, b) ||
            DialogInizioBackup(b.index, b.sizeKb) != mrOk || !ChooseBackupFile(*this, b)) {
            mb::EndImageRun(*this);
            TempDirAndConnect(1);
            return;
        }
        PackOnBox(*this, b);
        WriteBackupFile(*this, b, FetchTar(*this, b));
        mb::EndImageRun(*this);
        flash::Command(*this, "rm -rf " + ShellQuote(b.tar));
        TempDirAndConnect(1);
        MyDlg(GetStr(188), mtInformation, mbOK, 0, 0);
    } catch (const std::exception& e) {
        mb::RemoveBoxTar(*this, b.tar, e);
        mb::EndImageRun(*this);
        TempDirAndConnect(1);
        const auto* archive = dynamic_cast<const EArchiveError*>(&e);
        if (!archive || !archive->Reported)
            MyDlg(QString::fromUtf8(e.what()), mtError, mbOK, 0, 16);
    }
}
