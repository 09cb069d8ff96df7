// The reader of everything the box prints on the command channel: notes the shell prompt,
// runs the telnet login dialogue, answers the questions of mkfs and sfdisk, and turns the
// status lines of the on-box tools (flash erase/write, flash backup and restore, tar runs,
// unpack scripts) into progress values and stage changes in the main window state. An
// operation switches a mode on by setting its field before it starts a box program and polls
// the fields the parser advances; the parser never starts or ends an operation.
#pragma once

#include <optional>
#include <string>

struct TForm1State;

// What the parser does outside the state.
class StatusSink {
public:
    virtual ~StatusSink() = default;
    // Sends the text followed by a CR on the command channel.
    virtual void SendLine(const std::string& text) = 0;
    // FTP keep-alive; throws when it fails.
    virtual void FtpNoop() = 0;
    // Progress bar and status text of the wait window.
    virtual void SetWaitProgress(int percent) = 0;
    virtual void SetWaitText(const std::string& text) = 0;
    // Texts of the login and password edits.
    virtual std::string LoginText() const = 0;
    virtual std::string PasswordText() const = 0;
};

// The shell prompt set at login.
inline constexpr const char* kBoxPrompt = "ZT>";

// Parses one line (without its LF; it may end in CR). Throws the error of a failed FTP
// no-op in the tar and unpack modes, after the line has been fully parsed.
void ParseStatusLine(TForm1State& s, StatusSink& sink, const std::string& line);

// One line of the telnet login dialogue (steps 1 to 4 in s.LoginStep). The user name and the
// password answer questions only: a line the box waits after (s.LineOpen) that ends in
// "login:" or "Password:", each answered once; the words elsewhere (a banner, a message of
// the day) are not questions.
void LoginDialogueLine(TForm1State& s, StatusSink& sink, const std::string& line);

// Whether text ends with the shell prompt or a login question (blanks after it aside): the
// box is waiting for an answer and nothing more follows.
bool EndsWithBoxQuestion(const std::string& text);

// The value of a first run of decimal digits in text, if any (and if it fits an int).
std::optional<int> FirstNumber(const std::string& text);
