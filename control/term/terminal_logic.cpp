/*
 * Holds the terminal's text rules apart from windows and sockets: callers pass in text and act on
 * what comes back. LoginWatch keeps its state between chunks, so chunks must arrive in order and
 * Reset belongs before a new session. The shell line builders share one way of quoting, and
 * CdArgument and TypeKey share one set of plain characters. The typed line belongs to the caller,
 * and TypeKey updates it key by key.
 */
#include "term/terminal_logic.h"

#include "connection/box_command.h"
#include "connection/box_question.h"

namespace term {

namespace {

// The line the box is writing keeps at most this much (a prompt or question is short).
constexpr size_t kOpenLineKeep = 1024;

// Decides both which folders CdArgument leaves unquoted and which arguments TypeKey follows. A
// character added here must need no quoting in the shell.
bool IsPlainPathChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
           c == '.' || c == '_' || c == '-' || c == '+' || c == '=';
}

std::string Quoted(const std::string& folder, const std::string& name) {
    return "\"" + DoubleQuoteEscape(folder) + "/" + DoubleQuoteEscape(name) + "\"";
}

} // namespace

// ---- Login ----

void LoginWatch::Reset() {
    open_.clear();
    loginSent_ = false;
    passwordSent_ = false;
}

LoginAnswer LoginWatch::Feed(std::string_view chunk) {
    const size_t nul = chunk.find('\0');
    if (nul != std::string_view::npos)
        chunk = chunk.substr(0, nul);
    const size_t lf = chunk.rfind('\n');
    // A finished line is dropped and just the text after the last LF is kept. Without an LF the
    // chunk continues the open line, so "log" followed by "in:" is still seen as "login:".
    if (lf != std::string_view::npos)
        open_.assign(chunk.substr(lf + 1));
    else
        open_.append(chunk);
    // Cut at the front, because the questions are looked for at the end.
    if (open_.size() > kOpenLineKeep)
        open_.erase(0, open_.size() - kOpenLineKeep);

    LoginAnswer a;
    // At most one flag is set per call. The sent marks hold until Reset, so a question repeated
    // after a refused login gets no second answer.
    if (!loginSent_ && box::EndsWithQuestion(open_, "login:")) {
        a.login = loginSent_ = true;
    } else if (!passwordSent_ && box::EndsWithQuestion(open_, "Password:")) {
        a.password = passwordSent_ = true;
    } else if (box::EndsWithQuestion(open_, "#") || box::EndsWithQuestion(open_, "~ >")) {
        a.prompt = true;
    }
    return a;
}

// ---- Drop folders ----

ImageFolders FoldersOf(const std::string& root, bool newLayout) {
    if (newLayout)
        return {root + "/usr/lib/tuxbox/plugins", root + "/usr/bin", root + "/etc/tuxbox/config",
                root + "/etc"};
    return {root + "/var/tuxbox/plugins", root + "/var/bin", root + "/var/tuxbox/config",
            root + "/var/etc"};
}

// ---- Shell lines ----

std::string DoubleQuoteEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '$' || c == '`' || c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

std::string CdArgument(std::string_view folder) {
    // An empty folder is quoted too, since a bare cd would go to the home folder.
    bool plain = !folder.empty();
    for (char c : folder)
        plain = plain && IsPlainPathChar(c);
    return plain ? std::string(folder) : box::ShellQuote(folder);
}

std::string UploadTempName(const std::string& name) {
    return "." + name + ".zt-upload";
}

std::string ReplaceLine(const std::string& folder, const std::string& name, bool removeOld) {
    const std::string target = Quoted(folder, name);
    const std::string temp = Quoted(folder, UploadTempName(name));
    std::string line;
    if (removeOld)
        line = "[ -e " + target + " ] && rm -rf " + target + "; ";
    return line + "mv -f " + temp + " " + target;
}

std::string ChmodLine(const std::string& mode, const std::string& folder, const std::string& name) {
    // The mode goes in unquoted, so it must have passed IsChmodMode.
    return "chmod " + mode + " " + Quoted(folder, name);
}

bool IsChmodMode(std::string_view mode) {
    if (mode.size() != 3)
        return false;
    for (char c : mode)
        if (c < '0' || c > '7')
            return false;
    return true;
}

// ---- Typed line ----

std::optional<std::string> TypeKey(std::string& typedLine, char key) {
    if (key == 8) {
        if (!typedLine.empty())
            typedLine.pop_back();
        return std::nullopt;
    }
    if (key == 3) {
        typedLine.clear(); // the shell drops the line
        return std::nullopt;
    }
    if (key != '\r') {
        typedLine += key;
        return std::nullopt;
    }
    // Copied before clearing, because the view below points into this copy. Every Enter starts a
    // new line, whatever the old one held.
    const std::string line = typedLine;
    typedLine.clear();
    const size_t b = line.find_first_not_of(" \t");
    // "  cd /var/etc " has b at 2; the steps below trim the rest to "/var/etc". A relative
    // argument is returned as typed.
    if (b == std::string::npos || line.compare(b, 2, "cd") != 0)
        return std::nullopt;
    std::string_view rest = std::string_view(line).substr(b + 2);
    if (!rest.empty() && rest.front() != ' ' && rest.front() != '\t')
        return std::nullopt; // "cdrecord", "cd.sh"
    const size_t ab = rest.find_first_not_of(" \t");
    if (ab == std::string_view::npos)
        return std::string("/");
    rest = rest.substr(ab);
    const size_t ae = rest.find_last_not_of(" \t");
    rest = rest.substr(0, ae + 1);
    // A lone dash consists of plain characters but means the previous folder, which isn't known
    // here.
    if (rest == "-")
        return std::nullopt;
    for (char c : rest)
        if (!IsPlainPathChar(c))
            return std::nullopt;
    return std::string(rest);
}

void CutUtf8(std::string& text, size_t maxBytes) {
    if (text.size() <= maxBytes)
        return;
    size_t n = maxBytes;
    // Steps back while the first byte to be dropped continues a character: "aé" (3 bytes) cut to 2
    // leaves "a".
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xc0) == 0x80)
        --n; // not inside a character
    text.resize(n);
}

} // namespace term
