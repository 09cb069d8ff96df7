#include <gtest/gtest.h>

#include <functional>

#include <stdexcept>

#include "app/main_state.h"
#include "connection/box_command.h"
#include "connection/connection_logic.h"

namespace {

using conn::WaitEnd;

// A wait against a clock that moves 10 ms a pass; step(pass) is what happens during a pass
// (lines parsed, input from the box) and returns false once the connection is gone.
struct FakeWait {
    int64_t now = 0, input = 0;
    int passes = 0;
    bool seen = false, stop = false;
    std::function<bool(int)> step = [](int) { return true; };

    WaitEnd Run(int limitMs, int silenceMs = 0) {
        conn::WaitHooks h;
        h.done = [this] { return seen; };
        h.pass = [this] {
            now += 10;
            return step(++passes);
        };
        h.nowMs = [this] { return now; };
        h.inputMs = [this] { return input; };
        h.stop = [this] { return stop; };
        return conn::RunBoxWait(h, limitMs, silenceMs);
    }
};

TEST(BoxWait, LimitWithoutLinesEndsAfter201Passes) {
    FakeWait w;
    EXPECT_EQ(w.Run(2000), WaitEnd::TimedOut);
    EXPECT_EQ(w.passes, 201);
}

// A pass in which a line arrives: the prompt counts only when it is the last line parsed
// before the next pass begins.
TEST(BoxWait, OnlyTheLastLineBeforeAPassCounts) {
    FakeWait w;
    w.step = [&](int pass) {
        if (pass == 3) {
            w.seen = true;  // a prompt line ...
            w.seen = false; // ... and another line in the same pass
        }
        if (pass == 5)
            w.seen = true;
        return true;
    };
    EXPECT_EQ(w.Run(0), WaitEnd::Done);
    EXPECT_EQ(w.passes, 5);
}

TEST(BoxWait, DroppedConnectionEndsEvenWithoutLimit) {
    FakeWait w;
    w.step = [](int pass) { return pass < 4; };
    EXPECT_EQ(w.Run(0), WaitEnd::Dropped);
    EXPECT_EQ(w.passes, 4);

    // What the box said before it went still counts.
    FakeWait last;
    last.step = [&](int pass) {
        last.seen = true;
        return pass < 2;
    };
    EXPECT_EQ(last.Run(0), WaitEnd::Done);
}

TEST(BoxWait, SilenceEndsAWaitWithoutLimit) {
    struct Case {
        const char* name;
        int64_t inputBefore; // the box's last input before the wait (ms on the wait's clock)
        int inputEveryMs;    // the box sends something this often during the wait (0 never)
        WaitEnd end;
        int64_t endsAfterMs;
    };
    for (const Case& c : {
             // Nothing at all: ends once 30 s have passed since the wait began.
             Case{"silent", 0, 0, WaitEnd::Silent, 30010},
             // Input long before the wait (an FTP transfer ran meanwhile) does not shorten it.
             Case{"old input", -60000, 0, WaitEnd::Silent, 30010},
             // A box that keeps printing is never silent; the wait goes on until done.
             Case{"talking", 0, 20000, WaitEnd::Done, 100000},
         }) {
        FakeWait w;
        w.input = c.inputBefore;
        w.step = [&](int) {
            if (c.inputEveryMs && w.now % c.inputEveryMs == 0)
                w.input = w.now;
            if (w.now >= 100000)
                w.seen = true;
            return true;
        };
        EXPECT_EQ(w.Run(0, 30000), c.end) << c.name;
        EXPECT_EQ(w.now, c.endsAfterMs) << c.name;
    }
}

TEST(BoxWait, StopAskedForEndsBeforeTheNextPass) {
    FakeWait w;
    w.step = [&](int pass) {
        w.stop = pass == 3;
        return true;
    };
    EXPECT_EQ(w.Run(0, 30000), WaitEnd::Stopped);
    EXPECT_EQ(w.passes, 3);
}

TEST(BoxWait, MessagesNameWhatTheBoxWasDoing) {
    EXPECT_STREQ(conn::EConnectionLost().what(),
                 "The connection to the box was lost while waiting for it to answer.");
    EXPECT_STREQ(conn::EConnectionLost("It was writing.").what(),
                 "The connection to the box was lost while waiting for it to answer. It was "
                 "writing.");
    const std::string silent = conn::EBoxSilent(30, "").what();
    EXPECT_EQ(silent.rfind("The box has not answered for 30 seconds", 0), 0u) << silent;
    EXPECT_NE(silent.find("switched on"), std::string::npos) << silent;
    EXPECT_NE(std::string(conn::EBoxSilent(30, "It was writing.").what()).find("It was writing."),
              std::string::npos);
}

TEST(BoxWait, ActivityIsNotedForItsScopeOnly) {
    TForm1State s;
    s.SilenceLimitMs = 2000;
    {
        conn::BoxActivity a(s, "erasing", true, 10);
        EXPECT_EQ(s.BoxActivityText, "erasing");
        EXPECT_EQ(conn::SilenceLimit(s), 20000);
        EXPECT_TRUE(s.BoxBeingWritten);
        {
            conn::BoxActivity b(s, "reading");
            EXPECT_EQ(conn::SilenceLimit(s), 2000);
            EXPECT_FALSE(s.BoxBeingWritten);
        }
        EXPECT_EQ(s.BoxActivityText, "erasing");
        EXPECT_TRUE(s.BoxBeingWritten);
    }
    EXPECT_EQ(s.BoxActivityText, "");
    EXPECT_EQ(conn::SilenceLimit(s), 2000);
    EXPECT_FALSE(s.BoxBeingWritten);
}

// A flash is never left half written: a stop asked for before its writing begins keeps the
// writing tool from being started.
TEST(BoxWait, StopAskedBeforeTheWritingBeginsEndsTheOperationThere) {
    TForm1State s;
    s.StopRequested = true;
    EXPECT_THROW(conn::BoxActivity(s, "writing", true), conn::EOperationStopped);
    EXPECT_FALSE(s.BoxBeingWritten);
    EXPECT_EQ(s.BoxActivityText, "");
    conn::BoxActivity reading(s, "reading"); // what only reads may still begin
    EXPECT_EQ(s.BoxActivityText, "reading");
}

struct ModelCase {
    const char* line;
    int64_t enigmaSh; // -2: the size query fails
    const char* prefix;
    bool dm7020, newLayout;
    const char* cf;
    const char* selectorDir;
    const char* initDir;
};

class ModelTable : public ::testing::TestWithParam<ModelCase> {};

TEST_P(ModelTable, Fields) {
    const auto& c = GetParam();
    TForm1State s;
    // What an earlier box left behind.
    s.IsDM7020 = !c.dm7020;
    s.BoxNewLayout = true;
    s.ModelPrefix = "DM7020 ";
    s.InitDir = "x";
    int asked = 0;
    conn::ApplyModelLine(s, c.line, [&]() -> int64_t {
        ++asked;
        if (c.enigmaSh == -2)
            throw std::runtime_error("550 no such file");
        return c.enigmaSh;
    });
    conn::SetLayoutDirs(s);
    EXPECT_EQ(s.ModelPrefix, c.prefix);
    EXPECT_EQ(s.IsDM7020, c.dm7020);
    EXPECT_EQ(s.BoxNewLayout, c.newLayout);
    EXPECT_EQ(s.CfDevicePrefix, c.cf);
    EXPECT_EQ(s.SelectorDir, c.selectorDir);
    EXPECT_EQ(s.InitDir, c.initDir);
    EXPECT_EQ(asked, c.dm7020 ? 1 : 0);
}

const char* kHost0 = "/dev/ide/host0/bus0/target0/lun0/";
const char* kHost1 = "/dev/ide/host1/bus0/target0/lun0/";
const char* kPlugins = "/tmp/jf/tuxbox/plugins";

INSTANTIATE_TEST_SUITE_P(
    Cases, ModelTable,
    ::testing::Values(ModelCase{"type=DM7000", 5, "DM7000 ", false, false, kHost0, kPlugins, ""},
                      ModelCase{"DM500 something", 5, "DM500 ", false, false, kHost0, kPlugins, ""},
                      ModelCase{"type=DM5620", 5, "DM5620 ", false, false, kHost0, kPlugins, ""},
                      ModelCase{"type=DM7020", 5, "DM7020 ", true, true, kHost1, "/tmp/jf/usr/bin",
                                "/tmp/jf/sbin"},
                      ModelCase{"type=DM7020", 4, "DM7020 ", true, false, kHost1, "/tmp/jf/usr/bin",
                                "/tmp/jf/sbin"},
                      ModelCase{"type=DM7020", -1, "DM7020 ", true, false, kHost1,
                                "/tmp/jf/usr/bin", "/tmp/jf/sbin"},
                      ModelCase{"type=DM7020", -2, "DM7020 ", true, false, kHost1,
                                "/tmp/jf/usr/bin", "/tmp/jf/sbin"},
                      ModelCase{"type=DM800", 5, "", false, false, kHost0, kPlugins, ""},
                      ModelCase{"", 5, "", false, false, kHost0, kPlugins, ""}));

TEST(WorkPercent, LargeTransferNeverWraps) {
    const int64_t size = 30000000;
    int last = -1;
    for (int64_t count = 0; count <= size; count += 65536) {
        const auto p = conn::WorkPercent(size, count);
        ASSERT_TRUE(p);
        EXPECT_GE(*p, last);
        EXPECT_LE(*p, 100);
        last = *p;
    }
    EXPECT_EQ(conn::WorkPercent(size, 0), 0);
    EXPECT_EQ(conn::WorkPercent(size, size), 100);
    EXPECT_EQ(conn::WorkPercent(size, size - 1), 100);
    EXPECT_EQ(conn::WorkPercent(size, size / 2), 50);
}

TEST(WorkPercent, RoundsUpAndNeedsASize) {
    EXPECT_EQ(conn::WorkPercent(1000, 1), 1);
    EXPECT_EQ(conn::WorkPercent(1000, 999), 100);
    EXPECT_EQ(conn::WorkPercent(1000, 2000), 100);
    EXPECT_EQ(conn::WorkPercent(0, 10), std::nullopt);
    EXPECT_EQ(conn::WorkPercent(-1, 10), std::nullopt);
}

TEST(WorkPercent, Target) {
    TForm1State s;
    EXPECT_EQ(conn::ChooseWorkTarget(false, s), conn::WorkTarget::Flash);
    EXPECT_EQ(conn::ChooseWorkTarget(true, s), conn::WorkTarget::Multiboot);
    s.TarStage = 2;
    EXPECT_EQ(conn::ChooseWorkTarget(true, s), conn::WorkTarget::WaitBar);
    EXPECT_EQ(conn::ChooseWorkTarget(false, s), conn::WorkTarget::Flash);
    s.TarStage = 0;
    s.RestoreStage = 1;
    EXPECT_EQ(conn::ChooseWorkTarget(false, s), conn::WorkTarget::WaitBar);
    EXPECT_EQ(conn::ChooseWorkTarget(true, s), conn::WorkTarget::Multiboot);
}

TEST(BoxCommand, ShellQuote) {
    EXPECT_EQ(box::ShellQuote("plain"), "'plain'");
    EXPECT_EQ(box::ShellQuote(""), "''");
    EXPECT_EQ(box::ShellQuote("it's"), "'it'\\''s'");
    EXPECT_EQ(box::ShellQuote("a b;$(rm -rf /)`x`\"\\"), "'a b;$(rm -rf /)`x`\"\\'");
}

TEST(BoxCommand, Address) {
    for (const char* ok : {"192.168.1.24", "127.0.0.50", "0.0.0.0", "dm7000", "box.local",
                           "my-box.example.org", "a1"})
        EXPECT_TRUE(box::IsBoxAddress(ok)) << ok;
    for (const char* bad :
         {"", "1.2.3", "1.2.3.256", "1.2.3.4.5", "01.2.3.4567", "-box", "box-", "a..b",
          "box;reboot", "box name", "'x'", "a/b", "1.2.3.4:80", "user@box", "box\n"})
        EXPECT_FALSE(box::IsBoxAddress(bad)) << bad;
}

TEST(BoxCommand, PercentEncodeKeepsOnlyUnreservedCharacters) {
    EXPECT_EQ(box::PercentEncode("Image-1.0_b~c.img"), "Image-1.0_b~c.img");
    EXPECT_EQ(box::PercentEncode("my new image&v=2#1%.img"), "my%20new%20image%26v%3D2%231%25.img");
    EXPECT_EQ(box::PercentEncode("\xC3\xA8"), "%C3%A8");
}

TEST(BoxCommand, WebInterfaceLine) {
    EXPECT_EQ(
        box::WebInterfaceLine("root", "quilvent", "192.168.1.24", "/cgi-bin/admin?command=standby"),
        "wget -O /dev/null 'http://root:quilvent@192.168.1.24/cgi-bin/admin?command=standby'");
    EXPECT_EQ(box::WebInterfaceLine("root", "a;b$c'd@e f", "box", "/cgi-bin/reloadSettings"),
              "wget -O /dev/null 'http://root:a%3Bb%24c%27d%40e%20f@box/cgi-bin/reloadSettings'");
    // A quote in the path cannot leave the quoted word.
    EXPECT_EQ(box::WebInterfaceLine("u", "p", "box", "/x?body=it's"),
              "wget -O /dev/null 'http://u:p@box/x?body=it'\\''s'");
    EXPECT_THROW(box::WebInterfaceLine("root", "pw", "1.2.3.4; reboot", "/x"),
                 std::invalid_argument);
    EXPECT_THROW(box::WebInterfaceLine("root", "pw\nreboot", "box", "/x"), std::invalid_argument);
    EXPECT_THROW(box::WebInterfaceLine(std::string("ro\0ot", 5), "pw", "box", "/x"),
                 std::invalid_argument);
}

TEST(BoxCommand, LineBreakOrNul) {
    EXPECT_FALSE(box::HasLineBreakOrNul("pa ss;'\"$"));
    EXPECT_TRUE(box::HasLineBreakOrNul("a\rb"));
    EXPECT_TRUE(box::HasLineBreakOrNul("a\n"));
    EXPECT_TRUE(box::HasLineBreakOrNul(std::string("a\0", 2)));
}

} // namespace
