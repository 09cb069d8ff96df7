// One simulated box on 127.0.0.N (telnet 23, FTP 21, web interface inside the box), for
// tests: started by the constructor or Start(), stopped with every one of its processes by
// Stop() or the destructor. A watchdog stops it as well when the test process dies.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct BoxSimOptions {
    // The box's address: empty for a free one, which the box holds for as long as it runs
    // (boxes of test runs sharing a machine never meet); "127.0.0.N" or another loopback
    // address for a fixed one.
    std::string address;
    std::string model = "DM7000"; // DM7000, DM7020, DM500, DM5620, or "none"
    std::string user = "root";
    std::string password = "quilvent";
    bool noPassword = false; // the box asks no password
    // Media the box has: "cf", "usb", "hdd", each optionally "=SIZE" and ":STATE" words
    // ("cf,hdd=30G", "usb=1G:blank:busy"; states blank, disc, part1, busy, see README.md).
    // Their devices (disc, part1) mount for real onto a folder of the box that keeps its files.
    std::string media;
    // The NFS export the box can mount, "SERVER:/EXPORT[=SIZE]" (any other export fails), or
    // "hang" (every NFS mount hangs until interrupted); empty: no NFS server.
    std::string nfs;
    // Image folders "MEDIUM/NAME" (cf, usb, hdd, nfs): MEDIUM/ztsel/NAME with its imagename
    // file; NAME is taken as it stands, hostile ones included.
    std::vector<std::string> images;
    // Host file -> path in the box tree, copied before the box starts.
    std::vector<std::pair<std::string, std::string>> files;
    // Faults switched on at start: "ftp-login", "ftp-drop[=BYTES]", "ftp-pasv-address=ADDR",
    // "telnet-drop".
    std::vector<std::string> faults;
    int timeoutSec = 900; // the box stops itself after this long
};

class BoxSim {
public:
    // FtpPasvAddress: PASV replies name the address given as value instead of the box's.
    enum class Fault { FtpLogin, FtpDrop, FtpPasvAddress, TelnetDrop };

    // Starts a box on a free address with the defaults (DM7000, root / quilvent).
    BoxSim();
    explicit BoxSim(const BoxSimOptions& options);
    ~BoxSim();
    BoxSim(const BoxSim&) = delete;
    BoxSim& operator=(const BoxSim&) = delete;

    void Start(); // throws std::runtime_error with the script's message
    void Stop();
    bool Running() const;

    const BoxSimOptions& Options() const { return opt_; }
    const std::string& Address() const { return address_; } // "127.A.B.C"
    const std::string& Dir() const { return dir_; }
    std::string Root() const;       // the box's "/" on the host
    std::string FtpLog() const;     // pyftpdlib's log of commands and replies
    std::string WebLog() const;     // one line per web call: "GET /cgi-bin/x?query user=U"
    std::string StandInLog() const; // one line per box-only command: "name args"
    // The content of a box file as the box sees it (media and the flash file system are
    // mounted only inside the box, so HostPath does not reach them). Throws when it cannot be
    // read; path must not hold a single quote.
    std::string BoxFile(const std::string& boxPath);
    // Host path of a box path ("/tmp/x" -> Root() + "/tmp/x").
    std::string HostPath(const std::string& boxPath) const;

    // Runs a shell command line inside the box as its root shell; returns the exit status,
    // stdout (and stderr) in *out. Limited to timeoutMs.
    int Exec(const std::string& command, std::string* out = nullptr, int timeoutMs = 30000);

    void SetFault(Fault f, bool on, const std::string& value = "");
    void DropSessions(); // drops every telnet session, as the box's reboot does
    void Freeze();       // the box stops answering (its processes are stopped)
    void Thaw();

    // A loopback address where no box is ever started and nothing of the tests listens
    // (boxes take 127.77.0.0/22), for tests that need an address nothing answers on.
    static std::string UnusedAddress() { return "127.78.0.1"; }
    // Addresses for tests that listen themselves (a server that never speaks): k of 1..254,
    // apart from the boxes and from UnusedAddress.
    static std::string OwnListenerAddress(int k) { return "127.78.1." + std::to_string(k); }

    static std::string ReadText(const std::string& hostPath);
    static void WriteText(const std::string& hostPath, const std::string& text);
    static const char* Script(); // path of boxsim.sh

private:
    int run(const std::vector<std::string>& args, std::string* out, int timeoutMs);

    BoxSimOptions opt_;
    std::string address_;
    std::string dir_;
    bool started_ = false;
};
