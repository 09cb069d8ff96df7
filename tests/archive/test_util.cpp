/*
 * Implements the helpers of the archive tests: scratch folders, whole-file reading and writing,
 * repeatable test data, shell commands and work in a forked child. File helpers throw on failure,
 * so a broken setup ends the test instead of passing unnoticed. Run hands a command to the shell
 * as text, which is why paths must go through Quote first. InChild carries a string back through a
 * pipe, since nothing else the child changes in memory reaches the parent.
 */
#include "test_util.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace zttest {

ScratchDir::ScratchDir() {
    std::string tmpl = (fs::temp_directory_path() / "zt-archive-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so tmpl must be writable and afterwards holds
    // the real path.
    if (!mkdtemp(tmpl.data())) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = tmpl;
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    // Restore permissions a test may have taken away before removing.
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // The iterator opens a folder only when it is incremented, so adding the rights first lets
        // it enter a folder that a test had closed. Errors go to ec because a destructor must not
        // throw.
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
}

std::vector<std::string> ScratchDir::List() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(path_)) {
        names.push_back(e.path().filename().string());
    }
    // A directory iterator gives no fixed order, and tests compare the list as a whole.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        throw std::runtime_error("cannot read " + path);
    }
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    // A failed open is caught here too, since writing to a stream that is not open leaves it in
    // the failed state.
    if (!f) {
        throw std::runtime_error("cannot write " + path);
    }
}

void WriteFile(const std::string& path, const std::string& data) {
    WriteFile(path, std::vector<uint8_t>(data.begin(), data.end()));
}

bool FileExists(const std::string& path) {
    return fs::exists(path);
}

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) {
        b = uint8_t(rng());
    }
    return v;
}

std::vector<uint8_t> Text(size_t n, uint32_t seed) {
    static const char* words[] = {
        "the",      "box",    "flash",  "image",    "backup",    "restore", "channel",   "list",
        "settings", "boot",   "menu",   "remote",   "control",   "picture", "satellite", "receiver",
        "network",  "folder", "medium", "selector", "partition", "kernel",  "jffs2",     "cramfs",
        "and",      "of",     "to",     "with",     "is",        "a",       "in",        "for"};
    std::mt19937 rng(seed);
    std::vector<uint8_t> v;
    // The last word may run past n. The longest is 9 letters, 5 digits and a separator, 15 bytes,
    // so the size stays within n + 14 and the buffer is not moved.
    v.reserve(n + 16);
    int col = 0;
    while (v.size() < n) {
        // A few rare long words keep new strings coming after every clear.
        std::string w = words[rng() % std::size(words)];
        if (rng() % 16 == 0) {
            w += std::to_string(rng() % 100000);
        }
        v.insert(v.end(), w.begin(), w.end());
        col += int(w.size()) + 1;
        if (col > 70) {
            v.push_back('\n');
            col = 0;
        } else {
            v.push_back(' ');
        }
    }
    // Cuts to exactly n bytes, possibly in the middle of a word.
    v.resize(n);
    return v;
}

int Run(const std::string& command, std::string* out, bool mergeStderr) {
    // The redirection is added at the end of the text, so in a pipeline it covers the last command
    // only.
    std::string cmd = command + (mergeStderr ? " 2>&1" : " 2>/dev/null");
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
        return -1;
    }
    std::string text;
    char buf[65536];
    size_t n;
    // Reads to the end before pclose, so a command with much output is not stuck on a full pipe or
    // cut off.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
        text.append(buf, n);
    }
    int status = pclose(p);
    if (out) {
        *out = std::move(text);
    }
    // A command ended by a signal gives -1, as a failed popen does; no exit status has that value.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveTool(const std::string& name) {
    return Run("command -v " + Quote(name) + " >/dev/null") == 0;
}

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') {
            // Closes the quotes, adds an escaped quote and opens them again: it's becomes
            // 'it'\''s'.
            q += "'\\''";
        } else {
            q += c;
        }
    }
    return q + "'";
}

std::string SharedFixtures(const std::string& sub) {
    fs::path p = fs::path(ZT_SHARED_DIR) / "fixtures" / sub;
    return fs::is_directory(p) ? p.string() : std::string();
}

std::vector<int> FoldedValues(int n, int den, const std::function<int(int k)>& num,
                              bool fromHundred) {
    std::vector<int> v;
    for (int k = 1; k <= n; ++k) {
        int q = num(k) / den;
        const int r = num(k) % den;
        // Rounds in whole numbers, so no floating point error can tip a half: 5 / 2 has q = 2 and
        // r = 1, an exact half, and stays at the even 2, while 7 / 2 goes from 3 to 4.
        if (2 * r > den || (2 * r == den && q % 2 == 1)) {
            ++q;
        }
        const int value = fromHundred ? 100 - q : q;
        if (v.empty() || v.back() != value) {
            v.push_back(value);
        }
    }
    return v;
}

std::vector<int> ZeroToHundred() {
    std::vector<int> v;
    for (int p = 0; p <= 100; ++p) {
        v.push_back(p);
    }
    return v;
}

std::string InChild(const std::function<std::string()>& work) {
    int fds[2];
    if (pipe(fds) != 0) {
        return "pipe failed";
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string report;
        try {
            report = work();
        } catch (const std::exception& e) {
            report = std::string("exception: ") + e.what();
        }
        for (size_t done = 0; done < report.size();) {
            // write may take only part of the report, so the loop goes on from the bytes already
            // sent.
            const ssize_t n = write(fds[1], report.data() + done, report.size() - done);
            if (n <= 0) {
                break;
            }
            done += size_t(n);
        }
        // Ends the child without unwinding or exit handlers; otherwise its copies of the test's
        // objects, such as a ScratchDir, would delete the folder the parent still uses.
        _exit(0);
    }
    // While the parent held this end open, read would never see the end of the data.
    close(fds[1]);
    std::string report;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) {
        report.append(buf, size_t(n));
    }
    close(fds[0]);
    int status = 0;
    // Waits only after reading everything, as a child with a report larger than the pipe holds
    // could not finish before.
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "child ended abnormally";
    }
    return report;
}

bool InCi() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

} // namespace zttest
