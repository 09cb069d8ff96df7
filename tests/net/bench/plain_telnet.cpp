/*
 * Logs in to a telnet server over one blocking socket and times command lines on it. The
 * constructor connects, answers the login and password prompts and sets a prompt of its own;
 * RoundTrip then sends a line and waits for that prompt. Both wait in ReadUntil, which takes
 * telnet commands out of the stream, answers option offers and gathers the remaining text in
 * data_. A search covers data_ as a whole, so it has to be emptied before waiting for a text that
 * came earlier.
 */
#include "plain_telnet.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace {
constexpr unsigned char IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240,
                        ECHO_ = 1, SGA = 3;
} // namespace

// An early return leaves loggedIn_ false; the destructor still closes the socket.
PlainTelnet::PlainTelnet(const std::string& address, const std::string& user,
                         const std::string& password) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(23);
    inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
        return;
    const int one = 1;
    // Without this, a short line could be held back until earlier data is acknowledged, which
    // would add to the measured time.
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (!ReadUntil("login: "))
        return;
    Send(user + "\r");
    if (!ReadUntil("Password: "))
        return;
    Send(password + "\r");
    // The echo of this line holds ZT> after a quote, not after a line feed, so a search for
    // "\nZT>" passes over the echo and finds the real prompt.
    Send("PS1=\"ZT>\"\r");
    // The prompt after the echo of the PS1 line.
    loggedIn_ = ReadUntil("\nZT>");
    data_.clear();
}

PlainTelnet::~PlainTelnet() {
    if (fd_ >= 0)
        close(fd_);
}

void PlainTelnet::Send(const std::string& bytes) {
    (void)!write(fd_, bytes.data(), bytes.size());
}

bool PlainTelnet::ReadUntil(const std::string& text, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (data_.find(text) != std::string::npos)
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              end - std::chrono::steady_clock::now())
                              .count();
        pollfd p{fd_, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, int(left)) <= 0)
            return false;
        unsigned char buf[4096];
        const ssize_t n = read(fd_, buf, sizeof buf);
        if (n <= 0)
            return false;
        // Acknowledge at once, as any interactive client should (no delayed-ACK stalls).
        const int one = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
        for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] != IAC) {
                data_ += char(buf[i]);
                continue;
            }
            if (i + 1 >= n)
                break;
            const unsigned char cmd = buf[++i];
            if (cmd == SB) {
                while (i + 1 < n && !(buf[i] == IAC && buf[i + 1] == SE))
                    ++i;
                ++i;
                continue;
            }
            // DO 24 is answered with WONT 24, WILL 1 with DO 1 and WILL 24 with DONT 24. DONT and
            // WONT get no reply.
            if ((cmd == DO || cmd == DONT || cmd == WILL || cmd == WONT) && i + 1 < n) {
                const unsigned char opt = buf[++i];
                unsigned char reply[3] = {IAC, 0, opt};
                if (cmd == DO)
                    reply[1] = WONT;
                else if (cmd == WILL)
                    reply[1] = (opt == ECHO_ || opt == SGA) ? DO : DONT;
                else
                    continue;
                (void)!write(fd_, reply, 3);
            }
        }
    }
}

double PlainTelnet::RoundTrip(const std::string& line) {
    // The previous prompt may still be in data_ and would end the wait at once.
    data_.clear();
    const auto t0 = std::chrono::steady_clock::now();
    Send(line + "\r");
    if (!ReadUntil("\nZT>")) {
        std::fprintf(stderr, "plain client: no prompt after %s: [%s]\n", line.c_str(),
                     data_.c_str());
        return -1;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}
