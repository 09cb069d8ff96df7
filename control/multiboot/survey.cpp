// The multiboot page's media survey: the page refresh, the survey of the four media with their
// disk reports and image folders, the running image, the size captions, the list positions and
// the page's progress display.
#include <QCheckBox>
#include <QCoreApplication>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

#include "app/qt_text.h"
#include "app/shape.h"
#include "app/tform1.h"
#include "config/media_rules.h"
#include "connection/box_wait.h"
#include "flash/embedded.h"
#include "flash/flash_run.h"
#include "forms/telnetform.h"
#include "multiboot/box_steps.h"
#include "multiboot/selector_rules.h"
#include "multiboot/survey_rules.h"
#include "net/idftp.h"

namespace {

const QColor kAbsent(255, 0, 0);
// A LED stays in this colour when MediumRule starts on a report but fails to read it, because
// nothing sets it again until the next survey.
const QColor kProbing(255, 255, 0);
const QColor kPresent(0, 255, 0);

// A medium's controls and the survey's fields for it.
struct MediumWidgets {
    TShape* led;
    QLabel* label;
    QLabel* count;
    TShape* dot;
    std::string* freeKb;
    std::string* usePct;
    bool* present;
    int* firstIndex; // none for CF: its images always come first
};

// The returned pointers lead straight into the form, so a write through them changes the form's
// own fields. NFS is handled after the switch, which gives the function a return on every path.
MediumWidgets WidgetsOf(TForm1& f, mb::Medium m) {
    switch (m) {
    case mb::Medium::CF:
        return {f.CFled,     f.CFlabel,   f.ST_immaginiCF,   f.CFhaveimage,
                &f.CfFreeKb, &f.CfUsePct, &f.MediaPresentCF, nullptr};
    case mb::Medium::USB:
        return {f.USBled,     f.USBlabel,   f.ST_immaginiUSB,   f.USBhaveimage,
                &f.UsbFreeKb, &f.UsbUsePct, &f.MediaPresentUSB, &f.MediaFirstIndexUSB};
    case mb::Medium::HDD:
        return {f.HDDled,     f.HDDlabel,   f.ST_immaginiHDD,   f.HDDhaveimage,
                &f.HddFreeKb, &f.HddUsePct, &f.MediaPresentHDD, &f.MediaFirstIndexHDD};
    case mb::Medium::NFS:
        break;
    }
    return {f.NFSled,     f.NFSlabel,   f.ST_immaginiNFS,   f.NFSHaveImage,
            &f.NfsFreeKb, &f.NfsUsePct, &f.MediaPresentNFS, &f.MediaFirstIndexNFS};
}

void SetAbsent(TForm1& f, const MediumWidgets& w) {
    w.label->setText(f.GetStr(68));
    w.led->SetBrushColor(kAbsent);
}

// A medium counts when its report is there; a CF-position device must pass the CF size rule.
void MediumRule(TForm1& f, mb::Medium m) {
    const mb::MediumInfo& info = mb::InfoOf(m);
    const MediumWidgets w = WidgetsOf(f, m);
    const std::string report = std::string("/tmp/") + info.report;
    // TIdFTP::Size gives -1 when the report does not exist, which is how an unmounted medium shows
    // up here. A report of up to four bytes is treated the same way, as it could not hold four
    // filled lines.
    if (f.IdFTP1->Size(report) <= 4) {
        SetAbsent(f, w);
        return;
    }
    // What was set before a failure here stays; the medium then still shows "checking".
    conn::Probe([&] {
        const mb::DiskReport r = mb::ParseDiskReport(f.FetchBoxFile(report, info.report));
        *w.freeKb = r.freeKb;
        *w.usePct = r.usePct;
        // This test comes before the present flag is set. A large disk in the CF position
        // therefore lists no images and leaves HddDevicePrefix at the first IDE target, where the
        // hard disk survey then finds it.
        if (m == mb::Medium::CF && !mb::IsCfCard(r.totalKb, f.IsDM7020)) {
            SetAbsent(f, w); // a hard disk; it stays mounted at /mnt/cf
            return;
        }
        *w.present = true;
        // Taken before CHECK_IMAGES adds this medium's names, so it is the 0-based index of the
        // first one: after three CF images USB starts at 3. MediumOfItem relies on this.
        if (w.firstIndex)
            *w.firstIndex = f.LB_img->count();
        w.label->setText(Q(mb::MediumLabel(f.FloatFormat(r.freeKb), r.usePct, S(f.GetStr(262)))));
        f.CHECK_IMAGES(info.mountPoint);
        w.led->SetBrushColor(kPresent);
        if (m == mb::Medium::CF && !f.IsDM7020) {
            // Beside a CF card the hard disk is the second target of the first IDE channel.
            flash::Command(f, "umount /hdd");
            // CHECK_DEVICES reads this prefix only when it reaches the hard disk, so the CF survey
            // has to come first.
            f.HddDevicePrefix = mb::kHddPrefixBesideCf;
        }
    });
}

void StartProbe(TForm1& f, mb::Medium m) {
    const MediumWidgets w = WidgetsOf(f, m);
    w.label->setText(f.GetStr(67));
    w.led->SetBrushColor(kProbing);
}

// Mounts a medium from the "part1 || disc" devices of prefix and measures it.
void SurveyDisk(TForm1& f, mb::Medium m, const std::string& prefix) {
    const mb::MediumInfo& info = mb::InfoOf(m);
    StartProbe(f, m);
    flash::Command(f, media::MountCommand(prefix, info.mountPoint));
    // The mount test guards df2: with nothing mounted no report is written, and MediumRule shows
    // the medium as absent. CHECK_DEVICES has removed older reports, so one found here belongs to
    // this run.
    flash::Command(f, mb::MountedTest(info.mountPoint) + " && /tmp/df2 " + info.mountPoint +
                          " > /tmp/" + info.report);
    MediumRule(f, m);
}

// The NFS export: its mount may hang (a server that does not answer), which the watchdog ends.
void SurveyNfs(TForm1& f) {
    StartProbe(f, mb::Medium::NFS);
    flash::Command(f, f.IsDM7020 ? "umount -f /mnt/nfs; mkdir /mnt/nfs"
                                 : "umount -f /mnt/nfs; mkdir /var/mnt/nfs");
    const std::string server = S(f.TEdit_nfsIP->text());
    const std::string exportPath = S(f.TEdit_nfsExport->text());
    // Both texts come from edit fields and become part of a command line run on the box, so they
    // must pass these rules before NfsMountLine gets them.
    if (mb::IsNfsServer(server) && mb::IsNfsExport(exportPath)) {
        // The box is silent while the mount hangs, up to the watchdog's interrupt.
        const int needMs = f.NFSTimer->interval() + 4000;
        // Rounds up to whole silence limits: with a 16000 ms timer needMs is 20000, and a limit of
        // 15000 gives 34999 / 15000 = 2. The inner max keeps a limit of 0 from becoming the
        // divisor.
        const int factor =
            std::max(1, (needMs + f.SilenceLimitMs - 1) / std::max(1, f.SilenceLimitMs));
        conn::BoxActivity mounting(
            f, "The box was mounting the NFS export " + server + ":/" + exportPath + ".", false,
            factor);
        // A guard object, so the timer stops and the pending flag falls even when the mount
        // command throws. It is declared after the activity note and therefore ends before it.
        struct Watchdog {
            TForm1& f;
            explicit Watchdog(TForm1& form) : f(form) {
                f.NfsMountPending = true;
                f.NFSTimer->start();
            }
            ~Watchdog() {
                f.NFSTimer->stop();
                f.NfsMountPending = false;
            }
        } watchdog(f);
        flash::Command(f, mb::NfsMountLine(server, exportPath));
    } else {
        f.MyDlg(QStringLiteral("The NFS export is not mounted: the exported folder may hold only "
                               "letters, digits and . _ / = + - (not \"-\" first), the server "
                               "only an address or a host name."),
                mtWarning, mbOK, 0, 48);
    }
    // The name rc3 is written out here and must stay equal to the NFS entry in Media(), from which
    // MediumRule takes the file it reads. After refused input this line still runs and settles
    // what the page shows.
    flash::Command(f, mb::MountedTest("/mnt/nfs") + " && /tmp/df2 /mnt/nfs > /tmp/rc3");
    MediumRule(f, mb::Medium::NFS);
}

} // namespace

void TForm1::SB_MultibootClick() {
    // The terminal window gives the box connection back before the page works with it.
    if (TelnetForm)
        TelnetForm->hide();
    // A click during a running survey is dropped here, since a second run would clear and refill
    // the same lists and position fields under the first.
    if (SurveyBusy)
        return;
    SurveyBusy = true;
    Update_AdvCopyItems();
    for (QLabel* l : {MB_step0, MB_step1, MB_step2, MB_step3}) {
        QFont font = l->font();
        font.setBold(false);
        l->setFont(font);
    }
    TabSheet5->show();
    SB_Multiboot->setChecked(true);
    PageControl1->setCurrentIndex(1);

    // The message is kept until the connection is given back, the wait window closed and
    // SurveyBusy cleared; only then does the dialog open.
    QString failure;
    try {
        mb::ShowSimpleWait(*this, 149);
        if (TempDirAndConnect(0)) {
            mb::CloseSimpleWait();
            mb::ShowSimpleWait(*this, 66);
            CHECK_DEVICES();
        }
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // Reached after a finished survey, a connect that returned false and a caught exception alike.
    TempDirAndConnect(1);
    mb::CloseSimpleWait();
    SurveyBusy = false;
    if (!failure.isEmpty())
        MyDlg(failure, mtError, mbOK, 0, 16);
}

void TForm1::MB_RefreshSBClick() {
    SB_MultibootClick();
}

// Resets the display only. The present flags and first indexes are reset in CHECK_DEVICES, so
// after this call alone GetDevice still answers from the previous survey.
void TForm1::Refresh_Multiboot() {
    for (QPushButton* b :
         {SBrimuovi, SBrinomina, SBboot, SBlogo, SBbackup, SB_imageSize, TelnetHereSB})
        b->setEnabled(false);
    for (const mb::MediumInfo& info : mb::Media()) {
        const MediumWidgets w = WidgetsOf(*this, info.medium);
        w.label->clear();
        w.count->clear();
        w.led->SetBrushColor(kAbsent);
        w.dot->hide();
    }
    LB_img->clear();
    LB_inflash->clear();
}

// The selector configuration and the running image's name are loaded before any medium is
// surveyed, because CHECK_IMAGES compares each listed name with both. Without the selector the
// surveys are skipped and only the cleanup at the end runs.
void TForm1::CHECK_DEVICES() {
    Refresh_Multiboot();
    MediaPresentCF = MediaPresentUSB = MediaPresentHDD = MediaPresentNFS = false;
    HddDevicePrefix = mb::kHddPrefixAlone;
    MediaFirstIndexUSB = MediaFirstIndexHDD = MediaFirstIndexNFS = mb::kNoFirstIndex;
    // -1 means not found. MarkListedImage later sets 0 for the flash image or a position counted
    // from 1 for an item of LB_img.
    DefaultIndex = -1;
    RunningIndex = -1;
    Load_ZtSelCfg();
    RunningName = GetActiveImageName();
    if (InstallSelectorIfNeeded()) {
        std::string kernel;
        CHECK_KERNEL(kernel);
        // The flash image has a list of its own, so it does not shift the indexes of LB_img.
        LB_inflash->addItem(Q(mb::FlashEntryText(ModelPrefix, kernel)));

        flash::UploadEmbedded(*this, "DF", "df", "/tmp/df2");
        flash::Command(*this, "rm -f /tmp/rc*");
        flash::Command(*this, "chmod 755 /tmp/df2");
        flash::Command(*this, "[ ! -e /mnt/cf ] && mkdir -p /mnt/cf");

        // The order CF, USB, HDD, NFS is fixed: it puts the images of each medium in one block of
        // LB_img with rising first indexes, which MediumOfItem needs to find the medium again.
        SurveyDisk(*this, mb::Medium::CF, CfDevicePrefix);
        SurveyDisk(*this, mb::Medium::USB, media::kUsbPrefix);
        SurveyDisk(*this, mb::Medium::HDD, HddDevicePrefix);
        if (CB_enableNFS->isChecked())
            SurveyNfs(*this);
        Save_ZtSelCfg();
    }
    flash::Command(*this, "rm -f /tmp/rc* /tmp/df2");
    LB_img->viewport()->update();
    LB_inflash->viewport()->update();
}

int TForm1::CHECK_IMAGES(const std::string& mountPoint) {
    flash::Command(*this, "ls -1 " + mountPoint + "/ztsel > /tmp/ls");
    int count = 0;
    // The shortest listing with a name is one character and a line feed, two bytes. An empty
    // folder gives 0 and a missing file -1, and both lead to the caption for no images.
    if (IdFTP1->Size("/tmp/ls") > 1) {
        conn::Probe([&] {
            for (const std::string& name : FetchBoxFile("/tmp/ls", "ls")) {
                LB_img->addItem(Q(name));
                // Called after addItem, so count() is the new item's position counted from 1,
                // which leaves 0 free for the flash image.
                mb::MarkListedImage(name, LB_img->count(), SelectorCfg[1], RunningName,
                                    DefaultIndex, RunningIndex);
                ++count;
            }
        });
    }
    // The hard disk's caption is the fallback for a mount point not named below, as in ListWordOf.
    QLabel* caption = ST_immaginiHDD;
    if (mountPoint == "/mnt/usb")
        caption = ST_immaginiUSB;
    else if (mountPoint == "/mnt/nfs")
        caption = ST_immaginiNFS;
    else if (mountPoint == "/mnt/cf")
        caption = ST_immaginiCF;
    caption->setText(
        Q(mb::CountCaption(count, S(GetStr(69)), S(GetStr(70)), mb::ListWordOf(mountPoint))));
    flash::Command(*this, "rm -f /tmp/ls");
    return count;
}

std::string TForm1::GetActiveImageName() {
    // This name stands when /imagename cannot be fetched. An empty file gives an empty name
    // instead, which matches no listed image and leaves RunningIndex at -1.
    std::string name = mb::kFlashImageName;
    conn::Probe([&] {
        const std::vector<std::string> lines = FetchBoxFile("/imagename", "im");
        name = lines.empty() ? std::string() : lines.front();
    });
    return name;
}

// Throws when kb is not a number; MediumRule calls it inside its probe, before any image of the
// medium is listed.
std::string TForm1::FloatFormat(const std::string& kb) {
    return mb::SizeCaption(kb, S(QLocale().decimalPoint()), S(GetStr(261)));
}

std::string TForm1::GetDevice(int index) {
    return mb::MediumOfItem(*this, index);
}

void TForm1::MB_SetPercento(int n) {
    if (n > 100)
        n = 100;
    MB_LB_percento->setText(QString::number(n) + " %");
    MB_PBar_percento->setValue(std::max(0, n));
    // Lets the page repaint during a long operation. Other pending events run here too, so slots
    // can be entered before this call returns.
    QCoreApplication::processEvents();
}
