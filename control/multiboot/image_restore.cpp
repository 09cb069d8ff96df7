// The image restore: an image backup file read and checked on this computer, its tar archive
// sent to the box and unpacked into a new image folder, which then gets its start files, its
// patches and the running image's settings.
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "app/qt_text.h"
#include "app/tform1.h"
#include "connection/box_command.h"
#include "connection/box_wait.h"
#include "flash/embedded.h"
#include "flash/flash_run.h"
#include "forms/deviceform.h"
#include "forms/waitform.h"
#include "multiboot/box_steps.h"
#include "multiboot/image_backup_rules.h"
#include "multiboot/image_name.h"
#include "multiboot/image_tar.h"
#include "multiboot/install_steps.h"
#include "multiboot/smart_copy.h"
#include "net/idftp.h"
#include "unzip.h"

namespace fs = std::filesystem;
using box::ShellQuote;

namespace {

// A backup that cannot be restored; nothing of it has reached the box.
class BackupRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One restore, step by step.
struct Restore {
    std::string file;
    mb::ImageBackupHeader header;
    int kb = 0; // the header's tar size in KiB
    std::string name;
    std::string medium;
    std::string folder; // {mp}/ztsel/{name}
    std::string tmp;    // medium of the temporary tar file
    std::string tar;    // the tar file on the box; empty while the box holds none
    std::string member; // the tar archive unpacked on this computer
    int64_t memberSize = 0;
};

QString Refusal(const Restore& r, const std::exception& e) {
    return "\"" + QFileInfo(Q(r.file)).fileName() +
           "\": this backup cannot be restored; the box was not touched.\r" +
           QString::fromUtf8(e.what());
}

// The header, read before anything else. False ends the restore (a dialog said why).
bool ReadHeader(TForm1& f, Restore& r) {
    std::ifstream in(r.file, std::ios::binary);
    if (!in) {
        f.MyDlg(f.GetStr(267), mtError, mbAbort, 0, 16);
        return false;
    }
    std::string bytes(mb::kBackupHeaderSize, '\0');
    in.read(bytes.data(), std::streamsize(bytes.size()));
    bytes.resize(size_t(in.gcount()));
    const std::optional<mb::ImageBackupHeader> header = mb::ParseImageBackupHeader(bytes);
    if (!header)
        throw BackupRefused("The file is too short for an image backup.");
    // The label names the folder on the box's shell lines and in its boot menu.
    if (!mb::IsValidImageName(header->label))
        throw BackupRefused("Its image name \"" + header->label +
                            "\" holds characters that an image name cannot hold.");
    r.header = *header;
    r.kb = int(header->value / 1024);
    return true;
}

bool Confirmed(TForm1& f, const Restore& r) {
    const QString type = r.header.oe ? "openembedded image" : "standard image";
    return f.MyDlg(f.GetStr(193) + " \"" + Q(r.header.label) + "\"?\rType: " + type + "\r\r" +
                       f.GetStr(194) + " " + QString::number(r.kb) + " Kb",
                   mtConfirmation, mbYesNo, 0, 64) == mrYes;
}

// An OE image runs only on a DM7020.
bool ModelFits(TForm1& f, const Restore& r) {
    if (!r.header.oe || f.IsDM7020)
        return true;
    f.MyDlg(f.GetStr(295) + " " + Q(f.ModelPrefix), mtError, mbAbort, 0, 16);
    return false;
}

// The new name and the medium. False ends the restore.
bool ChooseTarget(TForm1& f, Restore& r) {
    // The free space is the last survey's.
    mb::ShowSimpleWait(f, 123);
    mb::CloseSimpleWait();
    f.DialogNomeImmagine(r.header.label, r.name);
    f.ScegliIlDevice(r.medium);
    if (r.medium.empty())
        return false;
    r.folder = mb::image_folder(r.medium, r.name);
    return true;
}

// Room for the image and for the temporary tar file, and the user's go. False ends the restore.
bool RoomOnBox(TForm1& f, Restore& r) {
    const QString kb = QString::number(r.kb) + " Kb";
    if (mb::FreeKbOf(f, r.medium) < r.kb) {
        f.MyDlg(f.GetStr(195) + Q(mb::MediumWord(r.medium)) + "\r" + f.GetStr(196) + " " + kb +
                    " " + f.GetStr(197),
                mtError, mbOK, 0, 16);
        return false;
    }
    r.tmp = mb::LargestFreeMedium(f);
    if (mb::FreeKbOf(f, r.tmp) < r.kb) {
        f.MyDlg(f.GetStr(200), mtError, mbOK, 0, 16);
        return false;
    }
    return f.MyDlg(f.GetStr(198) + " \"" + Q(r.name) + "\"\r\r" + f.GetStr(199) + ": " + kb,
                   mtInformation, mbOKCancel, 0, 0) == mrOk;
}

// The tar archive unpacked on this computer and checked, before anything reaches the box: a
// damaged backup, one larger than the medium holds, or one whose members would leave the image
// folder is refused.
void UnpackBackup(TForm1& f, Restore& r) {
    WAITform->ShowProgress(f.GetStr(201), f.GetStr(202), false);
    r.member = f.PcTempDir + "/" + mb::kImageBackupMember;
    std::error_code ec;
    fs::remove(r.member, ec);
    const uint64_t room = uint64_t(std::max<int64_t>(0, mb::FreeKbOf(f, r.medium))) * 1024;
    std::vector<std::string> problems;
    TUnZip unzip;
    unzip.ArcName = r.file;
    unzip.ExtrPath = f.PcTempDir;
    unzip.Files = {mb::kImageBackupMember};
    unzip.SizeLimit = [room](const std::string&) { return room; };
    if (!f.ReadBackup(unzip, problems) || !fs::is_regular_file(r.member, ec))
        throw BackupRefused(problems.empty() ? "The backup file is damaged: it holds no whole "
                                               "image archive."
                                             : problems.front());
    r.memberSize = int64_t(fs::file_size(r.member));
    std::ifstream tar(r.member, std::ios::binary);
    if (const std::string problem = mb::TarArchiveProblem(tar); !problem.empty())
        throw BackupRefused(problem);
}

void SendTar(TForm1& f, Restore& r) {
    r.tar = r.tmp + "/img.tar";
    WAITform->LBL1->setText(f.GetStr(186));
    WAITform->GA->setValue(0);
    f.TarStage = 2;
    // The progress counts against what is sent, whatever the header says.
    f.TransferSize = int(std::min<int64_t>(r.memberSize, INT_MAX));
    f.ShowFtpProgress = true;
    try {
        flash::Upload(f, r.member, r.tar);
    } catch (const EIdTimeout&) {
        throw;
    } catch (const EIdException& e) {
        throw std::runtime_error("The image archive could not be sent to " + r.tmp +
                                 " (is the medium full?): " + e.what());
    }
    f.ShowFtpProgress = false;
    WAITform->GA->hide();
    f.TarStage = 0;
}

// The new folder made, and tar told to unpack there and nowhere else. A folder of that name
// that is there already (one the image list does not show) is refused: links of its own, which
// the archive check never saw, would lead tar and the later writes out of the image.
void UnpackOnBox(TForm1& f, Restore& r) {
    const std::string folder = ShellQuote(r.folder);
    const std::string ztsel = ShellQuote(r.folder.substr(0, r.folder.rfind('/')));
    if (!mb::ShellSucceeds(f, "mkdir -p " + ztsel + " && mkdir " + folder))
        throw std::runtime_error("The image folder " + r.folder +
                                 " cannot be made on the box (is there one of that name "
                                 "already?); nothing was unpacked.");
    mb::RunTarOnBox(
        f, "tar -xvf " + ShellQuote(r.tar) + " -C " + folder,
        "The box was unpacking the image " + r.name + " into " + r.folder + ".", [] {},
        "The box could not unpack the whole image into " + r.folder + " (is the medium full?).");
    WAITform->LBL1->setText(f.GetStr(203));
    flash::Command(f, "rm -rf " + ShellQuote(r.tar));
    r.tar.clear();
}

// imagename written anew, and the start script of a standard image on the DM7000 family.
void StartFiles(TForm1& f, const Restore& r) {
    const std::string& img = r.folder;
    for (const char* file : {"/Image.info", "/imagename", "/go"})
        flash::Command(f, "rm -f " + ShellQuote(img + file));
    if (!r.header.oe && !f.IsDM7020) {
        flash::UploadEmbedded(f, "GO", "go", img + "/go");
        flash::Command(f, "chmod 755 " + ShellQuote(img + "/go"));
    } else {
        flash::Command(f, "rm -f " + ShellQuote(img + "/go"));
    }
    flash::Command(f, "echo " + ShellQuote(r.name) + " > " + ShellQuote(img + "/imagename"));
}

// The mount script of an OE image, the smart copy, and the DM7020's own reboot tool.
void PatchImage(TForm1& f, const Restore& r) {
    const std::string& img = r.folder;
    if (r.header.oe)
        f.HDD_Patch_OE(img);
    f.SmartCopyReachable();
    f.SmartCopyBlock(mb::SmartCopyJob{img, r.medium, mb::SmartCopyCaller::Restore, r.header.oe});
    if (!f.IsDM7020)
        return;
    flash::Command(f, "rm -f " + ShellQuote(img + "/sbin/reboot"));
    flash::Command(f, "rm -f " + ShellQuote(img + "/sbin/halt"));
    flash::UploadEmbedded(f, "RB7020", "reboot", img + "/sbin/reboot");
    flash::Command(f, "chmod 755 " + ShellQuote(img + "/sbin/reboot"));
    flash::Command(f, "ln -s reboot " + ShellQuote(img + "/sbin/halt"));
}

} // namespace

void TForm1::Multiboot_Restore(const QString& fileName) {
    Restore r;
    r.file = fileName.toStdString();
    try {
        if (!ReadHeader(*this, r) || !Confirmed(*this, r))
            return;
    } catch (const BackupRefused& e) {
        MyDlg(Refusal(r, e), mtError, mbOK, 0, 16);
        return;
    }
    try {
        if (!TempDirAndConnect(0) || !ModelFits(*this, r) || !ChooseTarget(*this, r) ||
            !RoomOnBox(*this, r)) {
            mb::EndImageRun(*this);
            TempDirAndConnect(1);
            return;
        }
        UnpackBackup(*this, r);
        SendTar(*this, r);
        UnpackOnBox(*this, r);
        StartFiles(*this, r);
        PatchImage(*this, r);
        CHECK_DEVICES();
        mb::MakeDefaultIfAsked(*this, r.name);
        mb::EndImageRun(*this);
        TempDirAndConnect(1);
        MyDlg(GetStr(204), mtInformation, mbOK, 0, 0);
    } catch (const BackupRefused& e) {
        mb::EndImageRun(*this);
        TempDirAndConnect(1);
        MyDlg(Refusal(r, e), mtError, mbOK, 0, 16);
    } catch (const std::exception& e) {
        mb::RemoveBoxTar(*this, r.tar, e);
        mb::EndImageRun(*this);
        const QString why = QString::fromUtf8(e.what());
        if (r.folder.empty()) {
            MyDlg(why, mtError, mbOK, 0, 16);
        } else {
            MyDlg(GetStr(238) + "\r\"" + Q(r.name) + "\" \r" + GetStr(239) + "\r\r" + why, mtError,
                  mbOK, 0, 16);
            // Only with both connections working: a survey that cannot read the box would
            // take its boot menu for missing.
            if (!mb::BoxLeft(e) && IdFTP1->Connected())
                conn::Probe([this] { CHECK_DEVICES(); });
        }
        TempDirAndConnect(1);
    }
}
