// TTnCnx against the simulated box's telnet server, and its option handling against a
// scripted peer where the box's server cannot produce the case.
#include "boxsim.h"
#include "net_test_util.h"
#include "tncnx.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Collects what a TTnCnx delivers.
struct Session {
    TTnCnx tn;
    QByteArray text;
    int maxChunk = 0;
    int chunks = 0;
    int connected = -1;
    int closed = 0;

    explicit Session(const QString& host) {
        tn.Host = host;
        QObject::connect(&tn, &TTnCnx::DataAvailable, [this](const QByteArray& c) {
            text += c;
            maxChunk = std::max(maxChunk, int(c.size()));
            ++chunks;
        });
        QObject::connect(&tn, &TTnCnx::SessionConnected, [this](int e) { connected = e; });
        QObject::connect(&tn, &TTnCnx::SessionClosed, [this] { ++closed; });
    }
    bool waitFor(const QByteArray& what, int ms = 10000) {
        return waitUntil([&] { return text.contains(what); }, ms);
    }
    // Sends a line and waits for the prompt after it.
    QByteArray command(const std::string& line, int ms = 10000) {
        text.clear();
        tn.SendStr(line + "\r");
        waitUntil([&] { return text.contains("\nZT>"); }, ms);
        return text;
    }
    bool login(const std::string& user = "root", const std::string& pass = "quilvent") {
        tn.Connect();
        if (!waitFor("login: "))
            return false;
        tn.SendStr(user + "\r");
        if (!pass.empty()) {
            if (!waitFor("Password: "))
                return false;
            tn.SendStr(pass + "\r");
        }
        if (!waitFor("# "))
            return false;
        text.clear();
        tn.SendStr("PS1=\"ZT>\"\r");
        // The echo of the assignment holds "ZT>" once; the prompt is the second.
        return waitUntil([&] { return text.count("ZT>") >= 2; }, 10000);
    }
};

TEST(TTnCnx, LogsInAndRunsCommands) {
    BoxSim box;
    Session s(QString::fromStdString(box.Address()));
    ASSERT_TRUE(s.login()) << s.text.toStdString();
    EXPECT_EQ(s.connected, 0);
    EXPECT_TRUE(s.tn.IsConnected());
    const QByteArray out = s.command("cat /proc/bus/dreambox");
    EXPECT_TRUE(out.contains("type=DM7000\r\n")) << out.toStdString();
    // The login shell's profile makes PowerPC programs run as on a 405.
    EXPECT_TRUE(s.command("echo cpu=$QEMU_CPU").contains("cpu=405\r\n"));
}

TEST(TTnCnx, LongCommandLineIsNotWrapped) {
    BoxSim box;
    Session s(QString::fromStdString(box.Address()));
    ASSERT_TRUE(s.login());
    const std::string word(300, 'w');
    const QByteArray out = s.command("echo " + word);
    // Echo of the line and the output, each unbroken.
    EXPECT_EQ(out.count(QByteArray::fromStdString(word)), 2) << out.toStdString();
}

TEST(TTnCnx, ChunksAreAtMost2048BytesAndLoseNothing) {
    BoxSim box;
    Session s(QString::fromStdString(box.Address()));
    ASSERT_TRUE(s.login());
    const QByteArray out = s.command("yes 0123456789abcdef | head -n 4000");
    EXPECT_LE(s.maxChunk, TTnCnx::MaxChunk);
    EXPECT_EQ(out.count("0123456789abcdef\r\n"), 4000);
}

TEST(TTnCnx, IacBytesPassBothWays) {
    BoxSim box;
    Session s(QString::fromStdString(box.Address()));
    ASSERT_TRUE(s.login());
    // Box to us: the server doubles 0xFF, we undouble it.
    QByteArray out = s.command("printf 'a\\377b\\n'");
    EXPECT_TRUE(out.contains("a\xff"
                             "b\r\n"))
        << out.toHex().toStdString();
    // Us to the box: a doubled 0xFF arrives as one byte.
    s.text.clear();
    // The shell hands the terminal back to cooked mode before it runs a line, so output of
    // the line shows that head reads in cooked mode ('' keeps the echo from matching).
    s.tn.SendStr("echo rea''dy; head -c 4 > /tmp/ff\r");
    ASSERT_TRUE(s.waitFor("ready\r\n"));
    s.text.clear();
    s.tn.SendStr("x\xffy\r");
    EXPECT_TRUE(waitUntil([&] { return s.text.contains("ZT>"); }, 10000));
    EXPECT_EQ(BoxSim::ReadText(box.HostPath("/tmp/ff")), "x\xffy\n");
}

TEST(TTnCnx, ReportsRefusedConnectionAndDrops) {
    // Nothing listens on this address.
    Session none(QString::fromStdString(BoxSim::UnusedAddress()));
    none.tn.Connect();
    ASSERT_TRUE(waitUntil([&] { return none.connected >= 0; }, 10000));
    EXPECT_NE(none.connected, 0);
    EXPECT_FALSE(none.tn.IsConnected());

    BoxSimOptions o;
    BoxSim box(o);
    {
        Session s(QString::fromStdString(box.Address()));
        ASSERT_TRUE(s.login());
        box.DropSessions();
        EXPECT_TRUE(waitUntil([&] { return s.closed == 1; }, 10000));
        EXPECT_FALSE(s.tn.IsConnected());
    }
    {
        // The web interface's reboot drops the session as a real box does.
        Session s(QString::fromStdString(box.Address()));
        ASSERT_TRUE(s.login());
        s.tn.SendStr("wget -O /dev/null 'http://root:quilvent@" + box.Address() +
                     "/cgi-bin/admin?command=reboot'\r");
        EXPECT_TRUE(waitUntil([&] { return s.closed == 1; }, 10000));
    }
    {
        // So does a restart through the front processor, as the flash tools make it.
        Session s(QString::fromStdString(box.Address()));
        ASSERT_TRUE(s.login());
        s.tn.SendStr("echo '2 0' >> /dev/dbox/fp0.requests\r");
        EXPECT_TRUE(waitUntil([&] { return s.closed == 1; }, 10000));
    }
    {
        // And the reboot tool of a DM7020 image.
        Session s(QString::fromStdString(box.Address()));
        ASSERT_TRUE(s.login());
        s.tn.SendStr("echo 'reboot RESTART' >> /dev/reboot.requests\r");
        EXPECT_TRUE(waitUntil([&] { return s.closed == 1; }, 10000));
    }
    box.SetFault(BoxSim::Fault::TelnetDrop, true);
    {
        Session s(QString::fromStdString(box.Address()));
        s.tn.Connect();
        EXPECT_TRUE(waitUntil([&] { return s.closed == 1; }, 10000));
        EXPECT_EQ(s.connected, 0);
        EXPECT_FALSE(s.text.contains("login"));
    }
}

TEST(TTnCnx, CloseEndsTheSessionAndConnectReopens) {
    BoxSim box;
    Session s(QString::fromStdString(box.Address()));
    ASSERT_TRUE(s.login());
    s.tn.Close();
    EXPECT_EQ(s.closed, 1);
    EXPECT_FALSE(s.tn.IsConnected());
    s.text.clear();
    ASSERT_TRUE(s.login());
    EXPECT_THROW(
        {
            TTnCnx t;
            t.Host = "no-such-host.invalid";
            t.Connect();
        },
        std::runtime_error);
}

// Option handling where the byte sequence must be exact: a scripted peer.
TEST(TTnCnx, AnswersOptionsAndDropsNulAfterCr) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress("127.0.0.1"), 0));
    Session s("127.0.0.1");
    s.tn.Port = server.serverPort();
    s.tn.Connect();
    ASSERT_TRUE(waitUntil([&] { return server.hasPendingConnections(); }, 5000));
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
    ASSERT_TRUE(waitUntil([&] { return s.connected == 0; }, 5000));
    // DO ECHO, WILL ECHO, WILL SGA, DO TTYPE + SEND, then text with CR NUL and IAC IAC.
    peer->write(QByteArray("\xff\xfd\x01\xff\xfb\x01\xff\xfb\x03\xff\xfd\x18"
                           "\xff\xfa\x18\x01\xff\xf0"
                           "a\r\0b\r\nc\xff\xff"
                           "d",
                           28));
    peer->flush();
    ASSERT_TRUE(waitUntil([&] { return s.text.size() >= 8; }, 5000));
    EXPECT_EQ(s.text, QByteArray("a\rb\r\nc\xff"
                                 "d"));
    QByteArray got;
    waitUntil(
        [&] {
            got += peer->readAll();
            return got.contains(QByteArray("VT100\xff\xf0"));
        },
        5000);
    EXPECT_TRUE(got.contains(QByteArray("\xff\xfc\x01", 3))) << "WONT ECHO";
    EXPECT_TRUE(got.contains(QByteArray("\xff\xfd\x01", 3))) << "DO ECHO";
    EXPECT_TRUE(got.contains(QByteArray("\xff\xfd\x03", 3))) << "DO SGA";
    EXPECT_TRUE(got.contains(QByteArray("\xff\xfb\x1f", 3))) << "WILL NAWS";
    EXPECT_TRUE(got.contains(QByteArray("\xff\xfa\x18\x00VT100\xff\xf0", 11))) << "TTYPE IS";
    // The server agrees to NAWS: the window size follows (width 4000 = 0x0fa0, height 50).
    peer->write(QByteArray("\xff\xfd\x1f", 3));
    got.clear();
    EXPECT_TRUE(waitUntil(
        [&] {
            got += peer->readAll();
            return got.contains(QByteArray("\xff\xfa\x1f\x0f\xa0\x00\x32\xff\xf0", 9));
        },
        5000))
        << got.toHex().toStdString();
    // A new window size goes out at once.
    got.clear();
    s.tn.SetWindowSize(132, 43);
    EXPECT_TRUE(waitUntil(
        [&] {
            got += peer->readAll();
            return got.contains(QByteArray("\xff\xfa\x1f\x00\x84\x00\x2b\xff\xf0", 9));
        },
        5000))
        << got.toHex().toStdString();
    // Sending doubles 0xFF.
    got.clear();
    s.tn.SendStr("\xff"
                 "z");
    EXPECT_TRUE(waitUntil(
        [&] {
            got += peer->readAll();
            return got.contains(QByteArray("\xff\xffz", 3));
        },
        5000));
    peer->close();
    EXPECT_TRUE(waitUntil([&] { return s.closed == 1; }, 5000));
}

} // namespace
