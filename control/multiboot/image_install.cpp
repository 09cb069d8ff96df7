// The multiboot page's drop panel: what a dropped file is, and the installation of a cramfs
// image file into a new image folder (the unpack script with its tools, its markers, the
// copy report, the image's patches and smart copy, the default).
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "app/qt_text.h"
#include "app/tform1.h"
#include "connection/box_command.h"
#include "connection/box_wait.h"
#include "flash/dragdroppanel.h"
#include "flash/embedded.h"
#include "flash/flash_logic.h"
#include "flash/flash_run.h"
#include "forms/deviceform.h"
#include "forms/memowindform.h"
#include "forms/waitform.h"
#include "multiboot/box_steps.h"
#include "multiboot/image_backup_rules.h"
#include "multiboot/image_name.h"
#include "multiboot/install_rules.h"
#include "multiboot/install_steps.h"
#include "multiboot/smart_copy.h"
#include "net/idftp.h"

using box::ShellQuote;
using mb::ImageFileKind;
using mb::ReportChoice;

namespace {

bool AnyMediumPresent(const TForm1& f) {
    return f.MediaPresentCF || f.MediaPresentUSB || f.MediaPresentHDD || f.MediaPresentNFS;
}

// The note added to a failure once the new image folder may exist only in part.
std::string PartlyMadeNote(const std::string& imageFolder) {
    return "The new image folder " + imageFolder +
           " on the box may be left half made: delete that image before you install it again.";
}

// One installation of a cramfs image file.
class CramfsInstall {
public:
    CramfsInstall(TForm1& f, const std::string& path, const mb::ImageFileFacts& facts)
        : f_(f), path_(path), file_(flash::BaseName(path)), facts_(facts),
          squashfs_(facts.kind == ImageFileKind::CramfsSquashfs) {}

    // False for the ends that need no closing half of the connection.
    bool Run();

private:
    bool Confirmed();
    bool SpaceRefused();
    void UploadTools();
    ReportChoice CopyReport();
    void Retry();
    void Complete();

    TForm1& f_;
    std::string path_, file_;
    mb::ImageFileFacts facts_;
    bool squashfs_;
    // Empty until Run fills them, img_ last because it is built from the other two. The empty
    // start of mp_ counts: a device dialog left without a choice does not touch it, and Run reads
    // that as no choice.
    std::string mp_, name_, img_;
};

// Settles type, medium, space and name before it connects, then uploads, follows the unpack script
// and finishes. Only a missing medium choice and a space refusal return false. Failures that throw
// are left to DragDropPanel2FileDropped.
bool CramfsInstall::Run() {
    if (!Confirmed())
        return true;
    if (squashfs_ && f_.IsDM7020 && !HasEmbeddedFile("SQUASHFSKO")) {
        f_.MyDlg("This build of Zantrovelle does not carry squashfs.ko, the DM7020's squashfs "
                 "module, so this image cannot be installed on a DM7020.",
                 mtError, mbOK, 0, 16);
        return true;
    }
    f_.ScegliIlDevice(mp_);
    if (mp_.empty())
        return false;
    if (SpaceRefused())
        return false;
    f_.DialogNomeImmagine(mb::ProposedName(file_), name_);
    img_ = mb::image_folder(mp_, name_);

    f_.HelpLabel->setText(f_.GetStr(35) + " \"" + Q(file_) + "\"");
    f_.FlashParsing = false;
    mb::StartStep(f_, mb::kConnecting);
    if (!f_.TempDirAndConnect(0))
        return true;
    if (!mb::ImageFolderFree(f_, img_))
        return true;

    // Each pass is one whole attempt over the same connection: a retry uploads everything again,
    // but keeps medium and name and does not repeat the check that the folder is free.
    for (;;) {
        mb::EndStep(f_, mb::kConnecting);
        mb::StartStep(f_, mb::kTransferring);
        mb::PlaceTransferLabel(f_);
        UploadTools();
        flash::Command(f_, "mkdir " + ShellQuote(mp_ + "/ztsel"));
        mb::UploadImageFile(f_, path_, facts_.size, mp_ + "/img");
        mb::EndStep(f_, mb::kTransferring);
        mb::PlaceTransferLabel(f_);
        mb::StartStep(f_, mb::kUnpacking);

        // A report left by an earlier run must not be taken for this one's.
        flash::Command(f_, "rm -f /tmp/ztcp.err");
        // Set just before the script starts, so a failure in the first uploads adds no note about
        // a half-made image. In a second pass the value is still there, and such a failure does
        // add it.
        f_.InstallFolder = img_;
        // The callback only passes the answer on. Abort and Retry skip the finishing step, and
        // their work waits until FollowUnpack has returned, when the script no longer writes into
        // img_.
        const ReportChoice choice = mb::FollowUnpack(f_, mb::UnLine(mp_, name_), img_, 880, [this] {
            const ReportChoice c = CopyReport();
            if (c != ReportChoice::Abort && c != ReportChoice::Retry)
                mb::EnterFinishing(f_);
            return c;
        });
        // The script has ended: what the report asked for is done now.
        if (choice == ReportChoice::Abort) {
            // The name is cleared after the removal, so an exception from the command would still
            // bring the note about the half-made folder.
            flash::Command(f_, "rm -rf " + ShellQuote(img_));
            f_.InstallFolder.clear();
            f_.InstallPhase = 254;
        } else if (choice == ReportChoice::Retry) {
            f_.InstallPhase = 253;
        }
        flash::Command(f_, "rm -rf /tmp/ztcp.err");
        f_.TaroccoTimer1->stop();

        // 253 and 254 are the Retry and Abort set just above; 255 is not assigned in this
        // function. With Ignore or no report the phase stays as FollowUnpack left it, and any
        // value but these three completes the installation.
        switch (f_.InstallPhase) {
        case 253:
            Retry();
            continue;
        case 254:
            mb::FailStep(f_, mb::kUnpacking);
            f_.MyDlg(f_.GetStr(263) + "\r" + f_.GetStr(264), mtError, mbOK, 0, 16);
            return true;
        case 255:
            mb::FailStep(f_, mb::kUnpacking);
            f_.MyDlg(f_.GetStr(122), mtError, mbOK, 0, 16);
            return true;
        default:
            Complete();
            return true;
        }
    }
}

bool CramfsInstall::Confirmed() {
    return f_.MyDlg(f_.GetStr(26) + " \"" + Q(file_) + "\"?\r" + Q(mb::CramfsTypeText(facts_)),
                    mtConfirmation, mbYesNo, 0, 0) == mrYes;
}

// Only the USB stick and the hard disk are measured.
bool CramfsInstall::SpaceRefused() {
    // FreeKbOf gives -1 for a figure it cannot read, which is below the need, so such a medium is
    // refused like a full one. Exactly kCramfsNeedKb free is enough.
    if ((mp_ != "/mnt/usb" && mp_ != "/hdd") || mb::FreeKbOf(f_, mp_) >= mb::kCramfsNeedKb)
        return false;
    f_.MyDlg(f_.GetStr(116) + "\r" + f_.GetStr(117), mtError, mbOK, 0, 16);
    return true;
}

// Writes the embedded tools to the PC scratch folder, uploads them and deletes the scratch copies.
// Squashfs images take UN and plain cramfs ones UN2, but either lands as un on the medium, so
// later steps need one name only.
void CramfsInstall::UploadTools() {
    const std::string un = f_.PcTempDir + "/un";
    const std::string unc = f_.PcTempDir + "/unc";
    const std::string losetup = f_.PcTempDir + "/losetup";
    WriteEmbeddedFile(squashfs_ ? "UN" : "UN2", un);
    if (squashfs_) {
        WriteEmbeddedFile("LOSETUP", losetup);
        if (f_.IsDM7020) {
            flash::UploadEmbedded(f_, "SQUASHFSKO", "squashfs.ko", "/tmp/squashfs.ko");
            flash::Command(f_, "insmod /tmp/squashfs.ko");
        }
    }
    WriteEmbeddedFile("UNC", unc);
    // With an error code, remove does not throw: a scratch file that cannot be deleted must not
    // stop the installation.
    std::error_code ec;
    if (squashfs_) {
        flash::Upload(f_, losetup, mp_ + "/losetup");
        std::filesystem::remove(losetup, ec);
    }
    flash::Upload(f_, un, mp_ + "/un");
    flash::Upload(f_, unc, mp_ + "/unc");
    std::filesystem::remove(un, ec);
    std::filesystem::remove(unc, ec);
    flash::Command(f_, "chmod 755 " + ShellQuote(mp_ + "/un") + " " + ShellQuote(mp_ + "/unc") +
                           " " + ShellQuote(mp_ + "/losetup"));
    flash::UploadEmbedded(f_, "ZTCP", "ztcp", "/tmp/ztcp");
    flash::Command(f_, "chmod 755 /tmp/ztcp");
}

// The verifying copy's report of suspect files, when it has any. Failures to fetch it leave
// the installation going on as without a report.
ReportChoice CramfsInstall::CopyReport() {
    // Stays None when the probe fails or returns early, and Run then goes on as it does for
    // Ignore.
    ReportChoice choice = ReportChoice::None;
    conn::Probe([&] {
        const std::string local = f_.PcTempDir + "/ztcperr";
        std::error_code ec;
        std::filesystem::remove(local, ec);
        // A report of 4 bytes or fewer counts as none, while one of 5 opens the dialog.
        if (f_.IdFTP1->Size("/tmp/ztcp.err") <= 4)
            return;
        f_.IdFTP1->Get("/tmp/ztcp.err", local);
        switch (MemoWindForm->ShowReport(Q(name_))) {
        case TMemoWindForm::kAbort:
            choice = ReportChoice::Abort;
            break;
        case TMemoWindForm::kRetry:
            choice = ReportChoice::Retry;
            break;
        default:
            choice = ReportChoice::Ignore;
            break;
        }
    });
    return choice;
}

// Clears the box for another attempt. The processes are killed before the unmount, since one still
// using /tmp/sqsh would keep it busy, and the unmount precedes the removal, which would otherwise
// run into the mounted tree. Killing enigma takes the user interface down, so RestartAfter asks
// for a restart once the whole run is over.
void CramfsInstall::Retry() {
    flash::Command(f_, "killall un unc ztcp rcS enigma");
    flash::Command(f_, "umount /tmp/sqsh");
    flash::Command(f_, "rm -rf /tmp/sqsh");
    mb::Pause(200);
    mb::ClearSteps(f_);
    f_.RestartAfter = true;
}

void CramfsInstall::Complete() {
    // Has to precede the first write below img_: an absolute link in the image would lead the
    // box's shell out to the running system.
    mb::RefuseFoldersLinkedOut(f_, img_);
    f_.SmartCopyReachable();
    mb::ShowTicks(f_);
    if (!f_.IsDM7020) {
        flash::UploadEmbedded(f_, "GO", "go", img_ + "/go");
        flash::Command(f_, "chmod 755 " + ShellQuote(img_ + "/go"));
    }
    mb::WriteImageName(f_, img_, name_);
    f_.RCS_Patch(img_, mp_);
    mb::ShowTicks(f_);
    f_.SmartCopyBlock(mb::SmartCopyJob{img_, mp_, mb::SmartCopyCaller::CramfsInstall, false});
    if (f_.IsDM7020) {
        flash::Command(f_, "rmmod squashfs");
        flash::Command(f_, "rm -f /tmp/squashfs.ko");
        const std::string sbin = img_ + "/sbin";
        // Removed rather than overwritten: if reboot is a link, an upload could write through it
        // into its target, and ln -s fails when halt already exists.
        flash::Command(f_, "rm -f " + ShellQuote(sbin + "/reboot"));
        flash::Command(f_, "rm -f " + ShellQuote(sbin + "/halt"));
        flash::Command(f_, "mkdir -p " + ShellQuote(sbin));
        flash::UploadEmbedded(f_, "RB7020", "reboot", sbin + "/reboot");
        flash::Command(f_, "chmod 755 " + ShellQuote(sbin + "/reboot"));
        // The relative target finds reboot beside the link both now, under img_, and when that
        // folder is the running image's root.
        flash::Command(f_, "ln -s reboot " + ShellQuote(sbin + "/halt"));
    }
    flash::Command(f_, "rm -f /tmp/ztcp"); // the script for cramfs-only images leaves it
    mb::FinishInstall(f_, name_);
}

} // namespace

void TForm1::SetupImageInstall() {
    auto* drop = new TDragDropPanel(DragDropPanel2, nullptr);
    // Queued: the installation runs after the drop itself has been answered.
    connect(drop, &TDragDropPanel::FileDropped, this, &TForm1::DragDropPanel2FileDropped,
            Qt::QueuedConnection);
    connect(SB_MBopenImage, &QToolButton::clicked, this, [this] { SB_MBopenImageClick(true); });
    flash::MultibootDropHandler = [](TForm1& f, const QString& file) {
        f.DragDropPanel2FileDropped(file);
    };
    connect(TaroccoTimer1, &QTimer::timeout, this, &TForm1::TaroccoTimer1Timer);
    TaroccoTimer1->stop();
    MB_chkbox5->setChecked(false);
    mb::ClearSteps(*this);
}

void TForm1::TaroccoTimer1Timer() {
    ++ProgressTicks;
}

// Leaves mountPoint unchanged when the dialog is missing or ends with a result other than 1. A
// caller that tests for an empty answer must therefore pass an empty string.
void TForm1::ScegliIlDevice(std::string& mountPoint) {
    if (!AnyMediumPresent(*this)) {
        MyDlg(GetStr(80), mtError, mbOK, 0, 16);
        mountPoint.clear();
        return;
    }
    if (DeviceForm && DeviceForm->Choose() == 1)
        mountPoint = DeviceForm->ChosenMedium;
}

// Asks until a name is accepted. The taken names come from the whole list, whatever medium each
// image is on, so a name used on the hard disk is refused for the USB stick too.
void TForm1::DialogNomeImmagine(const std::string& proposal, std::string& name) {
    name.clear();
    std::vector<std::string> taken;
    for (int i = 0; i < LB_img->count(); ++i)
        taken.push_back(S(LB_img->item(i)->text()));
    QString entry = Q(CheckString(proposal));
    for (;;) {
        const QString typed = WAITform->AskImageName(GetStr(118), entry);
        name = CheckString(S(typed));
        switch (mb::CheckNewImageName(name, taken)) {
        case mb::NameProblem::None:
            return;
        case mb::NameProblem::Taken:
            MyDlg(GetStr(121), mtWarning, mbOK, 0, 0);
            break;
        case mb::NameProblem::BreaksRule:
            MyDlg(Q(mb::NameRuleNotice(name)), mtWarning, mbOK, 0, 0);
            break;
        }
        entry = typed;
    }
}

// Examines the file, hands it to the routine for its kind and runs one common ending, where
// failures are shown after the connection is closed. The resets at the top matter because values
// left by an earlier run would cause a needless restart or a false note about a half-made image.
void TForm1::DragDropPanel2FileDropped(const QString& fileName) {
    mb::ClearSteps(*this);
    RestartAfter = false;
    InstallFolder.clear();
    if (!AnyMediumPresent(*this)) {
        MyDlg(GetStr(77) + "\r" + GetStr(80), mtError, mbOK, 0, 16);
        return;
    }
    const std::string path = S(fileName);
    const std::optional<mb::ImageFileFacts> facts = mb::ExamineImageFile(path);
    if (!facts) {
        MyDlg(GetStr(267), mtError, mbAbort, 0, 16);
        return;
    }
    const QString file = Q(flash::BaseName(path));

    // Only a cramfs installation can turn this off; the other kinds and a thrown failure leave it
    // true.
    bool closing = true;
    bool boxGone = false;
    QString failure;
    try {
        switch (facts->kind) {
        case ImageFileKind::Cramfs:
        case ImageFileKind::CramfsSquashfs:
            closing = CramfsInstall(*this, path, *facts).Run();
            break;
        case ImageFileKind::ImageBackup:
            Multiboot_Restore(fileName);
            break;
        case ImageFileKind::FlashBackup:
            MyDlg("\"" + file + "\"\r" + GetStr(189) + "\r" + GetStr(190), mtConfirmation,
                  mbOKCancel, 0, 16);
            break;
        case ImageFileKind::Nfi:
            if (MyDlg(GetStr(26) + " \"" + file + "\"?" +
                          Q(mb::NfiDetailsText(facts->nfi, S(QLocale().decimalPoint()))),
                      mtConfirmation, mbYesNo, 0, 0) == mrYes)
                Install_NFI_image(fileName, facts->size);
            break;
        case ImageFileKind::Unknown:
            MyDlg("\"" + file + "\" " + GetStr(27), mtError, mbOK, 0, 16);
            break;
        }
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
        if (!InstallFolder.empty())
            failure += "\r\r" + Q(PartlyMadeNote(InstallFolder));
        // Either exception rules out the restart below, even after a retry has stopped the user
        // interface.
        boxGone = dynamic_cast<const conn::EBoxGone*>(&e) ||
                  dynamic_cast<const conn::EOperationStopped*>(&e);
        closing = true;
        mb::FailRunningStep(*this);
    }
    // Every way out leaves the page idle.
    TaroccoTimer1->stop();
    ShowFtpProgress = false;
    InstallStep = 0;
    InstallFolder.clear();
    if (closing) {
        TempDirAndConnect(1);
        HelpLabel->clear();
    }
    if (!failure.isEmpty())
        MyDlg(failure, mtError, mbOK, 0, 16);
    // A retry stopped the box's user interface: it is started again by a restart.
    if (RestartAfter && !boxGone)
        RIAVVIA();
    RestartAfter = false;
}
