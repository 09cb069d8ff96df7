// Benchmark on the simulated box (not a test): the median time of one open-and-close bracket
// of the box connection, the command round trip (a line and its prompt) against a plain
// blocking telnet client, and the FTP throughput of TIdFTP against the curl tool, 6 MiB each
// way, with the ratio of the two (above 1: TIdFTP is faster).
//
//   net_bench [runs]        (root; starts a simulated box on a free address)
//
// Each curl run is one process that connects, logs in, transfers and quits; the TIdFTP
// figure "session" covers the same steps (Connect, transfer, Quit), and "transfer" the
// transfer alone on an open connection, as the program's operations use it.
#include "boxsim.h"
#include "idftp.h"
#include "plain_telnet.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>

#include "app/dialogs.h"
#include "app/tform1.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int64_t kSize = 6 << 20;

double seconds(const std::function<void()>& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int runCurl(const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>("curl"));
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp("curl", argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double mibPerSec(double secs) {
    return double(kSize) / (1 << 20) / secs;
}

} // namespace

// TempDirAndConnect(0) then (1), as every operation of the program runs them.
void benchBracket(QApplication& app, const BoxSim& box, int runs) {
    (void)app;
    DialogService::Headless = true;
    QTemporaryDir scratch;
    TForm1 form;
    form.PcTempDir = scratch.path().toStdString() + "/zttmp";
    form.IP->setText(QString::fromStdString(box.Address()));
    form.Login->setText(QString::fromStdString(box.Options().user));
    form.Password->setText(QString::fromStdString(box.Options().password));
    std::vector<double> times;
    int failed = 0;
    for (int i = 0; i < runs + 1; ++i) {
        bool opened = false;
        const double t = seconds([&] {
            try {
                opened = form.TempDirAndConnect(0);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "bracket: %s\n", e.what());
            }
            form.TempDirAndConnect(1);
        });
        if (!opened)
            ++failed;
        if (i > 0) // the first one warms up
            times.push_back(t);
    }
    std::printf("open-and-close bracket, median of %d runs: %.1f ms (min %.1f, max %.1f; goal "
                "<= 250)%s\n",
                runs, median(times) * 1000, *std::min_element(times.begin(), times.end()) * 1000,
                *std::max_element(times.begin(), times.end()) * 1000,
                failed ? " -- some brackets failed to open" : "");
}

// One command line to its prompt, through TelnetString and WaitPrompt inside an open bracket,
// interleaved with the same line through the plain client.
void benchRoundTrip(const BoxSim& box, int runs) {
    DialogService::Headless = true;
    QTemporaryDir scratch;
    TForm1 form;
    form.PcTempDir = scratch.path().toStdString() + "/zttmp";
    form.IP->setText(QString::fromStdString(box.Address()));
    form.Login->setText(QString::fromStdString(box.Options().user));
    form.Password->setText(QString::fromStdString(box.Options().password));
    PlainTelnet plain(box.Address(), box.Options().user, box.Options().password);
    if (!form.TempDirAndConnect(0) || !plain.LoggedIn()) {
        std::printf("round trip: the login failed\n");
        form.TempDirAndConnect(1);
        return;
    }
    std::vector<double> ours, theirs;
    for (int i = 0; i < runs * 5 + 1; ++i) {
        const double t = seconds([&] {
            form.TelnetString("true", true);
            form.WaitPrompt(0);
        });
        const double p = plain.RoundTrip("true");
        if (i > 0) {
            ours.push_back(t);
            theirs.push_back(p);
        }
    }
    form.TempDirAndConnect(1);
    std::printf("command round trip, median of %zu: TelnetString + WaitPrompt %.1f ms, plain "
                "client %.1f ms, ratio %.2f (goal <= 1.5)\n",
                ours.size(), median(ours) * 1000, median(theirs) * 1000,
                median(ours) / median(theirs));
}

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BoxSimOptions o;
    BoxSim box(o);
    benchBracket(app, box, runs);
    benchRoundTrip(box, runs);

    char tmpl[] = "/tmp/zt-ftpbench.XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const std::string src = dir + "/src", dst = dir + "/dst";
    {
        std::string data(size_t(kSize), '\0');
        uint32_t x = 12345;
        for (auto& c : data) {
            x = x * 1103515245u + 12345u;
            c = char(x >> 24);
        }
        BoxSim::WriteText(src, data);
    }
    const std::string url = "ftp://" + box.Address() + "/%2Ftmp%2Fbench";
    const std::string user = o.user + ":" + o.password;

    std::vector<double> upTx, downTx, upSess, downSess, upCurl, downCurl;
    TIdFTP ftp;
    ftp.Host = box.Address();
    ftp.Username = o.user;
    ftp.Password = o.password;
    for (int i = 0; i < runs; ++i) {
        // TIdFTP, transfer on an open connection
        ftp.Connect();
        upTx.push_back(seconds([&] { ftp.Put(src, "/tmp/bench"); }));
        std::remove(dst.c_str());
        downTx.push_back(seconds([&] { ftp.Get("/tmp/bench", dst); }));
        ftp.Quit();
        // TIdFTP, whole session
        upSess.push_back(seconds([&] {
            ftp.Connect();
            ftp.Put(src, "/tmp/bench");
            ftp.Quit();
        }));
        std::remove(dst.c_str());
        downSess.push_back(seconds([&] {
            ftp.Connect();
            ftp.Get("/tmp/bench", dst);
            ftp.Quit();
        }));
        // curl tool
        upCurl.push_back(seconds([&] {
            if (runCurl({"-sS", "--ftp-pasv", "--disable-epsv", "-u", user, "-T", src, url}) != 0)
                std::fprintf(stderr, "curl upload failed\n");
        }));
        std::remove(dst.c_str());
        downCurl.push_back(seconds([&] {
            if (runCurl({"-sS", "--ftp-pasv", "--disable-epsv", "-u", user, "-o", dst, url}) != 0)
                std::fprintf(stderr, "curl download failed\n");
        }));
    }
    std::system(("rm -rf '" + dir + "'").c_str());

    std::printf("FTP 6 MiB on the simulated box, median of %d runs (MiB/s)\n", runs);
    std::printf("%-34s %10s %10s\n", "", "upload", "download");
    std::printf("%-34s %10.1f %10.1f\n", "TIdFTP transfer (open connection)",
                mibPerSec(median(upTx)), mibPerSec(median(downTx)));
    std::printf("%-34s %10.1f %10.1f\n", "TIdFTP session (connect..quit)",
                mibPerSec(median(upSess)), mibPerSec(median(downSess)));
    std::printf("%-34s %10.1f %10.1f\n", "curl tool (one process per run)",
                mibPerSec(median(upCurl)), mibPerSec(median(downCurl)));
    std::printf("ratio TIdFTP session / curl: upload %.2f, download %.2f\n",
                median(upCurl) / median(upSess), median(downCurl) / median(downSess));
    std::printf("ratio TIdFTP transfer / curl: upload %.2f, download %.2f\n",
                median(upCurl) / median(upTx), median(downCurl) / median(downTx));
    return 0;
}
