/*
 * Runs a tar command in the box's shell, learns its result from a status file, and tidies up
 * whichever way the operation ends. RunTarOnBox sets TarStage to 1 and waits until it holds
 * another value; the other functions put it back to 0 on the way out. BoxLeft decides whether
 * RemoveBoxTar may still send a command.
 */
#include "multiboot/image_tar.h"

#include <stdexcept>

#include "app/tform1.h"
#include "connection/box_command.h"
#include "connection/box_wait.h"
#include "flash/flash_run.h"
#include "forms/waitform.h"
#include "multiboot/box_steps.h"
#include "net/tncnx.h"

namespace mb {

namespace {
constexpr const char* kStatusFile = "/tmp/zttar";
} // namespace

void RunTarOnBox(TForm1& f, const std::string& tarLine, const std::string& note,
                 const std::function<void()>& eachPass, const std::string& failure) {
    // A status left by an earlier run could otherwise be read as the result of this one.
    flash::Command(f, std::string("rm -f ") + kStatusFile);
    f.TarLineCount = 0;
    f.TarStage = 1;
    {
        // tar says nothing while it moves one large file.
        conn::BoxActivity packing(f, note, false, 10);
        f.TelnetString(tarLine + "; echo $? > " + kStatusFile, true);
        f.WaitBoxWhile([&] {
            eachPass();
            return f.TarStage == 1;
        });
    }
    f.TarStage = 0;
    std::vector<std::string> status;
    conn::Probe([&] { status = f.FetchBoxFile(kStatusFile, "zttar"); });
    flash::Command(f, std::string("rm -f ") + kStatusFile);
    // The list stays empty when the fetch brings nothing, so an unknown result counts as a failure
    // too.
    if (status.empty() || status.front() != "0")
        throw std::runtime_error(failure);
}

void EndImageRun(TForm1& f) {
    f.TarStage = 0;
    flash::EndRun(f);
    if (WAITform)
        WAITform->EndProgress();
    CloseSimpleWait();
}

bool BoxLeft(const std::exception& e) {
    return dynamic_cast<const conn::EBoxGone*>(&e) ||
           dynamic_cast<const conn::EOperationStopped*>(&e);
}

void RemoveBoxTar(TForm1& f, const std::string& tar, const std::exception& e) {
    f.TarStage = 0;
    f.ShowFtpProgress = false;
    if (tar.empty() || BoxLeft(e) || !f.TnCnx1->IsConnected())
        return;
    try {
        flash::Command(f, "rm -rf " + box::ShellQuote(tar));
    } catch (...) {
    }
}

} // namespace mb
