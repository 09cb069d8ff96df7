/*
 * Converts between the settings file's text and IniData, and replaces the file on disk in one
 * step. Parse and Format are counterparts that depend on the same order of lines: a field added,
 * dropped or moved in one must change likewise in the other. WriteFileAtomic first clears old
 * leftovers with RemoveStaleTemporaries, then builds the new content under a temporary name that
 * the same kTemporaryInfix makes recognisable to a later clean-up.
 */
#include "settings/settings_file.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace settings_file {

std::vector<std::string> SplitLines(const std::string& content) {
    std::vector<std::string> lines;
    size_t pos = 0;
    // A final LF adds no empty line after it, while blank lines in between are kept: "a\r\n\r\nb"
    // gives "a", "" and "b".
    while (pos < content.size()) {
        size_t end = content.find('\n', pos);
        if (end == std::string::npos)
            end = content.size();
        std::string line = content.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        pos = end + 1;
    }
    return lines;
}

int ToIntOr(const std::string& text, int fallback) {
    size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t'))
        ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t'))
        --e;
    if (b == e)
        return fallback;
    bool negative = false;
    if (text[b] == '-' || text[b] == '+') {
        negative = text[b] == '-';
        // A sign with nothing behind it is no number. For " -12 " b now stands on the 1 and e just
        // past the 2, and the result is -12.
        if (++b == e)
            return fallback;
    }
    long long v = 0;
    for (size_t i = b; i < e; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return fallback;
        v = v * 10 + (text[i] - '0');
        // Checked after each digit, so v can't overflow however long the text is. The limit
        // applies before the sign: -2147483648 gives the fallback too.
        if (v > INT_MAX)
            return fallback;
    }
    return static_cast<int>(negative ? -v : v);
}

bool Parse(const std::string& content, const std::string& version, IniData& data) {
    const std::vector<std::string> lines = SplitLines(content);
    size_t next = 0;
    // Counts on past the end as well, so a short file yields empty fields instead of an error.
    auto line = [&]() -> std::string { return next < lines.size() ? lines[next++] : (++next, ""); };
    // The three header lines are skipped without being checked.
    line();
    line();
    line();
    data = IniData();
    data.version = line();
    if (data.version != version)
        return false;
    data.language = ToIntOr(line(), 0);
    data.login = line();
    data.passwordLine = line();
    data.ip = line();
    data.settingsUserDir = line();
    data.imageDialogDir = line();
    data.backupDialogDir = line();
    data.settingsDialogDir = line();
    data.customFolder1 = line();
    data.customFolder2 = line();
    const int n = ToIntOr(line(), 0);
    // A damaged count does no harm to the loop: a negative one reads nothing, and one that is too
    // large stops at the last line.
    for (int i = 0; i < n && next < lines.size(); ++i)
        data.recentOldestFirst.push_back(line());
    return true;
}

static bool HasBreak(const std::string& s) {
    return s.find_first_of("\r\n") != std::string::npos;
}

std::string Format(const IniData& data) {
    std::string out;
    auto put = [&out](const std::string& s) {
        if (!HasBreak(s))
            out += s;
        out += "\r\n";
    };
    put("# THIS FILE IS GENERATED AUTOMATICALLY");
    put("# PLEASE DON'T EDIT IT!!!");
    put("");
    put(data.version);
    put(std::to_string(data.language));
    put(data.login);
    put(data.passwordLine);
    put(data.ip);
    put(data.settingsUserDir);
    put(data.imageDialogDir);
    put(data.backupDialogDir);
    put(data.settingsDialogDir);
    put(data.customFolder1);
    put(data.customFolder2);
    std::vector<const std::string*> recent;
    // Filtered before the count is written, because Parse takes exactly that many lines as recent
    // entries. The pointers refer to strings in data, which outlives them.
    for (const std::string& r : data.recentOldestFirst)
        if (!HasBreak(r))
            recent.push_back(&r);
    put(std::to_string(recent.size()));
    for (const std::string* r : recent)
        put(*r);
    put("");
    put("## EOF");
    return out;
}

void RemoveStaleTemporaries(const std::string& path, int olderThanSeconds) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    // For /etc/zantrovelle.ini the prefix is "zantrovelle.ini.tmp-", 20 characters, so a matching
    // name has 26.
    const std::string prefix =
        (slash == std::string::npos ? path : path.substr(slash + 1)) + kTemporaryInfix;
    // A file directly under the root leaves dir empty, which stands for "/" here.
    DIR* d = opendir(dir.empty() ? "/" : dir.c_str());
    if (!d)
        return;
    const time_t now = time(nullptr);
    const uid_t me = geteuid();
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        // mkstemp's six characters after the name and a dot.
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        bool ours = true;
        for (size_t i = prefix.size(); i < name.size(); ++i)
            ours = ours && std::isalnum(static_cast<unsigned char>(name[i]));
        struct stat st;
        // A link is removed as a link, never followed; a file another save is writing now
        // is young.
        if (!ours || fstatat(dirfd(d), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            st.st_uid != me || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) ||
            now - st.st_mtime < olderThanSeconds)
            continue;
        unlinkat(dirfd(d), name.c_str(), 0);
    }
    closedir(d);
}

void WriteFileAtomic(const std::string& path, const std::string& content) {
    RemoveStaleTemporaries(path);
    std::string tmp = path + kTemporaryInfix + "XXXXXX";
    const int fd = mkstemp(tmp.data()); // mode 0600
    if (fd < 0)
        throw std::runtime_error(path + ": " + std::strerror(errno));
    // Takes the error as an argument because close and unlink may change errno. It throws, so
    // nothing after a call to it runs.
    auto fail = [&](int err) {
        close(fd);
        unlink(tmp.c_str());
        throw std::runtime_error(path + ": " + std::strerror(err));
    };
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t w = write(fd, content.data() + done, content.size() - done);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        done += static_cast<size_t>(w);
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the new name
    // on incomplete content.
    if (fsync(fd) != 0)
        fail(errno);
    // From here on the descriptor is closed, so the error paths can't use fail, which would close
    // it again.
    if (close(fd) != 0) {
        const int err = errno;
        unlink(tmp.c_str());
        throw std::runtime_error(path + ": " + std::strerror(err));
    }
    if (rename(tmp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        unlink(tmp.c_str());
        throw std::runtime_error(path + ": " + std::strerror(err));
    }
    // Make the rename itself durable.
    const size_t slash = path.rfind('/');
    // The slash is kept, so a file under the root gives "/" and not an empty name.
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    // Failures are ignored here: the new file is already in place under its name.
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
}

} // namespace settings_file
