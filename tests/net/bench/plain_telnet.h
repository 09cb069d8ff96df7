// A plain blocking telnet client for the benchmark: the yardstick the program's command
// round trip is measured against. It refuses every option but the server's echo and
// suppress-go-ahead, logs in, sets the prompt and times one command line to its prompt.
#pragma once

#include <string>

class PlainTelnet {
public:
    PlainTelnet(const std::string& address, const std::string& user, const std::string& password);
    ~PlainTelnet();
    PlainTelnet(const PlainTelnet&) = delete;
    PlainTelnet& operator=(const PlainTelnet&) = delete;

    bool LoggedIn() const { return loggedIn_; }
    // Sends line and a CR, reads until the prompt follows its echo; seconds taken, or -1.
    double RoundTrip(const std::string& line);

private:
    // Reads until the data received since the last clear holds text; false on a timeout.
    bool ReadUntil(const std::string& text, int timeoutMs = 10000);
    void Send(const std::string& bytes);

    int fd_ = -1;
    std::string data_;
    bool loggedIn_ = false;
};
