// A sandbox root for one run of the simulated selector (host build), with its device
// files, model file, media folders and the simulation's scripts and logs.
#pragma once

#include "snap_png.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zseltest {

namespace fs = std::filesystem;

struct RunResult {
    // The exit status, or -1 when the selector did not exit by itself, for example after a signal.
    int status = -1;
    std::string out, err;
};

// Use it in order: write files, keys and configuration, call run(), then look at the logs,
// snapshots and files left under the root. Paths given to its methods are those the selector sees;
// the root is put before them.
class Sandbox {
public:
    explicit Sandbox(const std::string& model = "DM7000") {
        std::string tmpl = (fs::temp_directory_path() / "ztsel-XXXXXX").string();
        // mkdtemp changes its argument in place, so the name is copied to a writable buffer with a
        // closing zero.
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back(0);
        root_ = mkdtemp(buf.data());
        for (const char* d : {"sim", "dev/fb", "dev/dbox", "dev/dvb/card0", "proc/bus", "tmp",
                              "var/tuxbox/plugins", "usr/bin", "mnt/cf", "mnt/usb", "hdd"})
            fs::create_directories(path(std::string("/") + d));
        for (const char* d : {"/dev/fb/0", "/dev/dbox/saa0", "/dev/dbox/avs0",
                              "/dev/dvb/card0/video0", "/dev/video"})
            write(d, "");
        write("/proc/bus/dreambox", "type=" + model + "\nmore=info\n");
        write("/sim/uname", "2.6.9\n");
        // Leaves a key file without any key press, so a test that sets no keys sees the waits run
        // out.
        keys({});
    }
    ~Sandbox() {
        // Any value of ZTSEL_KEEP, even an empty one, keeps the folder for a look after the test.
        if (!std::getenv("ZTSEL_KEEP"))
            fs::remove_all(root_);
    }
    // p must start with a slash, since the two parts are joined as they are.
    std::string path(const std::string& p) const { return root_ + p; }
    void write(const std::string& p, const std::string& text) const {
        // Missing parent folders are made first, so a test can name any depth at once.
        fs::create_directories(fs::path(path(p)).parent_path());
        std::ofstream(path(p), std::ios::binary) << text;
    }
    std::string read(const std::string& p) const {
        std::ifstream in(path(p), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Looks at the link itself, so a dangling symbolic link counts as existing.
    bool exists(const std::string& p) const { return fs::exists(fs::symlink_status(path(p))); }
    // An image folder with its start file ("go", or "sbin/init" on a DM7020).
    void image(const std::string& medium_dir, const std::string& name, bool dm7020 = false) {
        write(medium_dir + "/ztsel/" + name + (dm7020 ? "/sbin/init" : "/go"), "#!/bin/sh\n");
    }
    // Key chunks after the one that opening drops; each string is one read.
    void keys(const std::vector<std::string>& chunks) const {
        // This first chunk is the one dropped on opening; without it the test's first key would be
        // lost.
        std::string text = "-\n";
        for (const std::string& c : chunks)
            text += c + "\n";
        write("/sim/keys", text);
    }
    void config(const std::string& text, bool dm7020 = false) const {
        write(dm7020 ? "/usr/bin/ztsel.cfg" : "/var/tuxbox/plugins/ztsel.cfg", text);
    }
    std::string config_text(bool dm7020 = false) const {
        return read(dm7020 ? "/usr/bin/ztsel.cfg" : "/var/tuxbox/plugins/ztsel.cfg");
    }
    // Blocks until the selector ends. A second run in the same sandbox starts from the files the
    // first one left.
    RunResult run(const std::vector<std::string>& args = {}) const {
        RunResult r;
        std::string out = path("/run.out"), err = path("/run.err");
        pid_t pid = fork();
        if (pid == 0) {
            // Set in the child, so the test process keeps its own environment.
            setenv("ZT_SIM_ROOT", root_.c_str(), 1);
            // 126 tells a failed redirection from 127, a selector that could not be started.
            if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr))
                _exit(126);
            // ZTSEL_RUNNER: another command line for the selector, such as the box build
            // under the PowerPC emulator; words separated by blanks
            std::vector<std::string> words;
            std::istringstream runner(std::getenv("ZTSEL_RUNNER") ? std::getenv("ZTSEL_RUNNER")
                                                                  : ZTSEL_HOST_SIM);
            for (std::string w; runner >> w;)
                words.push_back(w);
            // The test's arguments follow the runner's words, so they reach the selector and not
            // the emulator before it.
            words.insert(words.end(), args.begin(), args.end());
            // The pointers lead into words, which must not change from here on.
            std::vector<char*> argv;
            for (std::string& w : words)
                argv.push_back(w.data());
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        int st = 0;
        waitpid(pid, &st, 0);
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        r.out = read("/run.out");
        r.err = read("/run.err");
        return r;
    }
    // Shell lines run, without their times.
    std::vector<std::string> shell_lines() const { return lines("/sim/shell.log", true); }
    std::vector<std::string> dev_lines() const { return lines("/sim/dev.log", true); }
    // Virtual time (ms) at which the first logged line containing text ran; -1 if none.
    long time_of(const std::string& log, const std::string& text) const {
        for (const std::string& l : lines(log, false)) {
            // The time stands after two leading characters and ends at the first blank: with that
            // blank at index 6, characters 2 to 5 are read, such as 6010.
            if (l.find(text) != std::string::npos)
                return std::stol(l.substr(2, l.find(' ') - 2));
        }
        return -1;
    }
    bool ran(const std::string& line) const {
        for (const std::string& l : shell_lines())
            if (l.substr(l.find(' ') + 1) == line)
                return true;
        return false;
    }
    // Needs a "snap name" chunk among the keys of the run before.
    Snapshot snap(const std::string& name) const { return load_snapshot(path("/snap/" + name)); }

private:
    std::vector<std::string> lines(const std::string& log, bool strip_time) const {
        std::vector<std::string> v;
        std::istringstream in(read(log));
        std::string l;
        while (std::getline(in, l))
            v.push_back(strip_time ? l.substr(l.find(' ') + 1) : l);
        return v;
    }
    std::string root_;
};

} // namespace zseltest
