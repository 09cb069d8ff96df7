// Settings transfer of the configuration page: the choice of the PC folder whose channel
// lists are sent, receiving the box's settings into "My Last Settings" beside the program,
// and sending a folder's lists to the box, which then reloads them.
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QThread>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "app/dialogs.h"
#include "app/paths.h"
#include "app/qt_text.h"
#include "app/tform1.h"
#include "config/settings_rules.h"
#include "connection/box_wait.h"
#include "flash/flash_run.h"
#include "forms/waitform.h"
#include "net/idftp.h"

namespace fs = std::filesystem;
namespace st = settings_transfer;

namespace {

void ShowProgress(QProgressBar* bar, QLabel* label, int p, const char* unit) {
    bar->setValue(p);
    label->setText(QString::number(p) + QLatin1String(unit));
    QCoreApplication::processEvents();
}

bool IsRegularFile(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// The entries of the PC folder source that a send puts on the box, in the folder's order.
std::vector<std::string> FilesToSend(const std::string& source,
                                     const std::vector<std::string>& entries, bool timers) {
    std::vector<std::string> sent;
    for (const std::string& name : entries)
        if (st::IsPlainFileName(name) && st::SendTakes(name, timers) &&
            IsRegularFile(source + name))
            sent.push_back(name);
    return sent;
}

// The box reloads a large list for a while; each wait is 10 s, and this many of them at most.
constexpr int kReloadRounds = 18;

} // namespace

void TForm1::SB_configureClick() {
    SB_configure->setChecked(true);
    PageControl1->setCurrentIndex(2);
    if (SettingsUserDir.empty()) {
        SB_inviaSettings->setEnabled(false);
        return;
    }
    LB_cartellaSettings->setText(Q(st::FolderLabel(SettingsUserDir)));
    LB_cartellaSettings->setToolTip(Q(SettingsUserDir));
    SB_inviaSettings->setEnabled(true);
}

void TForm1::SB_ScegliSettingsClick() {
    SB_SETTINGSDIRClick();
    SB_configureClick();
}

void TForm1::SB_SETTINGSDIRClick() {
    const QString chosen = DialogService::OpenFileName(
        this, GetStr(111), Q(SettingsDialogDir),
        QStringLiteral("DM7000 / DM500 / DM5620 / DM7020 Bouquets & Settings "
                       "(*.xml *.tv *.radio *.epl)"));
    if (chosen.isEmpty()) {
        SettingsUserDir.clear();
        SB_SETTINGS1Click();
        return;
    }
    const std::string folder = QFileInfo(chosen).absolutePath().toStdString();
    SettingsDialogDir = folder + "/";
    SettingsUserDir = folder;
    std::vector<std::string> entries;
    try {
        entries = st::FolderEntries(folder);
    } catch (const std::exception&) {
        // an unreadable folder holds no channel lists
    }
    if (st::IsSettingsFolder(entries)) {
        if (!st::HasName(entries, st::kSatellitesName, true))
            MyDlg(GetStr(93), mtWarning, mbOK, 0, 64);
        SettingsSourceDir = SettingsUserDir + "/";
        return;
    }
    MyDlg(GetStr(91) + "\r" + GetStr(92), mtError, mbOK, 0, 16);
    SettingsUserDir.clear();
    SB_SETTINGS1Click();
}

void TForm1::SB_SETTINGS1Click() {
    SettingsSourceDir = (ProgramFolder() + "settings/").toStdString();
    DefaultSettingsFolder = true;
    SB_FlashClick();
}

// ---- Receiving ----

void TForm1::SB_riceviSettingsClick() {
    const std::string target = (ProgramFolder() + st::kLastSettingsFolder).toStdString();
    // The new copy grows beside the earlier one and takes its place only once complete.
    const std::string staging = target + ".new";
    WAITform->ShowProgress(GetStr(23), GetStr(23), true);
    QString failure;
    bool received = false;
    try {
        if (TempDirAndConnect(0)) {
            BACKUP_SETTINGS(staging, WAITform->GA, CB_Tlist2->isChecked(), WAITform->GALabel);
            st::ReplaceFolder(staging, target);
            received = true;
        }
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    std::error_code ec;
    fs::remove_all(staging, ec);
    WAITform->EndProgress();
    TempDirAndConnect(1);
    if (!failure.isEmpty())
        MyDlg(failure + "\r\"" + st::kLastSettingsFolder + "\" keeps its earlier content.", mtError,
              mbOK, 0, 16);
    else if (received)
        MyDlg(GetStr(223), mtInformation, mbOK, 0, 0);
}

void TForm1::BACKUP_SETTINGS(const std::string& dir, QProgressBar* bar, bool timers,
                             QLabel* label) {
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    if (ec)
        throw std::runtime_error("Cannot create the folder \"" + dir + "\": " + ec.message());
    ShowProgress(bar, label, 20, "");

    if (GetRemoteDirLIST(st::kSatellitesFolder)) {
        // Fetched under the name the listing gives; kept under the name a send looks for.
        const std::string listed = st::ListedName(RemoteDirList, st::kSatellitesName);
        if (!listed.empty())
            IdFTP1->Get(st::kSatellitesFolder + listed, dir + "/" + st::kSatellitesName);
    }
    ShowProgress(bar, label, 28, "");

    // A copy without the box's lists must not replace the earlier one.
    if (!GetRemoteDirLIST(st::kEnigmaFolder))
        throw std::runtime_error(std::string("The box's settings folder ") + st::kEnigmaFolder +
                                 " cannot be listed, so no settings were received.");
    const std::vector<std::string> names = RemoteDirList;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        if (st::IsPlainFileName(name) && st::ReceiveTakes(name, timers))
            IdFTP1->Get(st::kEnigmaFolder + name, dir + "/" + name);
        ShowProgress(bar, label, st::ReceiveProgress(int(i)), "");
    }
    // An emptied settings folder lists fine but gives a copy that nothing could be sent from.
    if (!st::IsSettingsFolder(st::FolderEntries(dir)))
        throw std::runtime_error(std::string("The box's settings folder ") + st::kEnigmaFolder +
                                 " holds no channel lists, so no settings were received.");
    ShowProgress(bar, label, 100, "");
}

// ---- Sending ----

void TForm1::SB_inviaSettingsClick() {
    WAITform->ShowProgress(GetStr(113), GetStr(114), true);
    QString failure;
    int failedFiles = -1;
    try {
        if (TempDirAndConnect(0))
            failedFiles = RESTORE_SETTINGS(SettingsSourceDir, "/", WAITform->GA, WAITform->GALabel,
                                           WAITform->LBL1, CB_Tlist1->isChecked());
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    WAITform->EndProgress();
    TempDirAndConnect(1);
    if (!failure.isEmpty())
        MyDlg(failure, mtError, mbOK, 0, 16);
    else if (failedFiles == 0)
        MyDlg(GetStr(115), mtInformation, mbOK, 0, 0);
    else if (failedFiles > 0)
        MyDlg(QString::number(failedFiles) +
                  " file(s) could not be copied to the box; it has reloaded the others.",
              mtError, mbOK, 0, 16);
}

int TForm1::RESTORE_SETTINGS(const std::string& source, const std::string& root, QProgressBar* bar,
                             QLabel* barLabel, QLabel* status, bool timers) {
    const std::string etc = root + "var/etc";
    const std::string enigma = root + "var/tuxbox/config/enigma";
    auto command = [this](const std::string& line) { flash::Command(*this, line); };
    // False when the server refused the file.
    auto put = [this](const std::string& local, const std::string& remote) {
        return conn::Probe([&] { flash::Upload(*this, local, remote); });
    };
    auto setStatus = [status](const char* text) {
        status->setText(QLatin1String(text));
        QCoreApplication::processEvents();
    };

    // Whatever can fail before the box's lists are deleted is tried first: the files that
    // will be sent still hold channel lists, and the box's folders can be entered.
    const std::vector<std::string> entries = st::FolderEntries(source);
    const std::vector<std::string> sent = FilesToSend(source, entries, timers);
    if (!st::IsSettingsFolder(sent))
        throw std::runtime_error((GetStr(91) + "\r" + GetStr(92)).toStdString());
    const bool satellites = st::HasName(entries, st::kSatellitesName, true) &&
                            IsRegularFile(source + st::kSatellitesName);
    if (satellites)
        IdFTP1->ChangeDir(etc);
    IdFTP1->ChangeDir(enigma);

    int p = 1;
    ShowProgress(bar, barLabel, p, " %");
    setStatus("deleteOldSettings");
    if (satellites)
        command("rm -rf " + etc + "/" + st::kSatellitesName);
    command("rm -rf " + enigma + "/*bouquet*");
    p += 2;
    ShowProgress(bar, barLabel, p, " %");
    command("rm -rf " + enigma + "/*service*");
    command("rm -rf " + enigma + "/*bouquet*.*");
    command("rm -rf " + enigma + "/*service*.*");

    setStatus("Settings FTP");
    int failed = 0;
    if (satellites) {
        if (!put(source + st::kSatellitesName, etc + "/" + st::kSatellitesName)) {
            MyDlg(QStringLiteral("Eroor copying file satellites.xml"), mtError, mbOK, 0, 16);
            ++failed;
        }
    } else {
        MyDlg(GetStr(135), mtWarning, mbOK, 0, 64);
    }
    ++p;
    ShowProgress(bar, barLabel, p, " %");
    // The progress counts every entry of the folder, sent or not.
    for (const std::string& name : entries) {
        if (std::find(sent.begin(), sent.end(), name) != sent.end() &&
            !put(source + name, enigma + "/" + name)) {
            MyDlg("Eroor copying file " + Q(name), mtError, mbOK, 0, 16);
            ++failed;
        }
        p = std::min(80, p + 1);
        ShowProgress(bar, barLabel, p, " %");
    }

    setStatus("reloadSettings");
    TelnetString(WebInterfaceCommand("/cgi-bin/reloadSettings"), true);
    for (int round = 1;; ++round) {
        const conn::WaitEnd end = WaitOnBox([this] { return PromptSeen; }, 10000);
        if (end == conn::WaitEnd::Done)
            break;
        ThrowWaitEnd(end);
        if (round >= kReloadRounds)
            throw std::runtime_error("The box has not finished reloading its settings in " +
                                     std::to_string(kReloadRounds * 10) + " seconds.");
        p = std::min(95, p + 1);
        ShowProgress(bar, barLabel, p, " %");
    }
    setStatus("reloadUserBouquets");
    WebInterfaceCall("/cgi-bin/reloadUserBouquets", 0);
    p = std::min(100, p + 10);
    ShowProgress(bar, barLabel, p, " %");
    if (timers) {
        setStatus("reloadTimerList");
        WebInterfaceCall("/cgi-bin/reloadTimerList", 0);
    }
    ShowProgress(bar, barLabel, 100, " %");
    // Lets the full bar be seen before the window closes.
    for (int i = 0; i < 31; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    status->clear();
    return failed;
}
