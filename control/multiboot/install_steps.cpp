#include "multiboot/install_steps.h"

#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QTimer>

#include <algorithm>
#include <filesystem>

#include "app/qt_text.h"
#include "app/tform1.h"
#include "connection/box_command.h"
#include "connection/box_wait.h"
#include "flash/box_run_watch.h"
#include "flash/embedded.h"
#include "flash/flash_run.h"
#include "multiboot/box_steps.h"
#include "multiboot/install_rules.h"

using box::ShellQuote;

namespace mb {

namespace {

constexpr int kIconBusy = 0;
constexpr int kIconDone = 1;
constexpr int kIconFailed = 2;

QLabel* LabelOf(TForm1& f, int stage) {
    QLabel* const labels[] = {f.MB_step0, f.MB_step1, f.MB_step2, f.MB_step3};
    return labels[stage];
}

QLabel* IconOf(TForm1& f, int stage) {
    QLabel* const icons[] = {f.MB_img0, f.MB_img1, f.MB_img2, f.MB_img3};
    return icons[stage];
}

void SetBold(QLabel* l, bool bold) {
    QFont font = l->font();
    font.setBold(bold);
    l->setFont(font);
}

} // namespace

bool ImageFolderFree(TForm1& f, const std::string& imageFolder) {
    const std::string q = ShellQuote(imageFolder);
    if (!ShellSucceeds(f, "[ -e " + q + " ] || [ -L " + q + " ]"))
        return true;
    f.MyDlg(f.GetStr(121) + "\r(" + Q(imageFolder) + ")", mtWarning, mbOK, 0, 0);
    return false;
}

void ClearSteps(TForm1& f) {
    for (int stage = kConnecting; stage <= kFinishing; ++stage) {
        IconOf(f, stage)->setPixmap(QPixmap());
        SetBold(LabelOf(f, stage), false);
    }
    f.LBL_MB_transf->clear();
}

void StartStep(TForm1& f, int stage) {
    f.setImageBitmap(IconOf(f, stage), kIconBusy);
    SetBold(LabelOf(f, stage), true);
}

void EndStep(TForm1& f, int stage) {
    f.setImageBitmap(IconOf(f, stage), kIconDone);
    SetBold(LabelOf(f, stage), false);
}

void FailStep(TForm1& f, int stage) {
    f.setImageBitmap(IconOf(f, stage), kIconFailed);
    SetBold(LabelOf(f, stage), false);
}

void FailRunningStep(TForm1& f) {
    for (int stage = kConnecting; stage <= kFinishing; ++stage)
        if (LabelOf(f, stage)->font().bold())
            FailStep(f, stage);
}

void PlaceTransferLabel(TForm1& f) {
    QLabel* step = f.MB_step1;
    const int textWidth = step->fontMetrics().horizontalAdvance(step->text());
    f.LBL_MB_transf->move(step->x() + std::min(textWidth, step->width()) + 4, step->y());
}

void ShowTicks(TForm1& f) {
    f.MB_SetPercento(std::min(100, f.ProgressTicks));
}

void UploadImageFile(TForm1& f, const std::string& path, uint64_t size, const std::string& remote) {
    f.MB_SetPercento(0);
    f.TransferSize = int(std::min<uint64_t>(size, uint64_t(INT32_MAX)));
    f.ShowFtpProgress = true;
    struct ProgressOff {
        TForm1& f;
        ~ProgressOff() { f.ShowFtpProgress = false; }
    } off{f};
    flash::Upload(f, path, remote);
}

ReportChoice FollowUnpack(TForm1& f, const std::string& runLine, const std::string& imageFolder,
                          int tickMs, const std::function<ReportChoice()>& secondPhase) {
    // The copy and the extraction print nothing for as long as they take.
    conn::BoxActivity unpacking(f, "The box was unpacking the image into " + imageFolder + ".",
                                false, 10);
    f.InstallPhase = 0;
    f.InstallStep = 1;
    f.TelnetString(runLine, true);
    BoxRunWatch watch(&f); // from here on a prompt means the script has ended
    f.ProgressTicks = 0;
    f.TaroccoTimer1->setInterval(tickMs);
    f.TaroccoTimer1->start();

    // The parser takes the markers only in their order, so an end without an error means the
    // second phase was reached, also when both arrived in one piece of output.
    const auto reached = [&f] {
        return f.InstallStep == 3 || (f.InstallStep == 0 && f.InstallPhase < 250);
    };
    const auto ended = [&f, &watch] { return f.InstallStep == 0 || watch.PromptBack(); };
    ReportChoice choice = ReportChoice::None;
    bool secondPhaseDone = false;
    for (;;) {
        f.WaitBoxWhile([&] {
            ShowTicks(f);
            return !ended() && (secondPhaseDone || !reached());
        });
        if (secondPhaseDone || !reached())
            break;
        secondPhaseDone = true;
        choice = secondPhase();
    }
    if (f.InstallStep != 0) {
        // The shell is back but the script printed no end: it failed without saying so.
        f.InstallStep = 0;
        f.InstallPhase = 255;
    }
    // The end marker comes before the script ends: its prompt must not answer the next line.
    f.WaitBoxWhile([&watch] { return !watch.PromptBack(); });
    return choice;
}

void EnterFinishing(TForm1& f) {
    if (f.InstallPhase < 250)
        f.InstallPhase = 3;
    EndStep(f, kUnpacking);
    StartStep(f, kFinishing);
}

void WriteImageName(TForm1& f, const std::string& imageFolder, const std::string& name) {
    const std::string file = ShellQuote(imageFolder + "/imagename");
    flash::Command(f, "rm -f " + file + " && echo " + ShellQuote(name) + " > " + file);
}

void MakeDefaultIfAsked(TForm1& f, const std::string& name) {
    if (!f.MB_chkbox5 || !f.MB_chkbox5->isChecked())
        return;
    int position = -1;
    for (int i = 0; i < f.LB_img->count() && position < 0; ++i)
        if (S(f.LB_img->item(i)->text()) == name)
            position = i;
    f.DefaultIndex = position + 1; // not listed: the flash image
    f.Save_ZtSelCfg();
    f.LB_img->viewport()->update();
    f.LB_inflash->viewport()->update();
}

void FinishInstall(TForm1& f, const std::string& name) {
    f.TaroccoTimer1->stop();
    f.MB_SetPercento(100);
    EndStep(f, kFinishing);
    f.CHECK_DEVICES();
    MakeDefaultIfAsked(f, name);
    f.InstallFolder.clear();
    f.MyDlg(f.GetStr(73), mtInformation, mbOK, 0, 0);
}

void RefuseFoldersLinkedOut(TForm1& f, const std::string& imageFolder) {
    std::string paths;
    for (const char* folder : kFoldersWrittenAfterUnpack)
        paths += " " + box::ShellQuote(imageFolder + "/" + folder);
    // A folder that is a link out (dangling ones too), or one whose links lead out one after
    // the other: the physical path of each folder there must lie inside the image's.
    const std::string linkedOut =
        "ls -ld" + paths + " 2>/dev/null | grep -q -e '-> /' -e '-> \\.\\./'";
    const std::string resolvesOut =
        "( r=$(cd " + box::ShellQuote(imageFolder) + " && pwd -P) && for d in" + paths +
        "; do [ ! -e \"$d\" ] || case $(cd \"$d\" 2>/dev/null && pwd -P) "
        "in \"$r\"/*) ;; *) exit 0 ;; esac; done; exit 1 )";
    if (ShellSucceeds(f, linkedOut + " || " + resolvesOut))
        throw std::runtime_error("A folder of the image that the installation writes into (" +
                                 FoldersWrittenAfterUnpackText() +
                                 ") is a link out of the image; nothing was written through it. "
                                 "The unpacked image stays in " +
                                 imageFolder + ".");
}

} // namespace mb
