// FTP client for the box on libcurl. One easy handle per connection keeps the control
// connection open between calls; commands go out as the box's server expects them
// (no CWD of curl's own, passive data connections to the control connection's address).
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

class EIdException : public std::runtime_error {
public:
    explicit EIdException(const std::string& text) : std::runtime_error(text) {}
};

// The server stopped answering: no reply, or a data connection that moved nothing, for the
// read limit. The connection is gone then.
class EIdTimeout : public EIdException {
public:
    explicit EIdTimeout(int seconds)
        : EIdException("The box has not answered on its FTP connection for " +
                       std::to_string(seconds) +
                       " seconds, so the program stopped waiting for it. Check that the box is "
                       "switched on and on the network, then try again.") {}
};

class TIdFTP {
public:
    TIdFTP();
    ~TIdFTP();
    TIdFTP(const TIdFTP&) = delete;
    TIdFTP& operator=(const TIdFTP&) = delete;

    std::string Host, Username, Password;
    int Port = 21;
    bool Passive = true;
    // Limits in milliseconds: reaching the server, waiting for one reply, and a data
    // connection that moves no byte for that long.
    int ConnectTimeout = 10000;
    int ReadTimeout = 30000;

    // Greeting, USER/PASS, TYPE I, SYST. Throws "Already connected." when connected; on any
    // failure disconnects and throws the server's reply line (or the transport's error).
    void Connect();
    bool Connected() const { return connected_; }
    // RETR into a local file created before the transfer (a failed fetch leaves it empty).
    // Throws "Destination file already exists." when it exists and canOverwrite is false.
    void Get(const std::string& remote, const std::string& local, bool canOverwrite = false);
    // STOR (or APPE) from a local file; throws when the local file cannot be opened.
    void Put(const std::string& local, const std::string& remote, bool append = false);
    // Bytes from a 213 reply to SIZE; -1 for any other reply or an unreadable number.
    int64_t Size(const std::string& remote);
    void ChangeDir(const std::string& folder); // CWD, throws unless 250
    void Delete(const std::string& remote);    // DELE, throws unless 250
    // RNFR and RNTO: what stands at to is replaced as the server's rename does (a file or a
    // link; a folder is refused). Throws the server's reply unless both are accepted.
    void Rename(const std::string& from, const std::string& to);
    // NLST (details false) or LIST (details true) with the trimmed mask; the reply lines
    // replace out's content.
    void List(std::vector<std::string>& out, const std::string& mask = "", bool details = true);
    void Noop();                      // throws unless 200
    std::string RetrieveCurrentDir(); // folder between the first two quotes of the 257 reply
    void Quit();                      // QUIT and close; nothing when not connected
    void Disconnect();                // close; nothing when not connected

    // Last complete reply line from the server and its code (0 when none).
    const std::string& LastReply() const { return lastReply_; }
    int LastReplyCode() const { return lastCode_; }

    std::function<void()> OnConnected;
    std::function<void()> OnDisconnected;
    // workMode 0 while reading (download), 1 while writing (upload); count = bytes so far.
    // Another operation started from here throws "FTP busy." (Noop does nothing).
    std::function<void(int workMode, int64_t count)> OnWork;

private:
    struct Call;
    void requireConnected();
    void resetHandle();
    void perform(Call& call);
    int commands(const std::vector<std::string>& cmds, int wantCode);
    bool socketAlive();
    void relogin();
    void dropped();
    int timedOutSeconds_ = 0; // the connection was lost to a box that stopped answering
    void closeControl(int waitMs);
    std::string url(const std::string& path) const;
    static size_t headerCb(char* data, size_t size, size_t n, void* self);
    static int progressCb(void* self, int64_t dltotal, int64_t dlnow, int64_t ultotal,
                          int64_t ulnow);

    void* curl_ = nullptr;
    bool connected_ = false;
    std::string partial_;              // reply line being received
    std::string lastReply_;            // last final reply line, without CR LF
    std::vector<std::string> replies_; // final reply lines of the current call
    std::string cwd_;                  // server folder after the last ChangeDir
    int lastCode_ = 0;
    bool busy_ = false;  // inside curl_easy_perform
    bool abort_ = false; // closed from a work handler: stop the running transfer
    int workMode_ = -1;
    int64_t workCount_ = -1;
};
