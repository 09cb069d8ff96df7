// TIdFTP against the simulated box's FTP server.
#include "boxsim.h"
#include "idftp.h"
#include "net_test_util.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

bool exists(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

// A scratch folder on the host for local files of one test.
struct Scratch {
    std::string dir;
    Scratch() {
        // mkdtemp replaces the X characters in place with a unique suffix, so the template must be
        // a writable array and tests running side by side get separate folders.
        char tmpl[] = "/tmp/zt-ftptest.XXXXXX";
        dir = mkdtemp(tmpl);
    }
    ~Scratch() { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string path(const std::string& name) const { return dir + "/" + name; }
};

// A TIdFTP set up with the box's address and login, which counts its connection events and records
// each OnWork call as a pair of mode and count. The handlers capture this, so the object must stay
// where it was built. A test that sets its own OnWork leaves work empty.
struct Client {
    TIdFTP ftp;
    int connected = 0, disconnected = 0;
    std::vector<std::pair<int, int64_t>> work;
    explicit Client(const BoxSim& box) {
        ftp.Host = box.Address();
        ftp.Username = box.Options().user;
        ftp.Password = box.Options().password;
        ftp.OnConnected = [this] { ++connected; };
        ftp.OnDisconnected = [this] { ++disconnected; };
        ftp.OnWork = [this](int mode, int64_t count) { work.emplace_back(mode, count); };
    }
};

// A repeatable pattern: index 1 gives 7919 >> 3 = 989, cut to the byte 221. Each run of 2048 bytes
// holds every byte value, CR and LF included, so a transfer that converted line ends would fail
// the comparison.
std::string bytes(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char((i * 7919u) >> 3);
    return s;
}

std::string readAll(const std::string& p) {
    return BoxSim::ReadText(p);
}

// A good login, a wrong password, a login the server fails and an address with no server, each
// with a client of its own so that no state carries over. Where the message matters, try and catch
// replace EXPECT_THROW, which can't check the text.
TEST(TIdFTP, LoginOutcomes) {
    BoxSimOptions o;
    o.password = "s3cret";
    BoxSim box(o);
    {
        Client c(box);
        c.ftp.Connect();
        EXPECT_TRUE(c.ftp.Connected());
        EXPECT_EQ(c.connected, 1);
        try {
            c.ftp.Connect();
            ADD_FAILURE() << "second Connect did not throw";
        } catch (const EIdException& e) {
            EXPECT_STREQ(e.what(), "Already connected.");
        }
        // Nothing but Connect has run so far, so these commands in the server's log were sent by
        // Connect itself.
        const std::string log = readAll(box.FtpLog());
        EXPECT_NE(log.find("TYPE I"), std::string::npos);
        EXPECT_NE(log.find("SYST"), std::string::npos);
        c.ftp.Quit();
        EXPECT_FALSE(c.ftp.Connected());
        EXPECT_EQ(c.disconnected, 1);
        c.ftp.Quit(); // nothing when not connected
        EXPECT_EQ(c.disconnected, 1);
    }
    {
        Client c(box);
        c.ftp.Password = "wrong";
        try {
            c.ftp.Connect();
            ADD_FAILURE() << "wrong password accepted";
        } catch (const EIdException& e) {
            // The exception's text is the server's reply line, code included and without its line
            // end.
            EXPECT_STREQ(e.what(), "530 Login incorrect.");
        }
        EXPECT_FALSE(c.ftp.Connected());
        EXPECT_EQ(c.connected, 0);
    }
    // The client below has the right password, so the fault alone makes this login fail.
    box.SetFault(BoxSim::Fault::FtpLogin, true);
    {
        Client c(box);
        EXPECT_THROW(c.ftp.Connect(), EIdException);
        EXPECT_FALSE(c.ftp.Connected());
    }
    {
        // No server at all: the transport's error.
        TIdFTP ftp;
        ftp.Host = BoxSim::UnusedAddress();
        ftp.Username = "root";
        EXPECT_THROW(ftp.Connect(), EIdException);
        EXPECT_FALSE(ftp.Connected());
    }
}

TEST(TIdFTP, NoPasswordBoxTakesAnyPassword) {
    BoxSimOptions o;
    o.noPassword = true;
    BoxSim box(o);
    Client c(box);
    // Connect has to complete the login with an empty password too.
    c.ftp.Password = "";
    c.ftp.Connect();
    EXPECT_TRUE(c.ftp.Connected());
}

TEST(TIdFTP, TransfersAndFileOperations) {
    BoxSim box;
    Scratch tmp;
    Client c(box);
    c.ftp.Connect();

    const std::string data = bytes(300000);
    BoxSim::WriteText(tmp.path("up"), data);
    // Names with blanks and quotes travel unchanged.
    const std::string remote = "/tmp/a b'c\"d";
    c.ftp.Put(tmp.path("up"), remote);
    EXPECT_EQ(readAll(box.HostPath(remote)), data);
    ASSERT_FALSE(c.work.empty());
    // Mode 1 stands for sending and mode 0, checked after Get below, for receiving. The count is a
    // running total that must not go down and ends at the file's size, here 300000.
    EXPECT_EQ(c.work.back(), std::make_pair(1, int64_t(data.size())));
    for (size_t i = 1; i < c.work.size(); ++i)
        EXPECT_LE(c.work[i - 1].second, c.work[i].second);

    EXPECT_EQ(c.ftp.Size(remote), int64_t(data.size()));
    // A missing file is a result of -1, not an exception.
    EXPECT_EQ(c.ftp.Size("/tmp/none"), -1);

    // Drops the upload's reports, so that the checks below see those of the download alone.
    c.work.clear();
    c.ftp.Get(remote, tmp.path("down"));
    EXPECT_EQ(readAll(tmp.path("down")), data);
    ASSERT_FALSE(c.work.empty());
    EXPECT_EQ(c.work.back(), std::make_pair(0, int64_t(data.size())));

    // Get refuses an existing local file unless told to overwrite.
    try {
        // The file left by the Get above is the one in the way.
        c.ftp.Get(remote, tmp.path("down"));
        ADD_FAILURE() << "existing file overwritten";
    } catch (const EIdException& e) {
        EXPECT_STREQ(e.what(), "Destination file already exists.");
    }
    // The old file has 300000 bytes and the new text 12, so the comparison also shows that nothing
    // of the old content remains.
    c.ftp.Get("/proc/bus/dreambox", tmp.path("down"), true);
    EXPECT_EQ(readAll(tmp.path("down")), "type=DM7000\n");

    // A failed fetch leaves an empty local file and the connection up.
    try {
        c.ftp.Get("/tmp/none", tmp.path("missing"));
        ADD_FAILURE() << "missing file fetched";
    } catch (const EIdException& e) {
        EXPECT_EQ(std::string(e.what()).substr(0, 4), "550 ");
    }
    EXPECT_TRUE(exists(tmp.path("missing")));
    EXPECT_EQ(readAll(tmp.path("missing")), "");
    EXPECT_TRUE(c.ftp.Connected());

    // Put of a missing local file raises before anything is sent.
    EXPECT_THROW(c.ftp.Put(tmp.path("nofile"), "/tmp/x"), EIdException);

    // Folders
    EXPECT_EQ(c.ftp.RetrieveCurrentDir(), "/");
    c.ftp.ChangeDir("/var/tuxbox/config");
    EXPECT_EQ(c.ftp.RetrieveCurrentDir(), "/var/tuxbox/config");
    // A refused change must leave the current folder as it was, which the next check asks the
    // server to confirm.
    EXPECT_THROW(c.ftp.ChangeDir("/nowhere"), EIdException);
    EXPECT_EQ(c.ftp.RetrieveCurrentDir(), "/var/tuxbox/config");
    // Relative names follow the server's current folder.
    c.ftp.Put(tmp.path("up"), "rel");
    EXPECT_TRUE(exists(box.HostPath("/var/tuxbox/config/rel")));

    // The entry "old" shows that List replaces what the vector held instead of adding to it.
    std::vector<std::string> names = {"old"};
    c.ftp.List(names, ".", false);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"enigma", "rel"}));
    std::vector<std::string> details;
    // The blanks around the dot must make no difference: the same two entries are expected as for
    // "." above.
    c.ftp.List(details, " . ", true);
    ASSERT_EQ(details.size(), 2u);
    std::sort(details.begin(), details.end()); // "-rw..." before "drw..."
    EXPECT_EQ(details[1][0], 'd');
    EXPECT_NE(details[1].find(" enigma"), std::string::npos);
    // The two lines are joined because this check doesn't depend on which of them names the file.
    EXPECT_NE((details[0] + details[1]).find(" rel"), std::string::npos);
    EXPECT_EQ((details[0] + details[1]).find('\r'), std::string::npos);

    c.ftp.Delete("rel");
    EXPECT_FALSE(exists(box.HostPath("/var/tuxbox/config/rel")));
    try {
        c.ftp.Delete("rel");
        ADD_FAILURE() << "deleted twice";
    } catch (const EIdException& e) {
        EXPECT_EQ(std::string(e.what()).substr(0, 4), "550 ");
    }
    c.ftp.Noop();
    // Size after a listing (which switches curl to ASCII) still works.
    EXPECT_EQ(c.ftp.Size(remote), int64_t(data.size()));
    // A line break in a name could smuggle in a second command.
    EXPECT_THROW(c.ftp.Delete("x\r\nDELE /tmp/a b'c\"d"), EIdException);
    // This is the file named after the line break; it would be gone if that part had reached the
    // server as a command.
    EXPECT_TRUE(exists(box.HostPath(remote)));
    EXPECT_TRUE(c.ftp.Connected());
    // Still one connect event after all the refusals above, so no operation has quietly logged in
    // again.
    EXPECT_EQ(c.connected, 1);
}

TEST(TIdFTP, OperationsFromTheWorkHandler) {
    BoxSim box;
    Scratch tmp;
    const std::string data = bytes(3 << 20);
    BoxSim::WriteText(box.HostPath("/tmp/big"), data);
    {
        // Noop while a transfer runs does nothing; another operation is refused.
        Client c(box);
        c.ftp.Connect();
        // Counted so that the test can't pass without the handler having run: with no call during
        // the transfer, refused stays 0 and the check below fails.
        int refused = 0;
        c.ftp.OnWork = [&](int, int64_t) {
            c.ftp.Noop();
            // The refusal is caught here so that it doesn't leave the handler and disturb the
            // running Get.
            try {
                c.ftp.Size("/tmp/big");
            } catch (const EIdException& e) {
                EXPECT_STREQ(e.what(), "FTP busy.");
                ++refused;
            }
        };
        c.ftp.Get("/tmp/big", tmp.path("a"));
        EXPECT_EQ(readAll(tmp.path("a")), data);
        EXPECT_GT(refused, 0);
        EXPECT_TRUE(c.ftp.Connected());
    }
    {
        // Quit from the work handler (the window closing) ends the transfer and the session.
        Client c(box);
        c.ftp.Connect();
        // Waits for a count above 0, so that Quit comes after data has moved. Further calls do no
        // harm, since Quit does nothing once disconnected.
        c.ftp.OnWork = [&](int, int64_t count) {
            if (count > 0)
                c.ftp.Quit();
        };
        EXPECT_THROW(c.ftp.Get("/tmp/big", tmp.path("b")), EIdException);
        EXPECT_FALSE(c.ftp.Connected());
        // Quit and the broken transfer both end the session, yet OnDisconnected may fire only
        // once.
        EXPECT_EQ(c.disconnected, 1);
        EXPECT_THROW(c.ftp.Noop(), EIdException);
        // The same object must be usable again after such an end.
        c.ftp.Connect();
        EXPECT_EQ(c.ftp.Size("/tmp/big"), int64_t(data.size()));
    }
}

TEST(TIdFTP, RefusedTransferKeepsTheSession) {
    BoxSim box;
    Scratch tmp;
    Client c(box);
    c.ftp.Connect();
    // A folder other than the "/" a new login starts in, so that the check of the current folder
    // below would expose a hidden reconnect.
    c.ftp.ChangeDir("/var");
    BoxSim::WriteText(tmp.path("f"), "x");
    try {
        c.ftp.Put(tmp.path("f"), "/nodir/f");
        ADD_FAILURE() << "stored into a missing folder";
    } catch (const EIdException& e) {
        // Only the first digit is checked: any permanent refusal will do, whichever code the
        // server picks.
        EXPECT_EQ(std::string(e.what()).substr(0, 1), "5") << e.what();
    }
    std::vector<std::string> list;
    EXPECT_THROW(c.ftp.List(list, "/nodir", true), EIdException);
    EXPECT_TRUE(c.ftp.Connected());
    EXPECT_EQ(c.disconnected, 0);
    EXPECT_EQ(c.ftp.RetrieveCurrentDir(), "/var");
    c.ftp.Put(tmp.path("f"), "f");
    EXPECT_EQ(readAll(box.HostPath("/var/f")), "x");
}

TEST(TIdFTP, DataConnectionGoesToTheControlAddress) {
    BoxSimOptions o;
    // A PASV reply naming an address where nothing answers.
    o.faults = {"ftp-pasv-address=" + BoxSim::UnusedAddress()};
    BoxSim box(o);
    Scratch tmp;
    Client c(box);
    // Keeps the wait short if the client were to try the address named in the reply.
    c.ftp.ConnectTimeout = 3000;
    c.ftp.Connect();
    BoxSim::WriteText(tmp.path("f"), "data\n");
    c.ftp.Put(tmp.path("f"), "/tmp/f");
    c.ftp.Get("/tmp/f", tmp.path("g"));
    EXPECT_EQ(readAll(tmp.path("g")), "data\n");
    std::string named = BoxSim::UnusedAddress();
    std::replace(named.begin(), named.end(), '.', ',');
    EXPECT_NE(readAll(box.FtpLog()).find("227 Entering passive mode (" + named + ","),
              std::string::npos);
}

TEST(TIdFTP, ConnectionDroppedDuringTransfer) {
    BoxSim box;
    Scratch tmp;
    const std::string data = bytes(2 << 20);
    BoxSim::WriteText(box.HostPath("/tmp/big"), data);
    BoxSim::WriteText(tmp.path("big"), data);
    // Both files hold 2097152 bytes, far more than the 100000 given here.
    box.SetFault(BoxSim::Fault::FtpDrop, true, "100000");
    // Each direction needs a new client, because the drop ends the session. Streaming upload into
    // the checks tells which direction failed.
    for (bool upload : {false, true}) {
        Client c(box);
        c.ftp.Connect();
        if (upload)
            EXPECT_THROW(c.ftp.Put(tmp.path("big"), "/tmp/big2"), EIdException);
        else
            EXPECT_THROW(c.ftp.Get("/tmp/big", tmp.path("got")), EIdException);
        EXPECT_FALSE(c.ftp.Connected()) << upload;
        EXPECT_EQ(c.disconnected, 1) << upload;
        EXPECT_THROW(c.ftp.Noop(), EIdException);
    }
}

TEST(TIdFTP, ServerClosingAnIdleConnectionIsNoticed) {
    BoxSim box;
    Client c(box);
    c.ftp.Connect();
    // The box's FTP server goes away: the idle control connection is closed.
    int pid = 0;
    std::ifstream(box.Dir() + "/pids/ftpd") >> pid;
    // A pid of 0 would make kill signal the test's own process group, so the test has to stop here
    // if the file gave none.
    ASSERT_GT(pid, 0);
    kill(pid, SIGKILL);
    // Its sockets are closed once it has ended (as a zombie it holds none).
    ASSERT_TRUE(waitUntil([pid] { return ProcessEnded(pid); }, 10000));
    try {
        // The client learns of the closed connection through this call, which must raise and also
        // bring its state and its event up to date.
        c.ftp.Noop();
        ADD_FAILURE() << "no error on a closed connection";
    } catch (const EIdException&) {
    }
    EXPECT_FALSE(c.ftp.Connected());
    EXPECT_EQ(c.disconnected, 1);
}

TEST(TIdFTP, BoxThatStopsAnsweringTimesOut) {
    BoxSim box;
    Client c(box);
    // Shortens the wait for a reply; the frozen box sends none, so the timeout is what ends the
    // Noop below.
    c.ftp.ReadTimeout = 1500;
    c.ftp.Connect();
    box.Freeze();
    EXPECT_THROW(c.ftp.Noop(), EIdException);
    EXPECT_FALSE(c.ftp.Connected());
    EXPECT_EQ(c.disconnected, 1);
    // The next client can log in only while the box answers.
    box.Thaw();
    // Quit on a box that stopped answering gives up after a short wait for the reply (the
    // bound is loose: without it the wait would last minutes).
    Client q(box);
    // This client keeps the default ReadTimeout, so a quick return below comes from Quit's own
    // limit and not from a shortened setting.
    q.ftp.Connect();
    box.Freeze();
    const auto t0 = std::chrono::steady_clock::now();
    // Unlike Noop, Quit must not throw when the reply stays out; it still has to close the
    // connection and report it once.
    q.ftp.Quit();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
    EXPECT_FALSE(q.ftp.Connected());
    EXPECT_EQ(q.disconnected, 1);
    box.Thaw();
}

} // namespace
