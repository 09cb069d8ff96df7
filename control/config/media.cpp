// Media maintenance of the configuration page: mounting and measuring a USB stick or a CF
// card on the box, unmounting them, and formatting either with ext3 (optionally after
// partitioning it).
#include <QApplication>
#include <QLabel>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <system_error>

#include "app/tform1.h"
#include "config/media_rules.h"
#include "connection/box_wait.h"
#include "connection/connection_logic.h"
#include "flash/embedded.h"
#include "flash/flash_run.h"
#include "forms/simplewaitform.h"
#include "forms/waitform.h"
#include "net/idftp.h"

using flash::Command;

namespace {

// /tmp/{name} of the box, fetched into the scratch folder, as lines.
std::vector<std::string> FetchTmpFile(TForm1& f, const std::string& name) {
    return f.FetchBoxFile("/tmp/" + name, name);
}

std::string Line(const std::vector<std::string>& lines, size_t i) {
    return i < lines.size() ? lines[i] : std::string();
}

// What a medium's buttons need to know about it.
struct Medium {
    bool cf;
    const char* tag;     // first part of the step texts
    int confirmText;     // the format's question
    int layoutText;      // the layout choice's caption
    int unmountTexts[4]; // the medium could not be unmounted
    int mountedText;     // mounted by the mount button
    int formattedText;   // formatted and mounted
    int freeText;        // "Free space:"
    int notMountedText;  // mount button: nothing mounted
    int formatFailedText;
};

const Medium kUsbStick{
    false, "Format Usb Stick: ", 148, 99, {144, 145, 146, 147}, 142, 150, 153, 143, 151};
const Medium kCfCard{true, "Format CF: ", 281, 282, {289, 290, 291, 292}, 284, 283, 288, 287, 286};

std::string PrefixOf(const TForm1& f, const Medium& m) {
    return m.cf ? f.CfDevicePrefix : std::string(media::kUsbPrefix);
}

std::string Mount(TForm1& f, const Medium& m) {
    std::string kind;
    if (m.cf)
        f.MOUNT_CF(kind);
    else
        f.MOUNT_USB_STICK(kind);
    return kind;
}

bool Mounted(const Medium& m, const std::string& kind) {
    return !kind.empty() && !(m.cf && kind == "PANIC");
}

QString MountedReport(const TForm1& f, const Medium& m, int text, const std::string& kind) {
    return f.GetStr(text) + " (" + QString::fromStdString(kind) + ").\r" + f.GetStr(m.freeText) +
           " " + QString::fromStdString(m.cf ? f.CfFreeKb : f.UsbFreeKb) + " Kbytes";
}

// A message for after the operation: its text, dialog type and beep.
struct Report {
    QString text;
    int type = mtInformation;
    unsigned beep = 0;
};

Report Error(const QString& text) {
    return {text, mtError, 16};
}

QString UnmountFailure(const TForm1& f, const Medium& m) {
    QStringList lines;
    for (int t : m.unmountTexts)
        lines << f.GetStr(t);
    return lines.join('\r');
}

// What the box does while the format waits on it, for the message when it goes away.
constexpr const char* kPartitioningNote =
    "The box was writing a new partition table on the medium; what it held is lost. Format it "
    "again once the box answers.";
constexpr const char* kFormattingNote =
    "The box was formatting the medium; what it held is lost. Format it again once the box "
    "answers.";

// Every way out of a format: the parser's answer modes off, the one-line wait window closed.
void EndFormat(TForm1& f) {
    f.SfdiskStage = 0;
    f.MkfsPending = 0;
    if (SimpleWaitForm)
        SimpleWaitForm->close();
}

void Step(const Medium& m, const char* what) {
    SimpleWaitForm->LBL_simplewait->setText(QString::fromLatin1(m.tag) + what);
    QCoreApplication::processEvents();
}

// Steps 4 to 10 of a format on the open connection; the report to show at its end.
Report FormatOnBox(TForm1& f, const Medium& m, bool partitioned) {
    if (m.cf) {
        std::string kind;
        f.MOUNT_CF(kind);
        // A mounted device of unknown size may as well be a hard disk.
        if (kind == "PANIC" || (!kind.empty() && !f.CfTotalRead))
            return Error(f.GetStr(285));
    }
    const std::string dev = PrefixOf(f, m);
    Step(m, "umount");
    if (!(m.cf ? f.SMONTA_CF() : f.SMONTA_USB_STICK()))
        return Error(UnmountFailure(f, m));
    // The device must not be in use under any of its names (a hard disk at the CF position
    // is mounted at /hdd, not at the card's mount point).
    const std::vector<std::string> mounts = f.RunAndFetch("cat /proc/mounts", "mn");
    Command(f, "rm -f /tmp/mn");
    if (const auto used = media::FindMountedDevice(mounts, dev))
        return Error(UnmountFailure(f, m) + "\r(" + QString::fromStdString(used->device) +
                     " is mounted at " + QString::fromStdString(used->mountPoint) + ".)");

    Step(m, "erasing");
    Command(f, "dd if=/dev/zero of=" + dev + "disc count=512");
    if (partitioned) {
        Step(m, "partitioning");
        conn::BoxActivity act(f, kPartitioningNote);
        f.SfdiskStage = 1;
        f.TelnetString("sfdisk --force " + dev + "disc", true);
        f.WaitBoxWhile([&f] { return f.SfdiskStage > 0; });
    }
    Step(m, "formatting");
    {
        // mkfs works silently for long on a large medium.
        conn::BoxActivity act(f, kFormattingNote, false, 10);
        f.MkfsPending = 1;
        f.TelnetString("mkfs.ext3 -q " + dev + (partitioned ? "part1" : "disc"), true);
        f.WaitBoxWhile([&f] { return f.MkfsPending > 0; });
    }
    Step(m, "mounting");
    const std::string kind = Mount(f, m);
    if (Mounted(m, kind))
        return {MountedReport(f, m, m.formattedText, kind)};
    return Error(f.GetStr(m.formatFailedText));
}

void FormatClick(TForm1& f, const Medium& m) {
    if (f.MyDlg(f.GetStr(m.confirmText), mtConfirmation, mbYesNo, 0, 64) != mrYes)
        return;
    const bool partitioned = WAITform->AskFormatVariant(f.GetStr(m.layoutText) + ":") == 1;
    SimpleWaitForm->LBL_simplewait->setText(f.GetStr(149));
    SimpleWaitForm->show();
    QCoreApplication::processEvents();
    Report report;
    try {
        if (f.TempDirAndConnect(0))
            report = FormatOnBox(f, m, partitioned);
    } catch (const std::exception& e) {
        report = Error(QString::fromUtf8(e.what()));
    }
    EndFormat(f);
    f.TempDirAndConnect(1);
    if (!report.text.isEmpty())
        f.MyDlg(report.text, report.type, mbOK, 0, report.beep);
}

void MountClick(TForm1& f, const Medium& m) {
    Report report;
    try {
        if (f.TempDirAndConnect(0)) {
            const std::string kind = Mount(f, m);
            report = Mounted(m, kind) ? Report{MountedReport(f, m, m.mountedText, kind)}
                                      : Error(f.GetStr(m.notMountedText));
        }
    } catch (const std::exception& e) {
        report = Error(QString::fromUtf8(e.what()));
    }
    f.TempDirAndConnect(1);
    if (!report.text.isEmpty())
        f.MyDlg(report.text, report.type, mbOK, 0, report.beep);
}

// Unmounts mountPoint; true when df shows nothing mounted there afterwards (the report then
// holds only the line feed of an empty echo).
bool Unmount(TForm1& f, const std::string& mountPoint, const std::string& dfPattern) {
    Command(f, "rm -f /tmp/rc; umount " + mountPoint);
    Command(f, "set -- $(df | grep -i " + dfPattern + "); echo $1 > /tmp/rc");
    int64_t size = -1;
    if (!conn::Probe([&] { size = f.IdFTP1->Size("/tmp/rc"); }))
        return false;
    conn::Probe([&] { f.IdFTP1->Delete("/tmp/rc"); });
    // No report at all proves nothing.
    return size >= 0 && size < 4;
}

} // namespace

void TForm1::MOUNT_USB_STICK(std::string& result) {
    result.clear();
    Command(*this, media::MountCommand(media::kUsbPrefix, "/mnt/usb"));
    Command(*this, "rm -f /tmp/rc");
    Command(*this, media::kUsbFiguresCommand);
    if (IdFTP1->Size("/tmp/rc") <= 4)
        return;
    const bool read = conn::Probe([&] {
        const std::vector<std::string> lines = FetchTmpFile(*this, "rc");
        UsbFreeKb = Line(lines, 1);
        UsbUsePct = Line(lines, 2);
        result = media::MountKind(Line(lines, 0));
    });
    if (!read)
        Command(*this, "rm -rf /tmp/rc");
}

void TForm1::MOUNT_CF(std::string& result) {
    result.clear();
    CfTotalRead = false;
    flash::UploadEmbedded(*this, "DF", "df", "/tmp/df2");
    Command(*this, "chmod 755 /tmp/df2");
    Command(*this, "[ ! -e /mnt/cf ] && mkdir -p /mnt/cf");
    Command(*this, media::MountCommand(CfDevicePrefix, "/mnt/cf"));
    Command(*this, "rm -f /tmp/rc");
    Command(*this, "df | grep /cf && /tmp/df2 /mnt/cf > /tmp/rc");
    Command(*this, "rm -f /tmp/df2");
    if (IdFTP1->Size("/tmp/rc") > 4) {
        Command(*this,
                "df | grep /cf | grep disc && echo disc >> /tmp/rc || echo part1 >> /tmp/rc");
        const bool read = conn::Probe([&] {
            const std::vector<std::string> lines = FetchTmpFile(*this, "rc");
            CfFreeKb = Line(lines, 2);
            CfUsePct = Line(lines, 3);
            result = Line(lines, 4);
            const std::optional<int64_t> total = media::LeadingNumber(Line(lines, 0));
            if (!total)
                throw std::invalid_argument("no total in the disk report");
            CfTotalRead = true;
            if (media::IsHardDiskAtCf(*total))
                result = "PANIC";
        });
        if (!read)
            Command(*this, "rm -rf /tmp/rc");
    }
    // A hard disk found there stays mounted.
    if (result.empty())
        Command(*this, "umount /mnt/cf");
}

bool TForm1::SMONTA_USB_STICK() {
    return Unmount(*this, "/mnt/usb", "/mnt/usb");
}

bool TForm1::SMONTA_CF() {
    return Unmount(*this, "/mnt/cf", "/cf");
}

void TForm1::MountUsbStickClick() {
    MountClick(*this, kUsbStick);
}

void TForm1::MountCFClick() {
    MountClick(*this, kCfCard);
}

void TForm1::FormatUsbStickClick() {
    FormatClick(*this, kUsbStick);
}

void TForm1::FormatCFClick() {
    FormatClick(*this, kCfCard);
}
