/*
 * Turns outside values into text that fits a shell line or a URL, and checks addresses by scanning
 * their characters alone. WebInterfaceLine joins the parts: it tests the address, then the
 * credentials, and only then encodes and quotes, so a refused value throws before a line is built.
 * The functions share no state.
 */
#include "connection/box_command.h"

#include <stdexcept>

namespace box {

std::string ShellQuote(std::string_view value) {
    std::string out;
    out.reserve(value.size() + 2);
    out += '\'';
    for (char c : value) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

std::string PercentEncode(std::string_view value) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because a byte above 127 would be negative in a signed char and c >> 4 would index
    // outside hex. The two bytes C3 A9 become %C3%A9.
    for (unsigned char c : value) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        if (unreserved) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsAlnum(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsHostName(std::string_view a) {
    if (a.empty() || a.size() > 253)
        return false;
    size_t start = 0;
    // The bound includes a.size() so that a trailing dot is refused: "box." leaves start at 4,
    // which gives an empty label. Without the dot, start ends one past the size and the loop
    // stops.
    while (start <= a.size()) {
        size_t end = a.find('.', start);
        if (end == std::string_view::npos)
            end = a.size();
        std::string_view label = a.substr(start, end - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        for (char c : label) {
            if (!IsAlnum(c) && c != '-')
                return false;
        }
        start = end + 1;
    }
    // All-numeric dotted texts are addresses or nothing (e.g. "1.2.3.999").
    for (char c : a) {
        if (!IsDigit(c) && c != '.')
            return true;
    }
    return false;
}

} // namespace

bool IsIPv4(std::string_view a) {
    int parts = 0;
    size_t i = 0;
    while (true) {
        size_t start = i;
        int value = 0;
        // Three digits at most keep value below 1000; a fourth digit then fails the dot test
        // below. Leading zeros pass, so "001" counts as 1.
        while (i < a.size() && IsDigit(a[i]) && i - start < 3)
            value = value * 10 + (a[i++] - '0');
        if (i == start || value > 255)
            return false;
        ++parts;
        if (i == a.size())
            return parts == 4;
        if (a[i] != '.' || parts == 4)
            return false;
        ++i;
    }
}

bool IsBoxAddress(std::string_view address) {
    return IsIPv4(address) || IsHostName(address);
}

bool HasLineBreakOrNul(std::string_view text) {
    // The length is given because the set itself holds a NUL, at which a plain literal would end.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::string WebInterfaceLine(const std::string& login, const std::string& password,
                             const std::string& ip, const std::string& path) {
    if (!IsBoxAddress(ip))
        throw std::invalid_argument("The box address \"" + ip +
                                    "\" is neither an IPv4 address nor a host name.");
    if (HasLineBreakOrNul(login) || HasLineBreakOrNul(password))
        throw std::invalid_argument(
            "The user name or the password holds a line break; it cannot be sent to the box.");
    // ip and path go in unencoded. Encoding the credentials keeps their ":" and "@" from splitting
    // the URL: "a@b" becomes a%40b.
    const std::string url =
        "http://" + PercentEncode(login) + ":" + PercentEncode(password) + "@" + ip + path;
    return "wget -O /dev/null " + ShellQuote(url);
}

} // namespace box
