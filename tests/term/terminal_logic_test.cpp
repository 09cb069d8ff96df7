// The terminal window's rules without a window: its login, the shell lines of an upload, the
// drop folders and the FTP folder that follows typed cd lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "term/terminal_logic.h"

namespace {

// Holds sums over a whole session instead of flags, so answering the same question twice would
// show as 2 and fail the comparison.
struct Said {
    int login = 0, password = 0, prompt = 0;
};

Said Feed(const std::vector<std::string>& chunks) {
    // One watcher sees every chunk of a case in order, because a question may be cut between
    // chunks: "box lo", "gin", ": " must still add up to one login. A new watcher for each call
    // keeps one case from using up another's answers.
    term::LoginWatch w;
    Said s;
    for (const std::string& c : chunks) {
        const term::LoginAnswer a = w.Feed(c);
        s.login += a.login;
        s.password += a.password;
        s.prompt += a.prompt;
    }
    return s;
}

// A question counts while it is the last, unfinished line of the output. "Last login: never"
// followed by a line end expects 0, since the box is not waiting there.
TEST(TerminalLogin, AnswersOnlyWhereTheBoxWaits) {
    struct Case {
        const char* what;
        std::vector<std::string> chunks;
        int login, password, prompt;
    };
    // The three numbers are the expected login, password and prompt totals. In "asked twice,
    // answered once" the second round of questions adds nothing, so a rejected login is not sent
    // again. The cursor query \x1b[6n may stand before or after the prompt without hiding it.
    const Case cases[] = {
        {"question in one chunk", {"\r\nbox login: "}, 1, 0, 0},
        {"question cut by chunks", {"\r\nbox lo", "gin", ": "}, 1, 0, 0},
        {"whole login", {"box login: ", "root\r\n", "Password: ", "\r\n", "~ # "}, 1, 1, 1},
        {"asked twice, answered once",
         {"box login: ", "root\r\nPassword: ", "\r\nLogin incorrect\r\nbox login: ",
          "\r\nPassword: "},
         1,
         1,
         0},
        {"words inside finished lines",
         {"Last login: never\r\nPlease set a Password: see the manual\r\n# banner #\r\n"},
         0,
         0,
         0},
        {"message of the day, then the prompt",
         {"box login: ", "root\r\n", "Change your Password: now\r\n\x1b[6n~ # "},
         1,
         0,
         1},
        {"older prompt form", {"root\r\n", "dm7000:~ > "}, 0, 0, 1},
        {"prompt, then the shell asks for the cursor", {"\r\n~ # \x1b[6n"}, 0, 0, 1},
        {"text after a NUL is dropped",
         {std::string("x\r\nlogin", 7) + std::string("\0: ", 3)},
         0,
         0,
         0},
        {"a line ending later is no question", {"box login: ", "root"}, 1, 0, 0},
    };
    for (const Case& c : cases) {
        const Said s = Feed(c.chunks);
        EXPECT_EQ(s.login, c.login) << c.what;
        EXPECT_EQ(s.password, c.password) << c.what;
        EXPECT_EQ(s.prompt, c.prompt) << c.what;
    }
}

// DoubleQuoteEscape gives only the text to put between double quotes, while CdArgument gives a
// finished argument and adds single quotes just where the name needs them.
TEST(TerminalLines, DoubleQuotedNamesAndCdArguments) {
    struct Case {
        std::string in, escaped, cd;
    };
    // An apostrophe is harmless inside double quotes, but in single quotes it has to close, escape
    // and reopen them: it's becomes 'it'\''s'. A leading ~ is quoted so the shell does not expand
    // it, and an empty name becomes '' so that the argument does not vanish.
    const Case cases[] = {
        {"plugin.ipk", "plugin.ipk", "plugin.ipk"},
        {"/mnt/usb/ztsel/test", "/mnt/usb/ztsel/test", "/mnt/usb/ztsel/test"},
        {"a$(touch /tmp/p).ipk", "a\\$(touch /tmp/p).ipk", "'a$(touch /tmp/p).ipk'"},
        {"b`id`.ipk", "b\\`id\\`.ipk", "'b`id`.ipk'"},
        {"c\"d\\e", "c\\\"d\\\\e", "'c\"d\\e'"},
        {"it's here", "it's here", "'it'\\''s here'"},
        {"~/x", "~/x", "'~/x'"},
        {"", "", "''"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(term::DoubleQuoteEscape(c.in), c.escaped) << c.in;
        EXPECT_EQ(term::CdArgument(c.in), c.cd) << c.in;
    }
}

TEST(TerminalLines, UploadLines) {
    // The delete comes first because mv onto an existing folder would move the file into it. The $
    // is escaped in every path, or the shell would expand $b.
    EXPECT_EQ(term::ReplaceLine("/var/bin", "a$b", true),
              "[ -e \"/var/bin/a\\$b\" ] && rm -rf \"/var/bin/a\\$b\"; "
              "mv -f \"/var/bin/.a\\$b.zt-upload\" \"/var/bin/a\\$b\"");
    EXPECT_EQ(term::ReplaceLine("/tmp", "x", false), "mv -f \"/tmp/.x.zt-upload\" \"/tmp/x\"");
    EXPECT_EQ(term::ChmodLine("644", "/my \"dir\"", "f`x`"),
              "chmod 644 \"/my \\\"dir\\\"/f\\`x\\`\"");
    for (const char* good : {"755", "644", "000", "777"})
        EXPECT_TRUE(term::IsChmodMode(good)) << good;
    // The mode stands unquoted in the chmod line, so exactly three octal digits pass; "7;5" would
    // otherwise end the command early.
    for (const char* bad : {"", "75", "7555", "788", "75a", "7;5"})
        EXPECT_FALSE(term::IsChmodMode(bad)) << bad;
}

TEST(TerminalFolders, ByLayoutAndRoot) {
    // An empty root leaves plain absolute paths; otherwise the root is put in front. The flag
    // picks between the /var folders and those under /usr and /etc.
    const term::ImageFolders flashOld = term::FoldersOf("", false);
    EXPECT_EQ(flashOld.plugins, "/var/tuxbox/plugins");
    EXPECT_EQ(flashOld.bin, "/var/bin");
    EXPECT_EQ(flashOld.config, "/var/tuxbox/config");
    EXPECT_EQ(flashOld.etc, "/var/etc");
    const term::ImageFolders usbNew = term::FoldersOf("/mnt/usb/ztsel/test", true);
    EXPECT_EQ(usbNew.plugins, "/mnt/usb/ztsel/test/usr/lib/tuxbox/plugins");
    EXPECT_EQ(usbNew.bin, "/mnt/usb/ztsel/test/usr/bin");
    EXPECT_EQ(usbNew.config, "/mnt/usb/ztsel/test/etc/tuxbox/config");
    EXPECT_EQ(usbNew.etc, "/mnt/usb/ztsel/test/etc");
}

// Types text key by key (\b Backspace, \r Enter, \x03 Ctrl+C); returns the folders the FTP
// connection follows.
std::vector<std::string> Type(const std::string& keys, std::string* left = nullptr) {
    // The line lives across keys: TypeKey edits it in place and yields a folder only when a key
    // completes a cd that can be followed.
    std::string line;
    std::vector<std::string> folders;
    for (char k : keys)
        if (auto f = term::TypeKey(line, k == '\b' ? char(8) : k))
            folders.push_back(*f);
    if (left)
        *left = line;
    return folders;
}

TEST(TerminalTypedLine, FtpFollowsPlainCdLines) {
    struct Case {
        const char* keys;
        std::vector<std::string> folders;
    };
    // Folders come back as typed, so the relative "plugins" stays unresolved, and a bare cd gives
    // "/". In "cd /vaz\br/etc" the Backspace removes the z, and the rest completes /var/etc.
    const Case cases[] = {
        {"cd /var/etc\r", {"/var/etc"}},
        {"cd\r", {"/"}},
        {"  cd   plugins  \r", {"plugins"}},
        {"cd /vaz\br/etc\r", {"/var/etc"}},
        {"cd /x\x03ls\r", {}},   // Ctrl+C drops the line in the shell too
        {"ls /mnt/cdrom\r", {}}, // "cd" inside another command
        {"cdrecord -v\r", {}},
        {"echo cd /x\r", {}},
        {"cd /a && ls\r", {}},    // more than a cd
        {"cd \"/my dir\"\r", {}}, // quoting the FTP side cannot follow
        {"cd $HOME\r", {}},
        {"cd -\r", {}},
        {"cd /a\rcd b\r", {"/a", "b"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Type(c.keys), c.folders) << c.keys;
    // Enter empties the line, so only what was typed after it remains.
    std::string left;
    Type("cd /a\rls", &left);
    EXPECT_EQ(left, "ls");
    // The third Backspace meets an already empty line and must leave it empty.
    Type("ab\b\b\b", &left);
    EXPECT_EQ(left, "");
}

} // namespace
