/*
 * Gives the tests a box made of a temporary folder, and runs host builds of the tools against it.
 * SimBox lays out partition files and a layout list under its root, and the tools get that root
 * through ZT_SIM_ROOT. run_tool and run_in start a tool, wait for it with a time limit and return
 * its status and both outputs. Running keeps a tool alive instead and gathers its output through a
 * pipe, so a test can wait for a text, send a hang-up and then call finish for the status.
 */
#include "sim_box.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace onbox_test {

// Partitions 0 and 1 lie end to end, and 3 spans both from base 0: 262144 + 131072 = 393216.
const std::vector<Part> kSmallFlash = {
    {0, 262144, 65536, 0},
    {1, 131072, 65536, 262144},
    {3, 393216, 65536, 0},
};

// The same scheme: 3 spans 0 and 1 (6291456 + 1835008 = 8126464), and 2 starts where it ends.
const std::vector<Part> kDm7000Flash = {
    {0, 6291456, 131072, 0},
    {1, 1835008, 131072, 6291456},
    {2, 262144, 131072, 8126464},
    {3, 8126464, 131072, 0},
};

std::string tool_path(const std::string& tool) {
    return std::string(ZT_ONBOX_HOST_DIR) + "/" + tool;
}

// The same n and seed give the same bytes on any machine, since unsigned arithmetic wraps in a
// defined way. A shorter pattern is the start of a longer one with the same seed.
Bytes pattern(size_t n, uint32_t seed) {
    Bytes b(n);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& c : b) {
        x = x * 1103515245u + 12345u;
        // Takes bits 16 to 23, because the lowest bits of such a generator repeat after a few
        // steps.
        c = static_cast<uint8_t>(x >> 16);
    }
    return b;
}

SimBox::SimBox(const std::vector<Part>& parts, uint8_t fill) {
    std::string tmpl = (fs::temp_directory_path() / "onbox-sim-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so tmpl holds the real path
    // afterwards.
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    root_ = tmpl;
    for (const char* d : {"/dev/mtd", "/dev/dbox", "/tmp", "/var/tmp"})
        fs::create_directories(root_ + d);
    std::ostringstream layout;
    for (const Part& p : parts) {
        // One line per partition, for example "0 262144 65536 0".
        layout << p.number << ' ' << p.size << ' ' << p.erasesize << ' ' << p.base << '\n';
        write("/dev/mtd/" + std::to_string(p.number), Bytes(p.size, fill));
    }
    write("/dev/mtd/layout", layout.str());
    write("/dev/dbox/fp0", std::string());
}

SimBox::~SimBox() {
    std::error_code ec;
    // The overload with an error code does not throw on a failed removal, which in a destructor
    // would end the test program.
    fs::remove_all(root_, ec);
}

// Replaces the whole file. It makes no folders, so the parent must be there already.
void SimBox::write(const std::string& box_path, const Bytes& data) const {
    std::ofstream f(path(box_path), std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

void SimBox::write(const std::string& box_path, const std::string& text) const {
    write(box_path, Bytes(text.begin(), text.end()));
}

// A missing file reads as empty; exists tells the two apart.
Bytes SimBox::read(const std::string& box_path) const {
    std::ifstream f(path(box_path), std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::string SimBox::read_text(const std::string& box_path) const {
    Bytes b = read(box_path);
    return std::string(b.begin(), b.end());
}

bool SimBox::exists(const std::string& box_path) const {
    return fs::exists(path(box_path));
}

void SimBox::remove(const std::string& box_path) const {
    fs::remove_all(path(box_path));
}

// Appends, so several calls add up, one fault to a line.
void SimBox::fault(const std::string& line) const {
    std::ofstream f(path("/dev/mtd/faults"), std::ios::app);
    f << line << '\n';
}

void SimBox::install_rb() const {
    fs::copy_file(tool_path("rb"), path("/tmp/rb"), fs::copy_options::overwrite_existing);
}

namespace {

int decode(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // As shells report it: a tool killed by SIGKILL gives 128 + 9 = 137.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// Waits for pid for at most timeout_ms, then kills it.
int wait_bounded(int pid, int timeout_ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    int status = 0;
    for (;;) {
        int r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return decode(status);
        if (r < 0)
            return -1;
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            // Outside the range of exit codes and signals, so a test can tell a timeout from any
            // ending of the tool's own. The blocking wait before it collects the killed child.
            return -2;
        }
        usleep(2000);
    }
}

std::vector<char*> argv_of(const std::string& path, const std::vector<std::string>& args,
                           std::vector<std::string>& keep) {
    // keep owns the strings that the returned pointers lead to, so the caller must hold it
    // unchanged until execv.
    keep.clear();
    keep.push_back(path);
    keep.insert(keep.end(), args.begin(), args.end());
    std::vector<char*> v;
    // Only now that keep is complete: adding a string could move the others and leave pointers to
    // their old places.
    for (auto& s : keep)
        v.push_back(s.data());
    v.push_back(nullptr);
    return v;
}

std::string slurp(const std::string& file) {
    std::ifstream f(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

} // namespace

namespace {
// Runs a host build with stdout and stderr captured apart into files of scratch.
Result run_captured(const std::string& tool, const std::string& scratch, const char* sim_root,
                    const char* cwd, const std::vector<std::string>& args, int timeout_ms) {
    // The names are fixed, so two runs must not share a scratch folder at the same time.
    std::string out_file = scratch + "/.out";
    std::string err_file = scratch + "/.err";
    std::vector<std::string> keep;
    std::string path = tool_path(tool);
    auto argv = argv_of(path, args, keep);
    int pid = fork();
    if (pid == 0) {
        // Files rather than pipes, so a tool with much output cannot block while the parent only
        // waits. They are opened before chdir, so a relative scratch path still holds.
        int o = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int n = open("/dev/null", O_RDONLY);
        dup2(n, 0);
        dup2(o, 1);
        dup2(e, 2);
        if (sim_root)
            setenv("ZT_SIM_ROOT", sim_root, 1);
        // 126 stands for a folder that could not be entered, 127 for a tool that could not be
        // started.
        if (cwd && chdir(cwd) != 0)
            _exit(126);
        execv(path.c_str(), argv.data());
        // _exit, because exit would run the test program's own exit handlers and flush its copied
        // buffers in the child.
        _exit(127);
    }
    Result r;
    r.status = wait_bounded(pid, timeout_ms);
    r.out = slurp(out_file);
    r.err = slurp(err_file);
    // In run_in the scratch folder is the tool's working folder, so the capture files must not
    // stay behind there.
    unlink(out_file.c_str());
    unlink(err_file.c_str());
    return r;
}
} // namespace

Result run_tool(const std::string& tool, const SimBox& box, const std::vector<std::string>& args,
                int timeout_ms) {
    return run_captured(tool, box.root(), box.root().c_str(), nullptr, args, timeout_ms);
}

Result run_in(const std::string& tool, const std::string& dir,
              const std::vector<std::string>& args) {
    // No ZT_SIM_ROOT is set here. The tool works on plain files in dir and has one minute.
    return run_captured(tool, dir, nullptr, dir.c_str(), args, 60000);
}

Running::Running(const std::string& tool, const SimBox& box) {
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    std::string path = tool_path(tool);
    std::vector<std::string> keep;
    auto argv = argv_of(path, {}, keep);
    pid_ = fork();
    if (pid_ == 0) {
        int n = open("/dev/null", O_RDONLY);
        dup2(n, 0);
        dup2(fds[1], 1);
        // Both outputs share one pipe, so the test sees them in the order they were written.
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        setenv("ZT_SIM_ROOT", box.root().c_str(), 1);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    // While the parent held this end open, the pipe would never report its end, even after the
    // tool had gone.
    close(fds[1]);
    fd_ = fds[0];
}

Running::~Running() {
    // finish sets pid_ to -1, and kill with -1 would signal every process it may reach.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0)
        close(fd_);
}

// False means no new output, be it a timeout or the end; eof_ tells which.
bool Running::read_some(int timeout_ms) {
    if (eof_)
        return false;
    pollfd p{fd_, POLLIN, 0};
    int r = poll(&p, 1, timeout_ms);
    if (r <= 0)
        return false;
    char buf[4096];
    ssize_t n = ::read(fd_, buf, sizeof buf);
    // A read error is treated like the end of the output.
    if (n <= 0) {
        eof_ = true;
        return false;
    }
    output_.append(buf, static_cast<size_t>(n));
    return true;
}

bool Running::wait_for(const std::string& text, int timeout_ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // Searches everything since the start, so a text that came before the call is found at once.
    while (output_.find(text) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        end - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0 || eof_)
            return false;
        read_some(static_cast<int>(left));
    }
    return true;
}

bool Running::quiet_for(int ms) {
    size_t before = output_.size();
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end && !eof_)
        read_some(10);
    // waitpid gives 0 only while the child is still running, so a tool that ended silently does
    // not count as quiet.
    return output_.size() == before && !eof_ && waitpid(pid_, nullptr, WNOHANG) == 0;
}

// SIGHUP is still pending for pid (sent, not yet taken by the process).
static bool hang_up_pending(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    const unsigned long long bit = 1ull << (SIGHUP - 1);
    // A signal sent to the whole process is listed under ShdPnd, one for a single thread under
    // SigPnd. Both labels are 7 characters long and are followed by a hexadecimal mask in which
    // signal n is bit n - 1.
    for (std::string line; std::getline(status, line);)
        if ((line.starts_with("SigPnd:") || line.starts_with("ShdPnd:")) &&
            (std::stoull(line.substr(7), nullptr, 16) & bit))
            return true;
    return false;
}

void Running::hang_up() {
    // Sent before the pipe is closed; otherwise a tool that was just writing could meet the broken
    // pipe first.
    kill(pid_, SIGHUP);
    close(fd_);
    // Keeps the destructor from closing it again, and eof_ keeps read_some and finish from using
    // it.
    fd_ = -1;
    eof_ = true;
    // Done once the tool has taken the signal (an ignored one is dropped at once).
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Returning earlier could let the test go on before the signal had any effect. poll without
    // descriptors is just a sleep of 1 ms.
    while (hang_up_pending(pid_) && std::chrono::steady_clock::now() < end)
        poll(nullptr, 0, 1);
}

int Running::finish(int timeout_ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // Empties the pipe first, since a tool blocked on a full pipe would never exit. The wait below
    // has its own limit, so the call can take up to twice timeout_ms.
    while (!eof_ && std::chrono::steady_clock::now() < end)
        read_some(50);
    int status = wait_bounded(pid_, timeout_ms);
    pid_ = -1;
    return status;
}

} // namespace onbox_test
