// Window-free rules of the terminal window: its own login, the folders of an image's drop
// targets, the shell lines of an upload, and the FTP folder that follows the typed "cd" lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace term {

// ---- Login ----

// What the terminal answers, or notes, for the text received so far.
struct LoginAnswer {
    bool login = false;    // send the user name
    bool password = false; // send the password
    bool prompt = false;   // the shell prompt came: the login is over
};

// Reads the box's text until its first shell prompt. The user name and the password are each
// given once, and only where the box waits for them: the line received so far (the text
// after the last LF, over chunk boundaries) ends with "login:" or "Password:". The prompt is
// such a line ending with "#" or "~ >". The same words inside a finished line (a banner, a
// message of the day) are not answered.
class LoginWatch {
public:
    void Reset();
    // One received chunk; its text after a NUL byte is dropped.
    LoginAnswer Feed(std::string_view chunk);

private:
    std::string open_; // the line the box is writing (or waiting after)
    bool loginSent_ = false;
    bool passwordSent_ = false;
};

// ---- Drop folders ----

// Box folders of the PLUGINS, BIN, CONFIG and ETC targets for an image whose root is root
// ("" for the flash image): under /usr and /etc in the new layout, under /var otherwise.
struct ImageFolders {
    std::string plugins, bin, config, etc;
};
ImageFolders FoldersOf(const std::string& root, bool newLayout);

// The folder of the TMP target.
inline constexpr const char* kTmpFolder = "/tmp";

// ---- Shell lines ----

// The text made safe inside a double-quoted shell word: $ ` " and \ get a backslash.
std::string DoubleQuoteEscape(std::string_view text);

// A folder as the argument of "cd": as it stands when it is plain (letters, digits and
// / . _ - + =), single-quoted otherwise.
std::string CdArgument(std::string_view folder);

// Name under which a file is uploaded before it takes the place of an old copy.
std::string UploadTempName(const std::string& name);

// The line that puts the uploaded temporary file in place of {folder}/{name}; with
// removeOld a file or folder of that name is removed first.
std::string ReplaceLine(const std::string& folder, const std::string& name, bool removeOld);

// "chmod {mode} "{folder}/{name}"".
std::string ChmodLine(const std::string& mode, const std::string& folder, const std::string& name);

// Access rights as chmod takes them here: three octal digits.
bool IsChmodMode(std::string_view mode);

// ---- Typed line and the FTP folder ----

// One key typed into the terminal (as its character: CR for Enter, 8 for Backspace, 3 for
// Ctrl+C). typedLine holds what was typed since the last Enter. When an Enter ends a "cd"
// line, returns the folder the FTP connection changes to, so that it stays where the shell
// is: the argument of the cd, or "/" for a cd without one. A line that is no plain cd (another
// command, a cd with more than one word, quotes, variables or "-") changes nothing.
std::optional<std::string> TypeKey(std::string& typedLine, char key);

// Cuts UTF-8 text to at most maxBytes, never inside a character (clipboard texts).
void CutUtf8(std::string& text, size_t maxBytes);

} // namespace term
