// The installation of a DM7020 NFI image file: its work folder, the unpack script nfiun with
// its tools, the patches of the unpacked image, its name file and smart copy, the default.
#include <QCheckBox>
#include <QLabel>
#include <QTimer>

#include <stdexcept>

#include "app/qt_text.h"
#include "app/tform1.h"
#include "connection/box_command.h"
#include "connection/box_wait.h"
#include "flash/embedded.h"
#include "flash/flash_logic.h"
#include "flash/flash_run.h"
#include "multiboot/box_steps.h"
#include "multiboot/image_backup_rules.h"
#include "multiboot/image_name.h"
#include "multiboot/install_rules.h"
#include "multiboot/install_steps.h"
#include "multiboot/smart_copy.h"
#include "net/idftp.h"

using box::ShellQuote;

namespace {

// Carries one installation from the first checks to the finished image. Run fills mp_ (target
// medium), wd_ (work folder), name_ and img_ (image folder) in that order, and each later step
// relies on the ones already set.
class NfiInstall {
public:
    NfiInstall(TForm1& f, const std::string& path, uint64_t size)
        : f_(f), path_(path), file_(flash::BaseName(path)), size_(size) {}
    void Run();

private:
    bool ModelRefused();
    bool ModuleMissing();
    void ChooseWorkFolder();
    bool SpaceRefused();
    void UploadTools();
    bool NewLayout();
    void Patch(bool newLayout);

    TForm1& f_;
    std::string path_, file_;
    uint64_t size_;
    // This floor stays in force when the file cannot be opened; otherwise Run replaces it with a
    // need worked out from the file.
    int64_t needKb_ = mb::kNfiNeedKb;
    std::string mp_, wd_, name_, img_;
};

void NfiInstall::Run() {
    if (ModelRefused() || ModuleMissing())
        return;
    f_.ScegliIlDevice(mp_);
    if (mp_.empty())
        return;
    // Must come before ChooseWorkFolder and SpaceRefused, which both compare against needKb_. A
    // file without a valid NFI chain has zero partition lengths, so only its own size and the
    // floor count.
    if (const std::optional<mb::ImageFileFacts> facts = mb::ExamineImageFile(path_))
        needKb_ = mb::NfiWorkNeedKb(size_, facts->nfi);
    ChooseWorkFolder();
    if (SpaceRefused())
        return;
    f_.DialogNomeImmagine(mb::ProposedName(file_), name_);
    img_ = mb::image_folder(mp_, name_);

    f_.HelpLabel->setText(f_.GetStr(35) + " \"" + Q(file_) + "\"");
    f_.FlashParsing = false;
    mb::StartStep(f_, mb::kConnecting);
    // The model is checked again once the connection stands, and the folder test comes last
    // because it needs the box's shell. A refusal here leaves before the tools or the image are
    // uploaded.
    if (!f_.TempDirAndConnect(0) || ModelRefused() || !mb::ImageFolderFree(f_, img_))
        return;
    mb::EndStep(f_, mb::kConnecting);
    mb::StartStep(f_, mb::kTransferring);
    mb::PlaceTransferLabel(f_);
    UploadTools();
    flash::Command(f_, "mkdir " + ShellQuote(mp_ + "/ztsel"));
    // The remote name has to stay "img", because NfiunLine passes that bare word to the script.
    mb::UploadImageFile(f_, path_, size_, wd_ + "/img");
    mb::EndStep(f_, mb::kTransferring);
    mb::PlaceTransferLabel(f_);
    mb::StartStep(f_, mb::kUnpacking);

    f_.InstallFolder = img_;
    // The callback has no question for the user, so it moves the display to the last step and
    // returns None.
    mb::FollowUnpack(f_, mb::NfiunLine(wd_, img_), img_, 2000, [this] {
        mb::EnterFinishing(f_);
        return mb::ReportChoice::None;
    });
    // FollowUnpack sets 255 when the prompt returns without an end marker, so this test catches
    // silent script failures as well as reported ones. The timer is stopped here because
    // FinishInstall, which stops it after a good run, is not reached.
    if (f_.InstallPhase >= 250) {
        f_.TaroccoTimer1->stop();
        mb::FailStep(f_, mb::kUnpacking);
        f_.MyDlg(f_.GetStr(122), mtError, mbOK, 0, 16);
        return;
    }
    // The layout can only be told from the unpacked files, so NewLayout has to run after the
    // unpack and before the patches that depend on it.
    Patch(NewLayout());
    mb::FinishInstall(f_, name_);
}

bool NfiInstall::ModelRefused() {
    if (f_.IsDM7020)
        return false;
    f_.MyDlg(f_.GetStr(295) + " " + Q(f_.ModelPrefix), mtError, mbAbort, 0, 16);
    return true;
}

bool NfiInstall::ModuleMissing() {
    if (HasEmbeddedFile("BLKMTD"))
        return false;
    f_.MyDlg("This build of Zantrovelle does not carry blkmtd.ko, the DM7020's module that "
             "mounts the partitions of an NFI image, so NFI images cannot be installed.",
             mtError, mbOK, 0, 16);
    return true;
}

// The hard disk takes the work when it has room for the image and its two partition images;
// otherwise the target medium does.
void NfiInstall::ChooseWorkFolder() {
    // With a need of 60000 KB, 60000 KB free on /hdd selects the hard disk, while 59999 KB selects
    // the target medium.
    wd_ = mb::FreeKbOf(f_, "/hdd") >= needKb_ ? "/hdd" : mp_;
}

// NFS is not measured; when the hard disk works, the target medium is not measured either.
bool NfiInstall::SpaceRefused() {
    if (wd_ == "/mnt/nfs" || mb::FreeKbOf(f_, wd_) >= needKb_)
        return false;
    f_.MyDlg(f_.GetStr(116) + "\r" + f_.GetStr(117), mtError, mbOK, 0, 16);
    return true;
}

void NfiInstall::UploadTools() {
    const struct {
        const char* resource;
        const char* name;
        bool executable;
    } tools[] = {{"NFIUN", "nfiun", true},
                 {"NFISPLIT", "nfisplit", true},
                 {"LOSETUP", "losetup", true},
                 {"BLKMTD", "blkmtd.ko", false}};
    for (const auto& t : tools) {
        const std::string remote = wd_ + "/" + t.name;
        flash::UploadEmbedded(f_, t.resource, t.name, remote);
        // The kernel module is loaded rather than executed, so it needs no execute permission.
        if (t.executable)
            flash::Command(f_, "chmod 755 " + ShellQuote(remote));
    }
}

bool NfiInstall::NewLayout() {
    bool newLayout = false;
    // The answer stays false unless the size query completes with more than 4, so an image without
    // this file is patched as the old layout.
    conn::Probe([&] { newLayout = f_.IdFTP1->Size(img_ + "/usr/bin/enigma.sh") > 4; });
    return newLayout;
}

// The link check must come first, because the steps after it write into the image's folders. Old
// layouts get the rcS patch and new ones HDD_Patch_OE, and the smart copy receives the same flag
// so that it treats the image alike.
void NfiInstall::Patch(bool newLayout) {
    mb::RefuseFoldersLinkedOut(f_, img_);
    f_.SmartCopyReachable();
    mb::ShowTicks(f_);
    f_.FSTAB_Patch(img_);
    if (!newLayout) {
        // A link the image carries under the copy's name is removed, never written through.
        const std::string original = ShellQuote(img_ + "/etc/init.d/rcS.original");
        // The copy is taken before RCS_Patch runs, so it keeps rcS as it was unpacked. The &&
        // holds cp back when the removal fails.
        flash::Command(f_, "rm -f " + original + " && cp " + ShellQuote(img_ + "/etc/init.d/rcS") +
                               " " + original);
        f_.RCS_Patch(img_, mp_);
    }
    mb::WriteImageName(f_, img_, name_);
    mb::ShowTicks(f_);
    if (newLayout)
        f_.HDD_Patch_OE(img_);
    f_.SmartCopyBlock(mb::SmartCopyJob{img_, mp_, mb::SmartCopyCaller::NfiInstall, newLayout});
}

} // namespace

void TForm1::Install_NFI_image(const QString& fileName, uint64_t fileSize) {
    NfiInstall(*this, fileName.toUtf8().toStdString(), fileSize).Run();
}
