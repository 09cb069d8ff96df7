// Benchmark: the wall time of a whole flash of a 6 MiB image on the simulated box against the
// sum of its parts measured alone: the FTP upload of the image by curl and er run directly in
// the box. Prints the times and their ratio. Run by hand (not a test):
//   QT_QPA_PLATFORM=offscreen build/tests/road/road_flash_bench [box number, default 139]
#include <QApplication>
#include <QCheckBox>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/dialogs.h"
#include "app/tform1.h"
#include "flash/embedded.h"
#include "net/idftp.h"
#include "road_fixture.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int main(int argc, char** argv) {
    // No screen needed: also when ctest lists the tests.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!HasEmbeddedFile("ER") || !HasEmbeddedFile("RB")) {
        std::fprintf(stderr, "the simulation box builds of er and rb are not made\n");
        return 1;
    }
    road::World w;
    const std::string image = road::MakeCramfs(w.Dir(), "bench.img", 5900 * 1024, 21);
    const auto size = std::filesystem::file_size(image);

    // The whole flash, as the user runs it.
    Form1->StandByCheckBox->setChecked(true);
    DialogService::ScriptedAnswers = {mrYes, mrOk};
    auto t0 = std::chrono::steady_clock::now();
    Form1->DragDropPanel1FileDropped(QString::fromStdString(image));
    const double whole = Seconds(t0);
    const bool ok = DialogService::Shown.size() == 2 && DialogService::Shown[1].dlgType == 2;

    // Its parts alone: the upload by curl, then er in the box's shell (the flash left it and the
    // image in /tmp).
    const std::string url = "ftp://" + w.Box().Address() + "/tmp/img";
    t0 = std::chrono::steady_clock::now();
    const int up = road::Run({"curl", "-s", "--user", "root:quilvent", "-T", image, url});
    const double upload = Seconds(t0);
    std::string out;
    t0 = std::chrono::steady_clock::now();
    const int er = w.Box().Exec("/tmp/er >/dev/null 2>&1", &out, 300000);
    const double erAlone = Seconds(t0);

    // Where the rest goes: the connection bracket alone, and the program's own upload.
    t0 = std::chrono::steady_clock::now();
    const bool opened = Form1->TempDirAndConnect(0);
    const double bracket = Seconds(t0);
    t0 = std::chrono::steady_clock::now();
    if (opened)
        Form1->IdFTP1->Put(image, "/tmp/img2");
    const double ownUpload = Seconds(t0);
    Form1->TempDirAndConnect(1);

    std::printf("image             %llu bytes\n", (unsigned long long)size);
    std::printf("whole flash       %8.3f s%s\n", whole, ok ? "" : "  (FAILED)");
    std::printf("curl upload       %8.3f s%s\n", upload, up == 0 ? "" : "  (FAILED)");
    std::printf("er in the box     %8.3f s%s\n", erAlone, er == 0 ? "" : "  (exit status != 0)");
    std::printf("connection open   %8.3f s\n", bracket);
    std::printf("TIdFTP upload     %8.3f s\n", ownUpload);
    std::printf("ratio whole/parts %8.3f\n", whole / (upload + erAlone));
    std::printf("(the whole flash includes its fixed 2 s pause while the box reboots)\n");
    return ok ? 0 : 1;
}
