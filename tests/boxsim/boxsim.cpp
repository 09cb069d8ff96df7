/*
 * Drives boxsim.sh from a test: an operation on the box becomes one bash child running the script,
 * and run() collects its output and exit status. Start passes the options as arguments, then
 * learns the box folder from the script's output and the address from boxsim.conf in that folder.
 * Later calls name the box by that address, so address_, dir_ and started_ are what ties the
 * object to its box between calls.
 */
#include "boxsim.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#ifndef BOXSIM_SCRIPT
#error BOXSIM_SCRIPT must name boxsim.sh
#endif
#ifndef BOXSIM_DEFAULT_BASE
#define BOXSIM_DEFAULT_BASE "/tmp"
#endif

namespace {
// The words are those BoxSimOptions::faults takes, so a fault has the same name at start and when
// switched later.
const char* faultName(BoxSim::Fault f) {
    switch (f) {
    case BoxSim::Fault::FtpLogin:
        return "ftp-login";
    case BoxSim::Fault::FtpDrop:
        return "ftp-drop";
    case BoxSim::Fault::FtpPasvAddress:
        return "ftp-pasv-address";
    case BoxSim::Fault::TelnetDrop:
        return "telnet-drop";
    }
    return "";
}
} // namespace

const char* BoxSim::Script() {
    return BOXSIM_SCRIPT;
}

BoxSim::BoxSim() {
    Start();
}

BoxSim::BoxSim(const BoxSimOptions& options) : opt_(options) {
    Start();
}

BoxSim::~BoxSim() {
    // Stop throws when run cannot make its pipe or its child, and an exception leaving a
    // destructor would end the test program.
    try {
        Stop();
    } catch (...) {
    }
}

std::string BoxSim::Root() const {
    return dir_ + "/root";
}
std::string BoxSim::FtpLog() const {
    return dir_ + "/ftp.log";
}
std::string BoxSim::WebLog() const {
    return dir_ + "/web.log";
}
std::string BoxSim::StandInLog() const {
    return Root() + "/var/log/standins.log";
}
std::string BoxSim::HostPath(const std::string& boxPath) const {
    return Root() + (boxPath.empty() || boxPath[0] != '/' ? "/" : "") + boxPath;
}

// Both output streams of the script share one pipe, read until its writers have closed it or
// timeoutMs has passed. Returns the exit status, 128 plus the signal number for a script ended by
// a signal (SIGKILL gives 137), or -1 on timeout; *out gets what was read, even then.
int BoxSim::run(const std::vector<std::string>& args, std::string* out, int timeoutMs) {
    int fds[2];
    // Close-on-exec keeps the pipe's own descriptors out of the script, while the copies dup2 puts
    // on 1 and 2 stay open across execv.
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("boxsim: pipe failed");
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("boxsim: fork failed");
    if (pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        // A process group of its own lets the timeout below kill the script together with the
        // children that stayed in its group.
        setpgid(0, 0);
        // Boxes of the tests live in the build folder, away from whatever cleans /tmp.
        if (!getenv("BOXSIM_BASE"))
            setenv("BOXSIM_BASE", BOXSIM_DEFAULT_BASE, 1);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>("/bin/bash"));
        argv.push_back(const_cast<char*>(Script()));
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv("/bin/bash", argv.data());
        _exit(127);
    }
    // The parent has to drop its write end, or read would never report the end of the output.
    close(fds[1]);
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool timedOut = false;
    for (;;) {
        // The time left is worked out anew on each pass, so a script that prints a little now and
        // then cannot stretch the limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int r = poll(&p, 1, int(left));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            continue;
        char buf[4096];
        const ssize_t k = read(fds[0], buf, sizeof buf);
        if (k <= 0)
            break;
        text.append(buf, size_t(k));
    }
    close(fds[0]);
    if (timedOut)
        kill(-pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (out)
        *out = text;
    if (timedOut)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Does nothing on a started box; after Stop it starts another one with the same options.
void BoxSim::Start() {
    if (started_)
        return;
    std::vector<std::string> args = {"start",      opt_.address.empty() ? "auto" : opt_.address,
                                     "--model",    opt_.model,
                                     "--user",     opt_.user,
                                     "--password", opt_.password,
                                     "--owner",    std::to_string(getpid()),
                                     "--timeout",  std::to_string(opt_.timeoutSec)};
    if (opt_.noPassword)
        args.push_back("--no-password");
    if (!opt_.media.empty()) {
        args.push_back("--media");
        args.push_back(opt_.media);
    }
    if (!opt_.nfs.empty()) {
        args.push_back("--nfs");
        args.push_back(opt_.nfs);
    }
    for (const auto& image : opt_.images) {
        args.push_back("--image");
        args.push_back(image);
    }
    for (const auto& [src, dst] : opt_.files) {
        args.push_back("--file");
        args.push_back(src + ":" + dst);
    }
    for (const auto& f : opt_.faults) {
        args.push_back("--fault");
        args.push_back(f);
    }
    std::string out;
    const int rc = run(args, &out, 60000);
    if (rc != 0)
        throw std::runtime_error("boxsim start failed: " + out);
    // The last line printed is the box folder.
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    // Messages on stderr land in out too, so only the text after the last newline counts:
    // "note\n/b/box" gives "/b/box".
    const auto nl = out.rfind('\n');
    dir_ = nl == std::string::npos ? out : out.substr(nl + 1);
    address_.clear();
    // ReadText gives an empty string for a file it cannot open, which ends in the missing-address
    // error below.
    std::istringstream conf(ReadText(dir_ + "/boxsim.conf"));
    for (std::string line; std::getline(conf, line);)
        if (line.rfind("ADDR=", 0) == 0)
            address_ = line.substr(5);
    if (address_.empty())
        throw std::runtime_error("boxsim start: no address in " + dir_ + "/boxsim.conf");
    started_ = true;
}

void BoxSim::Stop() {
    if (!started_)
        return;
    // Cleared before the call, so the destructor does not try again after a Stop that threw.
    started_ = false;
    run({"stop", address_}, nullptr, 30000);
}

// The cast is needed because run is not const, though it changes no member. A status call that
// times out returns -1 and so counts as not running.
bool BoxSim::Running() const {
    return started_ && const_cast<BoxSim*>(this)->run({"status", address_}, nullptr, 10000) == 0;
}

int BoxSim::Exec(const std::string& command, std::string* out, int timeoutMs) {
    return run({"exec", address_, command}, out, timeoutMs);
}

std::string BoxSim::BoxFile(const std::string& boxPath) {
    // The path goes between single quotes in a shell command, where a quote of its own would end
    // the quoting early.
    if (boxPath.find('\'') != std::string::npos)
        throw std::invalid_argument("boxsim: a box path with a quote: " + boxPath);
    std::string out;
    if (Exec("cat '" + boxPath + "' 2>/dev/null", &out) != 0)
        throw std::runtime_error("boxsim: cannot read " + boxPath + " in the box");
    return out;
}

void BoxSim::SetFault(Fault f, bool on, const std::string& value) {
    std::string name = faultName(f);
    // For example, FtpDrop with the value "1000" is sent as "ftp-drop=1000".
    if (!value.empty())
        name += "=" + value;
    run({"fault", address_, name, on ? "on" : "off"}, nullptr, 10000);
}

void BoxSim::DropSessions() {
    run({"drop", address_}, nullptr, 10000);
}
void BoxSim::Freeze() {
    run({"freeze", address_}, nullptr, 10000);
}
void BoxSim::Thaw() {
    run({"thaw", address_}, nullptr, 10000);
}

std::string BoxSim::ReadText(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void BoxSim::WriteText(const std::string& hostPath, const std::string& text) {
    std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
    out << text;
}
