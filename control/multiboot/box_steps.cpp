/*
 * Runs pieces of work on the box with the steps that must surround them: mounting and unmounting
 * the flash, opening and closing a connection, creating and removing temporary files. Shell
 * results come back through a file, as an echoed 1 or 0. For a flash file the order is
 * WriteScratch, then ReplaceFlashFile with the same local name, both working in PcTempDir.
 */
#include "multiboot/box_steps.h"

#include <QCoreApplication>
#include <QLabel>
#include <QThread>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "app/tform1.h"
#include "connection/box_command.h"
#include "connection/box_wait.h"
#include "connection/connection_logic.h"
#include "flash/flash_run.h"
#include "forms/simplewaitform.h"
#include "net/idftp.h"

namespace fs = std::filesystem;

namespace mb {

bool ShellSucceeds(TForm1& f, const std::string& condition) {
    const std::vector<std::string> lines =
        f.RunAndFetch("if " + condition + "; then echo 1; else echo 0; fi", "ztok");
    flash::Command(f, "rm -f /tmp/ztok");
    // No line at all counts as a failed condition.
    return !lines.empty() && lines.front() == "1";
}

void Pause(int ms) {
    QCoreApplication::processEvents();
    QThread::msleep(ms);
    QCoreApplication::processEvents();
}

void WithFlashMounted(TForm1& f, const std::function<void()>& body) {
    // Outside the try: if mounting throws, no unmount is attempted.
    f.MountJffs2();
    try {
        body();
    } catch (const conn::EBoxGone&) {
        throw; // nothing more can be sent
    } catch (const conn::EOperationStopped&) {
        throw; // every further wait would stop at once
    } catch (...) {
        try {
            // A second error here is dropped so that the caller gets the one from body.
            f.UMountJffs2();
        } catch (...) {
        }
        throw;
    }
    f.UMountJffs2();
}

void InOwnConnection(TForm1& f, const std::function<void()>& work) {
    QString failure;
    try {
        if (f.TempDirAndConnect(0))
            work();
    } catch (const conn::EBoxGone& e) {
        failure = QString::fromUtf8(e.what());
    } catch (const EIdTimeout& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
    }
    // Runs also when opening failed or returned false; the message waits until the connection is
    // closed.
    f.TempDirAndConnect(1);
    if (!failure.isEmpty())
        f.MyDlg(failure, mtError, mbOK, 0, 16);
}

void ShowSimpleWait(TForm1& f, int text) {
    if (!SimpleWaitForm)
        return;
    SimpleWaitForm->LBL_simplewait->setText(f.GetStr(text));
    SimpleWaitForm->show();
    QCoreApplication::processEvents();
}

void CloseSimpleWait() {
    if (SimpleWaitForm && SimpleWaitForm->isVisible())
        SimpleWaitForm->close();
}

std::string WriteScratch(TForm1& f, const std::string& localName, const std::string& text) {
    const std::string local = f.PcTempDir + "/" + localName;
    std::error_code ec;
    fs::remove(local, ec);
    std::ofstream out(local, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the buffer, so a full disk may show in the stream's state only after it.
    out.close();
    if (!out)
        throw std::runtime_error("Cannot write file \"" + local + "\".");
    return local;
}

void ReplaceFlashFile(TForm1& f, const std::string& localName, const std::string& target) {
    const std::string transit = "/tmp/" + localName;
    // In the target's own folder, so that mv is a rename within one file system and not a second
    // copy.
    const std::string beside = target + ".zt-new";
    flash::Upload(f, f.PcTempDir + "/" + localName, transit);
    const bool ok =
        ShellSucceeds(f, "cp " + box::ShellQuote(transit) + " " + box::ShellQuote(beside) +
                             " && mv " + box::ShellQuote(beside) + " " + box::ShellQuote(target));
    flash::Command(f, "rm -f " + box::ShellQuote(beside) + " " + box::ShellQuote(transit));
    if (!ok)
        throw std::runtime_error("The box could not write " + target +
                                 " into its flash (is the flash full?); the old file stays.");
}

} // namespace mb
