#include "idftp.h"

#include <curl/curl.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

namespace {

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

CURL* handle(void* p) {
    return static_cast<CURL*>(p);
}

// Percent-encodes every byte outside the unreserved set (curl's escaping keeps exactly
// A-Z a-z 0-9 - . _ ~); with curl's no-CWD method the decoded URL path is sent unchanged as the
// command's argument.
std::string encodePath(const std::string& path) {
    char* escaped = curl_easy_escape(nullptr, path.data(), int(path.size()));
    if (!escaped)
        throw std::bad_alloc();
    std::string out(escaped);
    curl_free(escaped);
    return out;
}

// A name that would end the command line early could smuggle in a second command.
void checkArgument(const std::string& s) {
    if (s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        throw EIdException("Invalid character in FTP argument.");
}

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

size_t writeFile(char* data, size_t size, size_t n, void* f) {
    return std::fwrite(data, size, n, static_cast<FILE*>(f)) * size;
}

size_t writeString(char* data, size_t size, size_t n, void* s) {
    static_cast<std::string*>(s)->append(data, size * n);
    return size * n;
}

size_t readFile(char* data, size_t size, size_t n, void* f) {
    return std::fread(data, size, n, static_cast<FILE*>(f));
}

struct FileCloser {
    void operator()(FILE* f) const {
        if (f)
            std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Errors after which the server has answered and the control connection is still usable.
bool keepsConnection(CURLcode rc) {
    switch (rc) {
    case CURLE_QUOTE_ERROR:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_UPLOAD_FAILED:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_FTP_COULDNT_SET_TYPE:
    case CURLE_FTP_COULDNT_USE_REST:
    case CURLE_WRITE_ERROR:
    case CURLE_READ_ERROR:
    case CURLE_ABORTED_BY_CALLBACK:
        return true;
    default:
        return false;
    }
}

} // namespace

struct TIdFTP::Call {
    std::string path;               // remote path for the URL, empty for the root
    std::vector<std::string> quote; // commands sent before the transfer
    std::string customRequest;      // list command
    bool noBody = true;
    bool login = false; // logging in: no second attempt on failure
    bool upload = false;
    bool append = false;
    FILE* in = nullptr;
    int64_t inSize = -1;
    FILE* out = nullptr;
    std::string* outText = nullptr;
    int workMode = -1;
    std::exception_ptr error; // raised inside a callback, rethrown after curl returns
};

TIdFTP::TIdFTP() {
    static CurlGlobal global;
}

TIdFTP::~TIdFTP() {
    // No events from a dying object; the goodbye is as short as Disconnect's.
    OnConnected = nullptr;
    OnDisconnected = nullptr;
    OnWork = nullptr;
    closeControl(1000);
}

std::string TIdFTP::url(const std::string& path) const {
    std::string host = Host;
    if (host.find(':') != std::string::npos)
        host = "[" + host + "]";
    return "ftp://" + host + ":" + std::to_string(Port) + "/" + encodePath(path);
}

size_t TIdFTP::headerCb(char* data, size_t size, size_t n, void* self) {
    auto* ftp = static_cast<TIdFTP*>(self);
    const size_t len = size * n;
    ftp->partial_.append(data, len);
    size_t nl;
    while ((nl = ftp->partial_.find('\n')) != std::string::npos) {
        std::string line = ftp->partial_.substr(0, nl);
        ftp->partial_.erase(0, nl + 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A final reply line is three digits and a blank (or the digits alone).
        if (line.size() >= 3 && std::isdigit((unsigned char)line[0]) &&
            std::isdigit((unsigned char)line[1]) && std::isdigit((unsigned char)line[2]) &&
            (line.size() == 3 || line[3] == ' ')) {
            ftp->lastReply_ = line;
            ftp->lastCode_ = std::stoi(line.substr(0, 3));
            ftp->replies_.push_back(line);
        }
    }
    return len;
}

int TIdFTP::progressCb(void* self, int64_t, int64_t dlnow, int64_t, int64_t ulnow) {
    auto* call = static_cast<std::pair<TIdFTP*, Call*>*>(self);
    TIdFTP* ftp = call->first;
    const int mode = call->second->workMode;
    if (ftp->abort_)
        return 1;
    if (mode < 0 || !ftp->OnWork)
        return 0;
    const int64_t count = mode == 0 ? dlnow : ulnow;
    if (count == ftp->workCount_)
        return 0;
    ftp->workCount_ = count;
    try {
        ftp->OnWork(mode, count);
    } catch (...) {
        call->second->error = std::current_exception();
        return 1;
    }
    return ftp->abort_ ? 1 : 0;
}

void TIdFTP::resetHandle() {
    if (curl_)
        curl_easy_cleanup(handle(curl_));
    curl_ = curl_easy_init();
    if (!curl_)
        throw EIdException("Cannot create the FTP client.");
}

void TIdFTP::perform(Call& call) {
    // A work handler that processes events may start another operation; one handle runs
    // one call at a time.
    if (busy_)
        throw EIdException("FTP busy.");
    CURL* c = handle(curl_);
    std::pair<TIdFTP*, Call*> ctx{this, &call};
    curl_slist* quote = nullptr;
    for (const auto& q : call.quote)
        quote = curl_slist_append(quote, q.c_str());
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> quoteGuard(quote, curl_slist_free_all);

    const std::string u = url(call.path);
    curl_easy_setopt(c, CURLOPT_URL, u.c_str());
    curl_easy_setopt(c, CURLOPT_USERNAME, Username.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, Password.c_str());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(ConnectTimeout));
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, long((ReadTimeout + 999) / 1000));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long((ReadTimeout + 999) / 1000));
    curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_NOCWD));
    curl_easy_setopt(c, CURLOPT_FTP_USE_EPSV, 0L);
    curl_easy_setopt(c, CURLOPT_FTP_SKIP_PASV_IP, 1L);
    curl_easy_setopt(c, CURLOPT_FTPPORT, Passive ? nullptr : "-");
    curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &TIdFTP::headerCb);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(c, CURLOPT_QUOTE, quote);
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST,
                     call.customRequest.empty() ? nullptr : call.customRequest.c_str());
    curl_easy_setopt(c, CURLOPT_NOBODY, call.noBody ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_UPLOAD, call.upload ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_APPEND, call.append ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, call.in ? &readFile : nullptr);
    curl_easy_setopt(c, CURLOPT_READDATA, call.in);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(call.inSize));
    if (call.out) {
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &writeFile);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, call.out);
    } else {
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &writeString);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, call.outText ? call.outText : &partial_);
    }
    workMode_ = call.workMode;
    workCount_ = -1;
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, call.workMode >= 0 ? 0L : 1L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &TIdFTP::progressCb);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &ctx);

    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    lastReply_.clear();
    lastCode_ = 0;
    partial_.clear();
    replies_.clear();
    busy_ = true; // the callbacks never let an exception through curl
    abort_ = false;
    const CURLcode rc = curl_easy_perform(c);
    busy_ = false;
    if (abort_) {
        // Closed from a work handler while curl was running.
        abort_ = false;
        dropped();
        throw EIdException("Connection closed.");
    }
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(c, CURLOPT_QUOTE, nullptr);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, nullptr);
    if (rc == CURLE_OK) {
        if (call.workMode >= 0 && OnWork) {
            curl_off_t done = 0;
            curl_easy_getinfo(
                c, call.workMode == 0 ? CURLINFO_SIZE_DOWNLOAD_T : CURLINFO_SIZE_UPLOAD_T, &done);
            if (int64_t(done) != workCount_)
                OnWork(call.workMode, int64_t(done));
        }
        return;
    }
    // The text is the server's reply line when there is one; a transport failure that
    // came after a good reply would otherwise show that reply as the error.
    std::string text;
    if (lastCode_ >= 400 || (keepsConnection(rc) && lastCode_ > 0))
        text = lastReply_;
    else
        text = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
    if (!keepsConnection(rc)) {
        dropped();
    } else if (!call.login && !socketAlive()) {
        // curl closes the control connection after any failed transfer, even one the
        // server refused cleanly; the session goes on on a new one, in the same folder.
        try {
            relogin();
        } catch (const EIdException&) {
            dropped();
        }
    }
    if (call.error)
        std::rethrow_exception(call.error);
    if (rc == CURLE_OPERATION_TIMEDOUT) {
        timedOutSeconds_ = (ReadTimeout + 999) / 1000;
        throw EIdTimeout(timedOutSeconds_);
    }
    throw EIdException(text);
}

bool TIdFTP::socketAlive() {
    if (!curl_)
        return false;
    curl_socket_t s = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(handle(curl_), CURLINFO_ACTIVESOCKET, &s) != CURLE_OK ||
        s == CURL_SOCKET_BAD)
        return false;
    // An FTP server never talks unprompted except to say goodbye: an idle control
    // connection that is readable (or gone) has been closed by the server.
    pollfd p{s, POLLIN, 0};
    return poll(&p, 1, 0) == 0;
}

void TIdFTP::relogin() {
    const std::vector<std::string> saveReplies = replies_;
    const std::string saveReply = lastReply_;
    const int saveCode = lastCode_;
    Call call;
    call.login = true;
    call.quote = {"TYPE I"};
    if (!cwd_.empty())
        call.quote.push_back("CWD " + cwd_);
    perform(call);
    replies_ = saveReplies;
    lastReply_ = saveReply;
    lastCode_ = saveCode;
}

void TIdFTP::dropped() {
    if (busy_) {
        // Called from a work handler: the handle is still in use; the transfer stops at
        // the next progress call and the handle goes after it (see perform).
        abort_ = true;
        const bool was = connected_;
        connected_ = false;
        if (was && OnDisconnected)
            OnDisconnected();
        return;
    }
    if (curl_) {
        curl_easy_cleanup(handle(curl_));
        curl_ = nullptr;
    }
    const bool was = connected_;
    connected_ = false;
    if (was && OnDisconnected)
        OnDisconnected();
}

void TIdFTP::requireConnected() {
    if (busy_)
        throw EIdException("FTP busy.");
    if (!connected_ || !curl_) {
        // A connection lost to a box that stopped answering says so at every later call.
        if (timedOutSeconds_ > 0)
            throw EIdTimeout(timedOutSeconds_);
        throw EIdException("Not connected.");
    }
    // Without this check curl would silently log in again on a fresh connection.
    if (!socketAlive()) {
        dropped();
        throw EIdException("Connection closed.");
    }
}

int TIdFTP::commands(const std::vector<std::string>& cmds, int wantCode) {
    for (const auto& c : cmds)
        checkArgument(c);
    requireConnected();
    Call call;
    // "*": curl goes on after a refused command instead of failing the call (which would
    // close the control connection); the replies are judged here.
    for (const auto& c : cmds)
        call.quote.push_back("*" + c);
    perform(call);
    // Replies of the quoted commands are the last cmds.size() ones.
    if (replies_.size() < cmds.size())
        throw EIdException(lastReply_.empty() ? "No reply." : lastReply_);
    const std::string& reply = replies_[replies_.size() - 1];
    lastReply_ = reply;
    lastCode_ = std::stoi(reply.substr(0, 3));
    if (wantCode && lastCode_ != wantCode)
        throw EIdException(reply);
    return lastCode_;
}

void TIdFTP::Connect() {
    if (connected_)
        throw EIdException("Already connected.");
    checkArgument(Username);
    checkArgument(Password);
    resetHandle();
    cwd_.clear();
    timedOutSeconds_ = 0;
    Call call;
    call.login = true;
    call.quote = {"TYPE I", "SYST"};
    try {
        perform(call);
    } catch (...) {
        if (curl_) {
            curl_easy_cleanup(handle(curl_));
            curl_ = nullptr;
        }
        throw;
    }
    connected_ = true;
    if (OnConnected)
        OnConnected();
}

void TIdFTP::Get(const std::string& remote, const std::string& local, bool canOverwrite) {
    checkArgument(remote);
    struct stat st;
    if (!canOverwrite && ::stat(local.c_str(), &st) == 0)
        throw EIdException("Destination file already exists.");
    requireConnected();
    FilePtr out(std::fopen(local.c_str(), "wb"));
    if (!out)
        throw EIdException("Cannot create file \"" + local + "\". " + std::strerror(errno));
    // A missing file is reported without a failed transfer (see perform).
    if (commands({"TYPE I", "SIZE " + remote}, 0) == 550)
        throw EIdException(lastReply_);
    Call call;
    call.path = remote;
    call.noBody = false;
    call.out = out.get();
    call.workMode = 0;
    perform(call);
    if (std::fflush(out.get()) != 0)
        throw EIdException("Cannot write file \"" + local + "\". " + std::strerror(errno));
}

void TIdFTP::Put(const std::string& local, const std::string& remote, bool append) {
    checkArgument(remote);
    FilePtr in(std::fopen(local.c_str(), "rb"));
    if (!in)
        throw EIdException("Cannot open file \"" + local + "\". " + std::strerror(errno));
    struct stat st;
    // A folder opens for reading too, but its read fails half-way into the transfer and takes
    // the connection with it.
    const bool known = ::fstat(fileno(in.get()), &st) == 0;
    if (known && !S_ISREG(st.st_mode))
        throw EIdException("Cannot send \"" + local + "\": it is not a file.");
    const int64_t size = known ? int64_t(st.st_size) : -1;
    requireConnected();
    Call call;
    call.path = remote;
    call.noBody = false;
    call.upload = true;
    call.append = append;
    call.in = in.get();
    call.inSize = size;
    call.workMode = 1;
    perform(call);
}

int64_t TIdFTP::Size(const std::string& remote) {
    checkArgument(remote);
    // The box's server answers SIZE only in binary mode; a listing may have left ASCII.
    if (commands({"TYPE I", "SIZE " + remote}, 0) != 213)
        return -1;
    const auto blank = lastReply_.find(' ');
    if (blank == std::string::npos)
        return -1;
    const std::string num = trim(lastReply_.substr(blank + 1));
    if (num.empty() || num.find_first_not_of("0123456789") != std::string::npos || num.size() > 18)
        return -1;
    return std::stoll(num);
}

void TIdFTP::ChangeDir(const std::string& folder) {
    commands({"CWD " + folder}, 250);
    // Noted for a new control connection after a failed transfer.
    cwd_ = RetrieveCurrentDir();
}

void TIdFTP::Delete(const std::string& remote) {
    commands({"DELE " + remote}, 250);
}

void TIdFTP::Rename(const std::string& from, const std::string& to) {
    commands({"RNFR " + from, "RNTO " + to}, 0);
    // A refused RNFR would show only as RNTO's "bad sequence": name the first refusal.
    const std::string& first = replies_[replies_.size() - 2];
    if (first.compare(0, 3, "350") != 0)
        throw EIdException(first);
    if (lastCode_ != 250)
        throw EIdException(lastReply_);
}

void TIdFTP::Noop() {
    // During a transfer the control connection is not idle: nothing to keep alive.
    if (busy_)
        return;
    commands({"NOOP"}, 200);
}

std::string TIdFTP::RetrieveCurrentDir() {
    commands({"PWD"}, 257);
    const auto a = lastReply_.find('"');
    const auto b = a == std::string::npos ? a : lastReply_.find('"', a + 1);
    if (b == std::string::npos)
        return {};
    return lastReply_.substr(a + 1, b - a - 1);
}

void TIdFTP::List(std::vector<std::string>& out, const std::string& mask, bool details) {
    const std::string spec = trim(mask);
    checkArgument(spec);
    requireConnected();
    std::string text;
    Call call;
    call.noBody = false;
    call.customRequest = std::string(details ? "LIST" : "NLST") + (spec.empty() ? "" : " " + spec);
    call.outText = &text;
    perform(call);
    out.clear();
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos)
            nl = text.size();
        std::string line = text.substr(pos, nl - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        out.push_back(line);
        pos = nl + 1;
    }
}

void TIdFTP::closeControl(int waitMs) {
    // QUIT on our own handle, so that the wait for its reply is ours to limit: curl's own
    // QUIT at cleanup would wait up to two minutes on a box that stopped answering. After
    // a timeout curl closes the connection without a word.
    if (curl_ && connected_ && socketAlive()) {
        const int save = ReadTimeout;
        ReadTimeout = waitMs;
        try {
            Call call;
            call.login = true; // no new connection if this one fails
            call.quote = {"*QUIT"};
            perform(call);
        } catch (const EIdException&) {
        }
        ReadTimeout = save;
    }
    dropped();
}

void TIdFTP::Quit() {
    if (!connected_)
        return;
    closeControl(2000);
}

void TIdFTP::Disconnect() {
    if (!connected_ && !curl_)
        return;
    closeControl(1000);
}
